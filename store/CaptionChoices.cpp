/*
 * Reads and writes one course's caption choice, keyed by lid and cid. Get gives nothing when the
 * query fails or finds no row, so a library without the table reads as no choice made.
 */
#include "store/CaptionChoices.h"

#include "store/Schema.h"

#include <QSqlQuery>
#include <QVariant>

namespace Store::CaptionChoices {
std::optional<Row> Get(const QByteArray &lid, const QByteArray &cid)
{
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT shown, language FROM caption_choices WHERE lid = ? AND cid = ?"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    if (!q.exec() || !q.next())
        return std::nullopt;
    // Any nonzero stored value counts as shown; Put writes it as 1 or 0.
    return Row{q.value(0).toInt() != 0, q.value(1).toString()};
}

bool Put(const QByteArray &lid, const QByteArray &cid, const Row &row)
{
    // Put stops with false when Schema::CaptionsTable reports failure, before any row is written.
    if (!Schema::CaptionsTable())
        return false;
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO caption_choices (lid, cid, shown, language) VALUES (?, ?, ?, ?)"));
    q.addBindValue(lid);
    q.addBindValue(cid);
    q.addBindValue(row.shown ? 1 : 0);
    q.addBindValue(row.language);
    return q.exec();
}
}
