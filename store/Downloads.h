#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The "downloads" table: the night-download queue, one row per variant of a media item.
namespace Store::Downloads {
struct Row
{
    qint64 id = 0;
    QByteArray lid, cid, mid;
    int low = 0; // 1: the low-quality variant
    qint64 size = 0;
    QString name;
};

// Every queued row, in the table's order.
QList<Row> All();
// The new row's id in `id`; false where it could not be stored, such as a variant that is
// queued already (the unique index refuses it).
bool Add(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int low, qint64 size,
         const QString &name, qint64 *id);
void Remove(qint64 id);
}
