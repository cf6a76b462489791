/*
 * Shows planar 4:2:0 pictures through OpenGL. Paint keeps the picture through the shared base and
 * only schedules a repaint; paintGL later uploads its three planes as single-channel textures on
 * units 0 to 2 and draws one quad, whose fragment shader turns them into RGB. initializeGL builds
 * the program and textures and decides how padded rows are uploaded, and Upload and paintGL rely
 * on both.
 */
#include "view/MVideoG.h"

#include "store/Configs.h"


#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#ifndef GL_UNPACK_ROW_LENGTH
// Defined here for GL headers that lack it; it is used only when rowLength is set.
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace {
// Full-range 4:2:0 has the same planes; the shader takes luminance as sampled either way.
const int Formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, -1};

// Two triangles of a strip covering the whole viewport, paired corner by corner with Coordinates.
const GLfloat Positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
// The first picture row goes to the top.
const GLfloat Coordinates[] = {0, 1, 1, 1, 0, 0, 1, 0};

const char *Vertex = "attribute vec4 vIn;attribute vec2 tIn;varying vec2 tOut;void main(void) "
                     "{gl_Position = vIn;tOut = tIn;}";
// FragmentSource fills the placeholders: %1 with the precision line, %2 with the chroma sampler
// declarations, %3 with the statements reading chroma into yuv.
const char *Fragment = "%1varying vec2 tOut;uniform sampler2D tY;%2void main(void) {vec3 yuv; vec3 "
                       "rgb;yuv.x = texture2D(tY, tOut).r;%3rgb = mat3(1,       1,         1,0,     "
                       "  -0.39465,  2.03211,1.13983, -0.58060,  0) * yuv;gl_FragColor = vec4(rgb, 1);}";
}

MVideoG::MVideoG(QWidget *parent) : QOpenGLWidget(parent)
{
    setAutoFillBackground(false);
    // Each paintGL clears the whole surface, so the widget need not be erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    lower();
}

MVideoG::~MVideoG()
{
    // A program exists only after initializeGL ran, so only then are there a context and textures;
    // the context must be current to delete them.
    if (program) {
        makeCurrent();
        glDeleteTextures(3, textures);
        delete program;
        doneCurrent();
    }
}

QString MVideoG::FragmentSource(bool es, int quality)
{
    // Only OpenGL ES shaders need a default float precision. Example: quality 2 on ES gives
    // "precision mediump float;", and any value other than 2 or 3 gives highp.
    const QString precision = !es ? QString()
                              : QStringLiteral("precision %1 float;")
                                    .arg(quality == 3   ? QStringLiteral("lowp")
                                         : quality == 2 ? QStringLiteral("mediump")
                                                        : QStringLiteral("highp"));
    return QString::fromLatin1(Fragment)
        .arg(precision, QStringLiteral("uniform sampler2D tU; uniform sampler2D tV;"),
             QStringLiteral("yuv.y = texture2D(tU, tOut).r - 0.502; yuv.z = texture2D(tV, tOut).r - 0.502;"));
}

void MVideoG::Size(const QPoint &topLeft, const QSize &size)
{
    move(topLeft);
    setFixedSize(size);
}

void MVideoG::Show(int w, int h)
{
    setVisible(w != 0);
    if (w != 0) {
        Paint(nullptr);
        pictureWidth = w;
        pictureHeight = h;
    }
}

void MVideoG::Paint(AVFrame *next)
{
    Keep(next, Formats);
    Handed();
    // Only schedules the repaint; paintGL draws whichever picture is held at that time.
    update();
}

void MVideoG::initializeGL()
{
    initializeOpenGLFunctions();
    glEnable(GL_DEPTH_TEST);

    QOpenGLContext *gl = context();
    // Desktop OpenGL and ES 3 or later can read padded rows directly; ES 2 needs Upload to copy
    // the rows tight.
    rowLength = !gl->isOpenGLES() || gl->format().majorVersion() >= 3;
    // Deleted first in case the context is set up again.
    delete program;
    program = new QOpenGLShaderProgram;
    // Compilation and link results are not acted on: a failed program draws nothing.
    program->addShaderFromSourceCode(QOpenGLShader::Vertex, Vertex);
    program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                     FragmentSource(gl->isOpenGLES(), CONFS ? CONFS->quality.load() : 1));
    program->bindAttributeLocation("vIn", 0);
    program->bindAttributeLocation("tIn", 1);
    program->link();
    program->bind();

    glGenTextures(3, textures);
    const char *names[] = {"tY", "tU", "tV"};
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Each sampler reads the unit of the same index, which paintGL fills plane by plane.
        program->setUniformValue(names[unit], unit);
    }
    glClearColor(0, 0, 0, 0);
}

void MVideoG::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h ? h : 1);
}

void MVideoG::Upload(unsigned texture, int plane, int w, int h)
{
    const int stride = frame->linesize[plane];
    const uint8_t *data = frame->data[plane];
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of odd widths are not 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (rowLength) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    } else if (stride != w) {
        // Example: a plane 5 pixels wide with a stride of 32 is copied into 5 * h bytes, 5 per
        // row.
        packed.resize(w * h);
        for (int y = 0; y < h; ++y)
            memcpy(packed.data() + y * w, data + y * stride, size_t(w));
        data = reinterpret_cast<const uint8_t *>(packed.constData());
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
}

void MVideoG::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!frame || !program)
        return;
    // The toolkit may draw with this context between two paints (Qt 6 does) and leave a buffer
    // of its own bound, which would turn the vertex arrays below into offsets into that buffer.
    program->bind();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, Positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, Coordinates);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // Each plane is uploaded on its own unit so the three samplers keep their textures.
    glActiveTexture(GL_TEXTURE0);
    Upload(textures[0], 0, frame->width, frame->height);
    glActiveTexture(GL_TEXTURE1);
    // Chroma planes are half size by integer division: a 641x361 picture gives 320x180.
    Upload(textures[1], 1, frame->width / 2, frame->height / 2);
    glActiveTexture(GL_TEXTURE2);
    Upload(textures[2], 2, frame->width / 2, frame->height / 2);
    // Reset so later uploads in this context are not read with the last plane's stride.
    if (rowLength)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    Drawn();
}
