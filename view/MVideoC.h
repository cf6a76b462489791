#pragma once
#include "view/MVideo.h"

#include <QRect>
#include <QWidget>

class QPaintEvent;

// The painter surface: draws 32-bit RGB pictures, already scaled to the player area by the
// video path, into its rectangle. QObject bases come first, as moc requires.
class MVideoC : public QWidget, public MVideo
{
    Q_OBJECT
public:
    explicit MVideoC(QWidget *parent);

    void Size(const QPoint &topLeft, const QSize &size) override;
    void Show(int width, int height) override;
    void Paint(AVFrame *frame) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect target;
};
