/*
 * Renders the shared pixmaps into Icons, which stays empty until Init runs: the five item-kind
 * icons at 13 pixels, and two 15-pixel arrows stored twice each.
 */
#include "ui/Icon.h"

#include <QIcon>
#include <QTransform>

QHash<QString, QPixmap> Icon::Icons;

void Icon::Init()
{
    const auto render = [](const char *name, int size) {
        return QIcon(QStringLiteral(":/img/%1.svg").arg(QLatin1String(name)))
            .pixmap(size, size, QIcon::Normal, QIcon::Off);
    };
    for (const char *kind : {"vid", "aud", "exm", "txt", "dls"})
        Icons.insert(QLatin1String(kind), render(kind, 13));

    // The keys "dw" and "db" hold the "uw" and "ub" pixmaps turned 180 degrees, so each pair
    // always matches.
    const QTransform turn = QTransform().rotate(180);
    const QPixmap uw = render("arrow", 15);
    const QPixmap ub = render("arrow_b", 15);
    Icons.insert(QStringLiteral("uw"), uw);
    Icons.insert(QStringLiteral("dw"), uw.transformed(turn, Qt::FastTransformation));
    Icons.insert(QStringLiteral("ub"), ub);
    Icons.insert(QStringLiteral("db"), ub.transformed(turn, Qt::FastTransformation));
}
