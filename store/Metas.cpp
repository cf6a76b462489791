/*
 * Reads and writes rows of the metas table on the default connection, each row addressed by an
 * item id and a numbered key. Every write uses REPLACE, so a second write to the same id and key
 * swaps out the whole row, and any column the statement does not name becomes NULL: Remember and
 * PutMarker clear buf, and PutBuf clears num. Reads give an empty value or nullopt wherever the
 * query fails or finds no row.
 */
#include "store/Metas.h"

#include <QSqlQuery>
#include <QVariant>

namespace Store::Metas {
std::optional<int> Position(const QByteArray &id)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
    query.addBindValue(id);
    // A missing table makes exec fail and a missing row makes next fail; both give nullopt, so the
    // caller cannot tell them apart.
    if (query.exec() && query.next())
        return query.value(0).toInt();
    return std::nullopt;
}

std::optional<qint64> Attempted(const QByteArray &id)
{
    QSqlQuery stored;
    stored.prepare(QStringLiteral("SELECT num FROM metas WHERE id = ? AND key = 0"));
    stored.addBindValue(id);
    if (stored.exec() && stored.next())
        return stored.value(0).toLongLong();
    return std::nullopt;
}

bool Remember(const QByteArray &id, qint64 num)
{
    QSqlQuery remember;
    remember.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"));
    remember.addBindValue(id);
    remember.addBindValue(num);
    return remember.exec();
}

QByteArray Buf(const QByteArray &id, int key)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT buf FROM metas WHERE id = ? AND key = ?"));
    q.addBindValue(id);
    q.addBindValue(key);
    return q.exec() && q.next() ? q.value(0).toByteArray() : QByteArray();
}

bool Put(const QByteArray &id, int key, int num, const QByteArray &buf)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO metas (id, key, num, buf) VALUES (?, ?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(key);
    q.addBindValue(num);
    q.addBindValue(buf);
    return q.exec();
}

void PutMarker(const QByteArray &id, int key)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, ?, 1)"));
    q.addBindValue(id);
    q.addBindValue(key);
    q.exec();
}

QList<Row> Many(int key, const QList<QByteArray> &ids)
{
    QList<Row> rows;
    // Well below SQLite's limit on bound parameters in older builds.
    constexpr int Batch = 500;
    // For example, 1200 ids run three queries with 500, 500 and 200 placeholders, and an empty
    // list runs no query and returns no rows.
    for (int from = 0; from < ids.size(); from += Batch) {
        const int n = qMin(Batch, int(ids.size()) - from);
        QString marks = QStringLiteral("?");
        for (int i = 1; i < n; ++i)
            marks += QStringLiteral(",?");
        QSqlQuery q;
        q.setForwardOnly(true);
        // key is formatted into the statement text as an integer, while each id goes in as a bound
        // value.
        q.prepare(QStringLiteral("SELECT id, num, buf FROM metas WHERE key = %1 AND id IN (%2)").arg(key).arg(marks));
        for (int i = 0; i < n; ++i)
            q.addBindValue(ids[from + i]);
        // A failed batch is skipped: its rows are missing from the result, and the later batches
        // still run.
        if (!q.exec())
            continue;
        while (q.next())
            rows.append({q.value(0).toByteArray(), q.value(1).toInt(), q.value(2).toByteArray()});
    }
    return rows;
}

void Forget(const QList<QByteArray> &ids, int first, int second)
{
    QSqlQuery q;
    // Key 0 is always dropped together with first and second, and a failed delete is not reported.
    q.prepare(QStringLiteral("DELETE FROM metas WHERE id = ? AND key IN (0, ?, ?)"));
    for (const QByteArray &id : ids) {
        q.addBindValue(id);
        q.addBindValue(first);
        q.addBindValue(second);
        q.exec();
    }
}

bool PutBuf(const QByteArray &id, int key, const QByteArray &buf)
{
    QSqlQuery pending;
    pending.prepare(QStringLiteral("REPLACE INTO metas (id, key, buf) VALUES (?, ?, ?)"));
    pending.addBindValue(id);
    pending.addBindValue(key);
    pending.addBindValue(buf);
    return pending.exec();
}

bool Remove(const QByteArray &id, int key)
{
    QSqlQuery forget;
    forget.prepare(QStringLiteral("DELETE FROM metas WHERE id = ? AND key = ?"));
    forget.addBindValue(id);
    forget.addBindValue(key);
    return forget.exec();
}

bool Absent(const QByteArray &id, int key)
{
    QSqlQuery left;
    left.prepare(QStringLiteral("SELECT 1 FROM metas WHERE id = ? AND key = ?"));
    left.addBindValue(id);
    left.addBindValue(key);
    // A failed exec also gives false, the same as a row that is found.
    return left.exec() && !left.next();
}

bool Pending(QList<QPair<QByteArray, QByteArray>> *rows)
{
    QSqlQuery pending;
    pending.setForwardOnly(true);
    const bool ok = pending.exec(QStringLiteral("SELECT id, buf FROM metas WHERE key = 2"));
    // Rows are appended after whatever rows already holds; they do not replace it.
    while (ok && pending.next())
        rows->append({pending.value(0).toByteArray(), pending.value(1).toByteArray()});
    return ok;
}

bool RemovePending()
{
    return QSqlQuery().exec(QStringLiteral("DELETE FROM metas WHERE key = 2"));
}
}
