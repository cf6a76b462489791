#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

// Text as the course search compares it: lower case, and without the differences a learner
// does not type. Arabic yeh and alef maksura are the Persian yeh, the Arabic kaf the Persian
// kaf; Persian and Arabic-Indic digits are ASCII digits; diacritics (harakat, the superscript
// alef), tatweel, the zero-width non-joiner and the other invisible direction and joining
// marks go; line breaks, tabs and no-break spaces are spaces. The same folding is applied to
// the query and to what is searched. `origins`, when given, gets for each character of the
// result the position of the character it came from.
QString SearchFold(const QString &text, QVector<int> *origins = nullptr);

// `text` for a rich-text label: escaped, with every place where the folded `query` occurs
// (as SearchFold finds it) in bold, lines apart by "<br>". A mark that crosses a line ends
// and starts again at the break, so every line stands on its own.
QString SearchMarked(const QString &text, const QString &query);

// One caption line the course search found: the lesson, the cue's start, and its text as read
// (lines apart by '\n').
struct CaptionHit
{
    QByteArray id; // the lesson's, 12 bytes
    double start = 0;
    QString text;
    QString language;
};
