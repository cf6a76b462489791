/*
 * Builds the notes pane from grouped notes. Each WNoteRow shows one note's time, its text or a
 * bookmark placeholder, and edit and delete buttons, and it emits Open when released under a left
 * click. WNotes::Show throws the list away and builds it again from the groups, keeping them so a
 * language switch can rebuild it. It forwards each row's Open (live items only), edit and delete
 * to the pane. Delete asks through a dialog before removing the note and emitting Changed.
 */
#include "notes/WNotes.h"

#include "ui/BButton.h"
#include "ui/Language.h"
#include "ui/WDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

WNoteRow::WNoteRow(const Note &value, bool removed) : note(value)
{
    setObjectName(QStringLiteral("note"));
    // Rows of removed items get the arrow cursor because Show never connects their Open, so a
    // click leads nowhere.
    setCursor(removed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(15, 6, 10, 6);
    box->setSpacing(8);
    // Starts with a number: the direction mark keeps it at the row's start.
    time = new QLabel(DirMarked(Notes::Clock(note.at)));
    time->setObjectName(QStringLiteral("time"));
    time->setTextFormat(Qt::PlainText);
    box->addWidget(time, 0, Qt::AlignTop);
    // Whatever the learner typed is shown as typed, markup included.
    text = new QLabel(note.text.isEmpty() ? tr("Bookmark") : note.text);
    text->setObjectName(note.text.isEmpty() ? QStringLiteral("desc") : QStringLiteral("name"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(0);
    // The ignored horizontal policy lets the wrapped text shrink with the pane instead of widening
    // the row to its one-line width.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box->addWidget(text, 1);
    edit = new BButton(QStringLiteral("edit"), tr("Edit Note"), 16, 24);
    remove = new BButton(QStringLiteral("delete"), tr("Delete Note"), 16, 24);
    box->addWidget(edit, 0, Qt::AlignTop);
    box->addWidget(remove, 0, Qt::AlignTop);
    edit->setVisible(!removed); // its lesson is gone: nothing to open or to edit it over
}

void WNoteRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must land inside the row, so a press dragged off and let go elsewhere opens
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        event->accept();
        emit Open(note.mid, note.at);
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

WNotes::WNotes()
{
    exportButton = new BButton(QStringLiteral("export"), QString(), 18, 30);
    Language::Texts(this, [this] {
        title->SetText(tr("Notes"));
        back->setToolTip(tr("Back to Contents"));
        exportButton->setToolTip(tr("Export Notes"));
    });
    // The list on screen is built again in the new language.
    Language::Switched(this, [this] {
        if (isVisible())
            Show(QList<NoteGroup>(shown));
    });
    titleRow->addWidget(exportButton);
    connect(exportButton, &QPushButton::clicked, this, &WNotes::Export);
}

void WNotes::Show(const QList<NoteGroup> &groups)
{
    shown = groups;
    rows.clear();
    QWidget *fresh = new QWidget;
    auto *list = new QVBoxLayout(fresh);
    list->setSpacing(0);
    list->setContentsMargins(0, 0, 0, 10);
    // Export is enabled only when at least one group is listed; an empty list shows the message
    // below instead.
    exportButton->setEnabled(!groups.isEmpty());
    if (groups.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("<div>") + tr("Notes Empty.") + QStringLiteral("</div>"));
        empty->setObjectName(QStringLiteral("desc"));
        empty->setWordWrap(true);
        empty->setContentsMargins(15, 15, 15, 15);
        list->addWidget(empty);
    }
    bool removedShown = false;
    for (const NoteGroup &group : groups) {
        // The "Removed items" heading is added once, before the first removed group, so removed
        // groups must come after all live ones, or a live group would sit under that heading.
        if (group.removed && !removedShown) {
            auto *removed = new QLabel(tr("Removed items"));
            removed->setObjectName(QStringLiteral("sect"));
            removed->setContentsMargins(15, 12, 15, 0);
            list->addWidget(removed);
            removedShown = true;
        }
        auto *heading = new QLabel(group.name);
        heading->setObjectName(QStringLiteral("sect"));
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        heading->setContentsMargins(15, 10, 15, 0);
        list->addWidget(heading);
        for (const Note &note : group.notes) {
            auto *row = new WNoteRow(note, group.removed);
            rows.append(row);
            list->addWidget(row);
            if (!group.removed)
                connect(row, &WNoteRow::Open, this, &WNotes::Open);
            // The edit lambda needs only the id, while the delete lambda copies the whole note
            // because the dialog's message also uses its time.
            const qint64 id = note.id;
            connect(row->edit, &QPushButton::clicked, this, [this, id] { emit Edit(id); });
            connect(row->remove, &QPushButton::clicked, this, [this, note] { Delete(note); });
        }
    }
    list->addStretch();
    Renew(fresh);
}

void WNotes::Delete(const Note &note)
{
    // The delete button's lambda keeps only the id; the note's time goes into the message at once.
    const qint64 id = note.id;
    (new WDialog(this))
        ->Button(tr("Cancel"))
        ->Button(tr("Delete Note"), [this, id] {
            Notes::Remove(id);
            // Removal and Changed happen only on the delete button, while Cancel has no action and
            // leaves the note in place.
            emit Changed();
        })
        ->Message(QStringLiteral("<div>") + tr("Delete the note at %1?").arg(Notes::Clock(note.at)) +
                  QStringLiteral("</div>"));
}
