#pragma once
#include "captions/Captions.h"
#include "ui/WPane.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QPair>

class QLabel;

// One cue in the transcript: its time at the side, its text (bold and italic kept, the rest
// as text), and the note mark when the learner has a note within it. A click plays from it.
class WCueRow : public QFrame
{
    Q_OBJECT
public:
    WCueRow(int index, const Cue &cue, const QStringList &notes);

    const int index;
    QLabel *time;
    QLabel *text;
    QLabel *mark = nullptr; // only with notes

    void Mark(bool current);

signals:
    void Open(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The transcript pane: every cue of the lesson in use with its time; the cue of the moment
// is highlighted and kept in view while the lesson plays, unless the learner scrolled the
// list in the last few seconds. Rebuilt whenever the lesson's cues change.
class STranscript : public WPane
{
    Q_OBJECT
public:
    // After the learner scrolls, the list stays where it was put for this long.
    static constexpr int Calm = 4000; // ms

    STranscript();

    // `notes`: the lesson's notes (second, text).
    void Show(const QVector<Cue> &cues, const QList<QPair<int, QString>> &notes);
    // The cue of the moment (-1: none).
    void Current(int cue);

    const QList<WCueRow *> &Rows() const { return rows; }
    int Highlighted() const { return highlighted; }
    // Whether the list follows the moment now (no recent scroll of the learner's).
    bool Following() const;

signals:
    // A cue was clicked: play from `seconds`.
    void Open(double seconds);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Brings the highlighted cue into view, unless the learner scrolled a moment ago.
    void Reveal();

    QList<WCueRow *> rows;
    QVector<double> starts;
    int highlighted = -1;
    bool moving = false;     // the list is being scrolled here, not by the learner
    QElapsedTimer scrolled;  // since the learner last scrolled
};
