#pragma once
#include "view/MVideo.h"

#include <QByteArray>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

class QOpenGLShaderProgram;

// The OpenGL surface: uploads the three planes of an 8-bit 4:2:0 picture as luminance
// textures and turns them into RGB in the fragment shader. QObject bases come first, as moc
// requires.
class MVideoG : public QOpenGLWidget, public MVideo, public QOpenGLFunctions
{
    Q_OBJECT
public:
    explicit MVideoG(QWidget *parent);
    ~MVideoG() override;

    void Size(const QPoint &topLeft, const QSize &size) override;
    void Show(int width, int height) override;
    void Paint(AVFrame *frame) override;

    // The fragment shader's source for `quality` (the vquality setting) on an OpenGL ES
    // context or on desktop OpenGL.
    static QString FragmentSource(bool es, int quality);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void Upload(unsigned texture, int plane, int w, int h);

    unsigned textures[3] = {0, 0, 0}; // luminance, first and second chroma
    QOpenGLShaderProgram *program = nullptr;
    bool rowLength = true; // GL_UNPACK_ROW_LENGTH exists (not on OpenGL ES 2)
    QByteArray packed;     // rows copied tight where it does not
};
