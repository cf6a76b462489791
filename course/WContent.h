#pragma once
#include "course/WSearch.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QLabel;
class QMouseEvent;
class WExam;
class WSegment;

// One content item of a course and its row in the contents pane.
class WContent : public WSearch
{
    Q_OBJECT
public:
    enum TYPE { MEDIA = 0, TEXT = 1, EXAM = 2 };
    Q_ENUM(TYPE)

    WContent(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
             WContent::TYPE kind);

    // The identifier in lower-case hex, as media file names and requests use it.
    QString Hex() const;

    // Visible when the query is empty or is part of the lower-case name or description.
    bool Search(const QString &query) override;

    // Highlights the item in use: bold name, its description shown, its segment held open.
    void Mark(bool current);

    // What the learner has done of the item: a media item's watched share, a page opened
    // (100) or not, an exam passed (100) or not.
    int Done() const;
    // Done enough to count as finished: most of a lesson watched, a page read, an exam passed.
    bool Finished() const;
    // Takes the item's stored coverage again (after playback or a reset) and shows it.
    void Progressed();
    // Shows `covered` on the row, once it has labels, and on its segment's header.
    void ShowProgress();

    // Creates the row's labels once. A row of a collapsed segment waits for the segment's
    // first opening: labels for thousands of unseen rows are most of opening a large course.
    void Build();

    // Inherited: `name` (lower case) and `desc` (lower case, markup included).
    TYPE type;
    int duration;  // seconds; a WExam holds its time limit in minutes here
    QByteArray id; // 12 bytes
    WExam *prerequisite;
    WSegment *segment;
    QLabel *descLabel = nullptr; // only once built, and when the description has visible text
    int number;                  // display number
    // A media item's coverage bitmap as stored (see Progress), or non-empty for a page that
    // was opened; loaded for the whole course at once when the pane is built.
    QByteArray covered;
    // The learner's notes on the item, folded (SearchFold), which the search also looks in.
    QString notes;

protected:
    // A left click opens a text page or an exam; media rows handle clicks in event().
    void mouseReleaseEvent(QMouseEvent *event) override;
    // From the keyboard (rows are reached with Tab): Enter or Space opens the item, the arrows
    // move to the row above or below, Escape hands the keys back to the player.
    void keyPressEvent(QKeyEvent *event) override;
    // What a screen reader says of the row: its title, kind, length and progress.
    void Speak();

    QLabel *nameLabel = nullptr; // null until built
    QLabel *timeLabel = nullptr;
    QLabel *iconLabel = nullptr;
    QLabel *doneLabel = nullptr;

private:
    // What Build needs, as the item gave it.
    QString title;
    QString source;
    QString kind;
    int seconds; // a WExam's `duration` turns into minutes; the row shows seconds
};

// Whether an HTML fragment shows any text once white space is dropped.
bool HasVisibleText(const QString &html);
