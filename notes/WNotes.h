#pragma once
#include "notes/Notes.h"
#include "ui/WPane.h"

class BButton;
class QLabel;

// One note in the notes pane: its time, its text (a bookmark without one) and the edit and
// delete buttons. A click elsewhere on the row opens the note's moment.
class WNoteRow : public QFrame
{
    Q_OBJECT
public:
    WNoteRow(const Note &note, bool removed);

    const Note note;
    QLabel *time;
    QLabel *text;
    BButton *edit;
    BButton *remove;

signals:
    void Open(const QByteArray &mid, int at);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The notes pane of the open course: its notes grouped by item in course order, then those
// of items the course no longer lists. It is rebuilt from the table whenever it is shown or a
// note changes.
class WNotes : public WPane
{
    Q_OBJECT
public:
    WNotes();

    void Show(const QList<NoteGroup> &groups);
    const QList<WNoteRow *> &Rows() const { return rows; }

    BButton *exportButton;

signals:
    void Open(const QByteArray &mid, int at);
    void Edit(qint64 id);
    // A note was deleted here (after the learner agreed).
    void Changed();
    void Export();

private:
    void Delete(const Note &note);

    QList<WNoteRow *> rows;
    QList<NoteGroup> shown; // what the list shows, to build it again in another language
};
