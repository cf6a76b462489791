#pragma once
#include <QByteArray>
#include <QString>

// The learner's caption choice for a course: shown or not, and in which language, kept in the
// store (Store::CaptionChoices). Interface thread; a failed read gives the default (shown, no
// language chosen) and a failed write changes nothing else.
struct CaptionChoice
{
    bool shown = true;
    QString language; // as the tracks name it; empty: the course's first
    bool stored = false;

    static CaptionChoice Load(const QByteArray &lid, const QByteArray &cid);
    static bool Save(const QByteArray &lid, const QByteArray &cid, const CaptionChoice &choice);
};
