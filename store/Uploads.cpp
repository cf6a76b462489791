/*
 * Stores, lists and deletes outbox rows on the default connection. The ids that All returns are
 * the values Remove takes once a body has been taken by the server.
 */
#include "store/Uploads.h"

#include <QSqlQuery>
#include <QVariant>

namespace Store::Uploads {
qint64 Add(const QByteArray &body)
{
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO uploads (body) VALUES (?)"));
    insert.addBindValue(body);
    return insert.exec() ? insert.lastInsertId().toLongLong() : -1;
}

void Remove(qint64 id)
{
    QSqlQuery remove;
    remove.prepare(QStringLiteral("DELETE FROM uploads WHERE id = ?"));
    remove.addBindValue(id);
    remove.exec();
}

QList<QPair<int, QByteArray>> All()
{
    QList<QPair<int, QByteArray>> rows;
    QSqlQuery query(QStringLiteral("SELECT * FROM uploads"));
    while (query.next())
        rows.append({query.value(0).toInt(), query.value(1).toByteArray()});
    return rows;
}

bool Holds(const QByteArray &prefix)
{
    QSqlQuery rows(QStringLiteral("SELECT body FROM uploads"));
    // Every body is read and compared in the program until one matches, so the cost grows with the
    // size of the outbox; a failed query finds nothing and gives false.
    while (rows.next())
        if (rows.value(0).toByteArray().startsWith(prefix))
            return true;
    return false;
}
}
