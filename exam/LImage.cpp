#include "exam/LImage.h"

#include <QResizeEvent>

LImage::LImage(const QPixmap &picture)
    : pictureWidth(picture.width()), pictureHeight(picture.height())
{
    setObjectName(QStringLiteral("image"));
    setScaledContents(true);
    setMinimumSize(1, 1);
    setPixmap(picture);
}

void LImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // A picture that did not load has no proportions to keep.
    if (pictureWidth != 0)
        setFixedHeight(int(qint64(width()) * pictureHeight / pictureWidth));
}
