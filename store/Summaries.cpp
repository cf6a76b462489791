/*
 * Writes and reads each course's progress figures. Put makes sure the table exists, then
 * overwrites the course's earlier figures through REPLACE on (lid, cid), while All only reads.
 */
#include "store/Summaries.h"

#include "store/Schema.h"

#include <QSqlQuery>
#include <QVariant>

namespace Store::Summaries {
void Put(const QByteArray &lid, const QByteArray &cid, int done, int total)
{
    Schema::ProgressTable();
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO progress (lid, cid, done, total) VALUES (?, ?, ?, ?)"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    q.addBindValue(done);
    q.addBindValue(total);
    // A failed write is not reported.
    q.exec();
}

QList<Row> All()
{
    QList<Row> out;
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT lid, cid, done, total FROM progress")))
        return out;
    while (q.next())
        out.append({q.value(0).toByteArray(), q.value(1).toByteArray(), q.value(2).toInt(), q.value(3).toInt()});
    return out;
}
}
