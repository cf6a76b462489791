#pragma once
#include <QByteArray>
#include <QList>

// The "progress" table: each course's count of done items, for the course list.
namespace Store::Summaries {
struct Row
{
    QByteArray lid, cid;
    int done = 0, total = 0;
};

// Makes the table first where the library has none.
void Put(const QByteArray &lid, const QByteArray &cid, int done, int total);
// Read only: a library where no figure was ever written has no table, and no rows.
QList<Row> All();
}
