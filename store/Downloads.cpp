/*
 * Reads, adds and deletes rows of the downloads queue on the default connection. Add hands back
 * the new row's id, which is the value Remove later takes to drop that variant from the queue.
 */
#include "store/Downloads.h"

#include <QSqlQuery>
#include <QVariant>

namespace Store::Downloads {
QList<Row> All()
{
    QList<Row> rows;
    QSqlQuery query;
    query.exec(QStringLiteral("SELECT * FROM downloads"));
    // Fields are read by column position, so they follow the table's column order: id, lid, cid,
    // mid, low, size, name.
    while (query.next())
        rows.append({query.value(0).toLongLong(), query.value(1).toByteArray(), query.value(2).toByteArray(),
                     query.value(3).toByteArray(), query.value(4).toInt(), query.value(5).toLongLong(),
                     query.value(6).toString()});
    return rows;
}

bool Add(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int low, qint64 size,
         const QString &name, qint64 *id)
{
    QSqlQuery query;
    query.prepare(
        QStringLiteral("INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.addBindValue(mid);
    query.addBindValue(low);
    query.addBindValue(size);
    query.addBindValue(name);
    if (!query.exec())
        return false;
    *id = query.lastInsertId().toLongLong();
    return true;
}

void Remove(qint64 id)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("DELETE FROM downloads WHERE id=?"));
    query.addBindValue(id);
    query.exec();
}
}
