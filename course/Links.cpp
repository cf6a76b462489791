/*
 * Opens only absolute http and https addresses that have a host, in the system browser.
 */
#include "course/Links.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace Links {

bool Open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

void Route(QLabel *label)
{
    // Qt's own link opening is turned off, so every click passes that check.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString &link) { Open(QUrl(link)); });
}

}
