#include "overlays/MImage.h"

#include <QImage>
#include <QPainter>

// Qt's own blur (the one behind QGraphicsBlurEffect), exported by QtWidgets.
Q_DECL_IMPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality,
                                bool alphaOnly, int transposed = 0);

MImage::MImage(QWidget *parent) : QWidget(parent)
{
    hide();
}

void MImage::Init(const QDir &folder)
{
    dir = folder;
}

void MImage::Show(const QString &name)
{
    // Names come from the course document: one that leaves the data folder is not read.
    const QString clean = QDir::cleanPath(name);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../"))) {
        hide();
        return;
    }
    QImage image(dir.filePath(name));
    if (image.width() == 0) {
        hide();
        return;
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPixmap copy(image.size());
    copy.fill(Qt::transparent);
    {
        QPainter painter(&copy);
        QImage source = image;
        qt_blurImage(&painter, source, 60, false, false);
    }
    picture = QPixmap::fromImage(image);
    blurred = copy;
    show();
    update();
}

void MImage::paintEvent(QPaintEvent *)
{
    if (picture.isNull())
        return;
    QPainter painter(this);
    // Both pixmaps are scaled the fast way: the copy is blurred anyway.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

    const int w = width();
    const int h = height();
    // The player area's black shows through the remaining fifth.
    painter.setOpacity(0.8);
    const int M = qMax(w, h);
    const int s = M / 60;
    painter.drawPixmap(QRect((w - M) / 2 - s, (h - M) / 2, M + s, M + 2 * s), blurred);

    painter.setOpacity(1);
    const int m = qMin(w, h);
    const int t = m / 3;
    painter.drawPixmap(QRect((w - m + t) / 2, (h - m + t) / 2, m - t, m - t), picture);
}
