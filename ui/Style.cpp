/*
 * Reads the compiled-in style sheet as UTF-8 text.
 */
#include "ui/Style.h"

#include <QFile>

QString StyleSheet()
{
    QFile file(QStringLiteral(":/style/app.qss"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}
