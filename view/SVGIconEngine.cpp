/*
 * Renders icons from SVG bytes kept in memory. pixmap fills a transparent ARGB image of the
 * requested size and has paint draw into it, with a new renderer built on every paint; clone
 * copies the bytes.
 */
#include "view/SVGIconEngine.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

SVGIconEngine::SVGIconEngine(const QByteArray &svg) : svg(svg)
{
}

void SVGIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    QSvgRenderer renderer(svg);
    renderer.render(painter, QRectF(rect));
}

QPixmap SVGIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPixmap pixmap = QPixmap::fromImage(image, Qt::NoFormatConversion);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine *SVGIconEngine::clone() const
{
    return new SVGIconEngine(svg);
}
