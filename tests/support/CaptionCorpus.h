#pragma once
// A course's worth of generated captions for the search's timing (the caption test and
// osmira-bench-ui): `lessons` lessons of `perLesson` cues each, a cue every 6 s, Persian lines
// with Latin words and numbers in them and English lines between, about 60 characters a cue.
// The same arguments give the same text.
#include "captions/CaptionIndex.h"

#include <QRandomGenerator>
#include <QStringList>

namespace Test {

inline const QStringList &CorpusWords()
{
    static const QStringList words{
        QStringLiteral("درس"),     QStringLiteral("فرمول"),    QStringLiteral("انرژی"),   QStringLiteral("سرعت"),
        QStringLiteral("نور"),     QStringLiteral("را"),       QStringLiteral("ببینید"),  QStringLiteral("می‌گوییم"),
        QStringLiteral("مثال"),    QStringLiteral("این"),      QStringLiteral("که"),      QStringLiteral("در"),
        QStringLiteral("جرم"),     QStringLiteral("نیرو"),     QStringLiteral("کتاب"),    QStringLiteral("تمرین"),
        QStringLiteral("پاسخ"),    QStringLiteral("بخش"),      QStringLiteral("دوم"),     QStringLiteral("یادداشت"),
        QStringLiteral("E = mc²"), QStringLiteral("Newton"),   QStringLiteral("velocity"), QStringLiteral("2024"),
        QStringLiteral("3.14"),    QStringLiteral("the"),      QStringLiteral("energy"),  QStringLiteral("and"),
        QStringLiteral("mass"),    QStringLiteral("we"),       QStringLiteral("see"),     QStringLiteral("chapter")};
    return words;
}

inline QVector<CaptionIndex::Track> CorpusLesson(int lesson, int perLesson)
{
    QRandomGenerator random(quint32(1000 + lesson));
    const QStringList &words = CorpusWords();
    QVector<double> starts, ends;
    QStringList texts;
    for (int i = 0; i < perLesson; ++i) {
        QStringList line;
        int length = 0;
        while (length < 55) {
            const QString &word = words[int(random.bounded(words.size()))];
            line.append(word);
            length += word.size() + 1;
        }
        starts.append(i * 6.0 + 0.5);
        ends.append(i * 6.0 + 5.5);
        texts.append(line.join(QLatin1Char(' ')));
    }
    return {CaptionIndex::Make(QStringLiteral("fa"), starts, ends, texts)};
}

// The lesson's id: 12 bytes made from its number.
inline QByteArray CorpusId(int lesson)
{
    return QByteArray::fromHex(QByteArray::number(0xc0ffee000000LL + lesson, 16).rightJustified(24, '0'));
}

// Fills `index` with the corpus; returns the number of cues.
inline int Corpus(CaptionIndex *index, int lessons = 100, int perLesson = 600)
{
    for (int lesson = 0; lesson < lessons; ++lesson)
        index->Put(CorpusId(lesson), CorpusLesson(lesson, perLesson));
    return index->Cues();
}

// What the timing searches for: frequent and rare words, a phrase, a number, something
// found nowhere, and Persian typed with Arabic letters.
inline QStringList CorpusQueries()
{
    return {QStringLiteral("فرمول"), QStringLiteral("newton"),     QStringLiteral("e = mc"),  QStringLiteral("2024"),
            QStringLiteral("کتاب تمرین"), QStringLiteral("كتاب"), QStringLiteral("يادداشت"), QStringLiteral("zebra"),
            QStringLiteral("the"),   QStringLiteral("نیرو را"),    QStringLiteral("3.14"),    QStringLiteral("velocity mass"),
            QStringLiteral("ر"),     QStringLiteral("chapter"),    QStringLiteral("جرم"),     QStringLiteral("نور")};
}

}
