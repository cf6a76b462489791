#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The "caption_choices" table: per course, whether captions show and in which language. Reads
// find nothing in a library where no choice was ever made (it has no table); the first write
// makes the table.
namespace Store::CaptionChoices {
struct Row
{
    bool shown = true;
    QString language;
};

std::optional<Row> Get(const QByteArray &lid, const QByteArray &cid);
bool Put(const QByteArray &lid, const QByteArray &cid, const Row &row);
}
