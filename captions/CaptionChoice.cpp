#include "captions/CaptionChoice.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Every statement of the captions' data, in one place.
bool Run(QSqlQuery &q, const QString &statement, const QVariantList &values = {})
{
    q.setForwardOnly(true);
    if (!q.prepare(statement))
        return false;
    for (const QVariant &value : values)
        q.addBindValue(value);
    return q.exec();
}

bool Table()
{
    QSqlQuery q;
    if (Run(q, QStringLiteral("SELECT lid, cid, shown, language FROM caption_choices LIMIT 0")))
        return true;
    // A library of another version (or none yet) is not ours to change.
    const bool ours = Run(q, QStringLiteral("SELECT val FROM configs WHERE key = 'ver'")) && q.next() &&
                      q.value(0).toString() == QLatin1String("1");
    return Run(q, QStringLiteral("CREATE %1TABLE IF NOT EXISTS caption_choices (lid BLOB, cid BLOB, shown INTEGER, "
                                 "language TEXT, PRIMARY KEY (lid, cid))")
                      .arg(ours ? QString() : QStringLiteral("TEMP ")));
}
}

CaptionChoice CaptionChoice::Load(const QByteArray &lid, const QByteArray &cid)
{
    CaptionChoice choice;
    QSqlQuery q;
    // Read only: a library where no choice was made has no table.
    if (Run(q, QStringLiteral("SELECT shown, language FROM caption_choices WHERE lid = ? AND cid = ?"), {lid, cid}) &&
        q.next()) {
        choice.shown = q.value(0).toInt() != 0;
        choice.language = q.value(1).toString();
        choice.stored = true;
    }
    return choice;
}

bool CaptionChoice::Save(const QByteArray &lid, const QByteArray &cid, const CaptionChoice &choice)
{
    QSqlQuery q;
    return Table() &&
           Run(q, QStringLiteral("REPLACE INTO caption_choices (lid, cid, shown, language) VALUES (?, ?, ?, ?)"),
               {lid, cid, choice.shown ? 1 : 0, choice.language});
}
