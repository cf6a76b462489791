#pragma once
#include <QByteArray>
#include <QIconEngine>

// An icon drawn from SVG bytes held in memory, so an edited copy of an icon file can be shown
// without writing it anywhere.
class SVGIconEngine : public QIconEngine
{
public:
    explicit SVGIconEngine(const QByteArray &svg);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

private:
    QByteArray svg;
};
