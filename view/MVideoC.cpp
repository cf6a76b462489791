/*
 * Draws the pictures the video path hands over into a fixed rectangle with QPainter. Paint
 * converts and keeps each picture through the shared base and repaints at once; paintEvent then
 * draws it and reports it drawn, which feeds the lag average.
 */
#include "view/MVideoC.h"

#include <QImage>
#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {
// "rgb32" of the video path and its alpha-less twin share QImage::Format_RGB32's layout.
const int Formats[] = {AV_PIX_FMT_RGB32, AV_PIX_FMT_0RGB32, -1};
}

MVideoC::MVideoC(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    hide();
    lower();
}

void MVideoC::Size(const QPoint &topLeft, const QSize &size)
{
    move(topLeft);
    setFixedSize(size);
    target = QRect(QPoint(0, 0), size);
}

void MVideoC::Show(int w, int h)
{
    setVisible(w > 0);
    if (w != 0) {
        // Clears the held picture and paints black before the new size is stored.
        Paint(nullptr);
        pictureWidth = w;
        pictureHeight = h;
    }
}

void MVideoC::Paint(AVFrame *next)
{
    Keep(next, Formats);
    Handed();
    repaint();
}

void MVideoC::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    if (!frame) {
        painter.fillRect(target, Qt::black);
        return;
    }
    // The image wraps the frame's first plane without copying, so it is valid only while that
    // frame is held.
    const QImage image(frame->data[0], frame->width, frame->height, frame->linesize[0],
                       QImage::Format_RGB32);
    painter.drawImage(target, image);
    Drawn();
}
