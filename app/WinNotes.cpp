/*
 * Connects the notes pane and the note editor to playback and storage. AddNote and EditNote do
 * nothing while noteEdit is set. Each save writes through Notes, and then NotesChanged refreshes
 * the seek bar marks, the pane and the transcript. OpenNote jumps within the item already
 * reporting, or starts the item and leaves noteItem and noteAt for NoteStarted to act on once
 * playback reports it began. The export builds an HTML page, adds caption lines when set to, and
 * parks its path in exportWaiting until the caption index is ready.
 */
#include "app/WSide.h"
#include "app/Win.h"
#include "captions/CaptionChoice.h"
#include "captions/CaptionIndex.h"
#include "course/SCourse.h"
#include "course/WMedia.h"
#include "notes/Notes.h"
#include "notes/NotesExport.h"
#include "notes/WNoteEdit.h"
#include "notes/WNotes.h"
#include "platform/PreventSleep.h"
#include "player/Decoder.h"
#include "store/Configs.h"
#include "ui/Language.h"
#include "ui/WDialog.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
// The open course's items as the notes pane orders them.
QList<QPair<QByteArray, QString>> Order(const SCourse *contents)
{
    // Only media rows are listed, in contents order; a null contents list gives an empty order.
    QList<QPair<QByteArray, QString>> items;
    if (contents)
        for (const WContent *row : contents->Contents())
            if (const auto *media = qobject_cast<const WMedia *>(row))
                items.append({media->id, media->title});
    return items;
}

// One item's notes as the seek bar marks them.
QList<QPair<int, QString>> Marks(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid)
{
    // Each note gives its moment in seconds and its text.
    QList<QPair<int, QString>> marks;
    for (const Note &note : Notes::Item(lid, cid, mid))
        marks.append({note.at, note.text});
    return marks;
}
}

void Win::NotesWire(WNotes *pane)
{
    connect(pane, &WNotes::Open, this, &Win::OpenNote);
    connect(pane, &WNotes::Edit, this, &Win::EditNote);
    connect(pane, &WNotes::Changed, this, &Win::NotesChanged);
    connect(pane, &WNotes::Export, this, qOverload<>(&Win::ExportNotes));
}

WNoteEdit *Win::NoteEditor() const
{
    return noteEdit;
}

void Win::OpenNoteEditor(int at, const QString &name, const QString &text,
                         const std::function<bool(const QString &, QString *)> &save)
{
    // Typing a note about a moment is easier when the moment holds still.
    const bool resume = playing && CONFS && CONFS->notePause;
    if (resume) {
        playing = decoder->Play(0);
        main->foot->Play(playing);
        PreventSleep(playing);
    }
    // The heading is a function so it can be built again in the new language when the language
    // switches.
    const auto heading = [at, name] { return tr("Note at %1").arg(Notes::Clock(at)) + QStringLiteral(" · ") + name; };
    noteEdit = new WNoteEdit(main, heading(), text);
    WNoteEdit *editor = noteEdit;
    Language::Switched(editor, [editor, heading] { editor->Heading(heading()); });
    // It resumes only if the course is still open and a media item is current, since either may
    // have changed while the editor was open.
    const auto done = [this, resume] {
        if (resume && courseOpen && current && current->type == WContent::MEDIA) {
            playing = decoder->Play(1);
            main->foot->Play(playing);
            PreventSleep(playing);
        }
        setFocus(); // the window's keys work again
    };
    // When the save fails, a dialog shows the reason in its own left-to-right block and false goes
    // back to the editor.
    noteEdit->Store([this, save](const QString &written) {
        QString reason;
        if (save(written, &reason))
            return true;
        (new WDialog(this))
            ->Button(QCoreApplication::translate("WDialog", "Close"))
            ->Message(QStringLiteral("<div>") + tr("Note Not Saved.") + QStringLiteral("</div>") +
                      (reason.isEmpty() ? QString()
                                        : QStringLiteral("<div dir=\"ltr\">") + reason.toHtmlEscaped() +
                                              QStringLiteral("</div>")));
        return false;
    });
    // Saving and cancelling both end the same way, so focus always returns to the window.
    connect(noteEdit, &WNoteEdit::Saved, this, done);
    connect(noteEdit, &WNoteEdit::Cancelled, this, done);
}

bool Win::NotesKept()
{
    // When notes are kept only for the session, adding or editing is refused with a dialog.
    if (!SessionOnly(QStringLiteral("notes")))
        return true;
    (new WDialog(this))
        ->Button(QCoreApplication::translate("WDialog", "Close"))
        ->Message(QStringLiteral("<div>") + tr("Other Version Notes.") + QStringLiteral("</div>"));
    return false;
}

void Win::AddNote()
{
    auto *media = qobject_cast<WMedia *>(current);
    // A note needs an open course, a media item that is reporting, no editor already open, and a
    // notes table that is kept.
    if (!courseOpen || !media || !reportsOpen || noteEdit || !NotesKept())
        return;
    main->Controls(true);
    // The moment is clamped to the item: a position of 130 in a 120-second item gives 120, and a
    // negative duration clamps to 0.
    const int at = qBound(0, int(decoder->position), qMax(0, media->duration));
    const QByteArray l = lid, c = cid, mid = media->id;
    const QString name = media->title;
    // The note belongs to its course and item whatever the learner opens meanwhile; a failed
    // write keeps the editor open with the text, and playback goes on.
    OpenNoteEditor(at, name, QString(),
                   [this, l, c, mid, at, name](const QString &text, QString *reason) {
                       // A negative id from Add means the note was not written.
                       if (Notes::Add(l, c, mid, at, text, name, reason) < 0)
                           return false;
                       NotesChanged();
                       return true;
                   });
}

void Win::EditNote(qint64 id)
{
    Note note;
    if (!courseOpen || noteEdit || !Notes::Get(id, &note) || !NotesKept())
        return;
    OpenNoteEditor(note.at, note.name, note.text,
                   [this, id](const QString &text, QString *reason) {
                       if (!Notes::Edit(id, text, reason))
                           return false;
                       NotesChanged();
                       return true;
                   });
}

void Win::OpenNote(const QByteArray &mid, int at)
{
    if (!courseOpen)
        return;
    // The item is already playing and reporting, so the jump can happen at once.
    if (current && current->id == mid && current->type == WContent::MEDIA && reportsOpen) {
        JumpExact(at);
        return;
    }
    for (WContent *row : side->Contents()->Contents()) {
        auto *media = qobject_cast<WMedia *>(row);
        if (!media || media->id != mid)
            continue;
        if (media == current) {
            // Still starting: the jump waits for it.
            noteItem = media;
            noteAt = at;
            return;
        }
        // Start may refuse, for example for an exam not passed, so the jump is remembered only if
        // the item became current.
        Start(media);
        if (current == media) {
            noteItem = media;
            noteAt = at;
        }
        return;
    }
}

void Win::NoteStarted(WMedia *media)
{
    if (!media || media != current)
        return;
    // The marks are shown for every start, and the remembered jump is used only when it was meant
    // for this item.
    main->foot->seek->NoteMarks(Marks(lid, cid, media->id));
    if (noteItem == media && noteAt >= 0)
        JumpExact(noteAt);
    // The pending jump is cleared in every case, so a later start of the same item does not jump
    // again.
    noteItem = nullptr;
    noteAt = -1;
}

void Win::NotesChanged()
{
    if (!courseOpen)
        return;
    // The seek bar marks change only while the current media item is reporting; the pane is always
    // rebuilt.
    if (auto *media = qobject_cast<WMedia *>(current); media && reportsOpen)
        main->foot->seek->NoteMarks(Marks(lid, cid, media->id));
    side->NotesPane()->Show(Notes::Grouped(Notes::Course(lid, cid), Order(side->Contents())));
    TranscriptChanged();
}

void Win::ExportNotes()
{
    if (!courseOpen)
        return;
    const QString course = side->Contents()->title->Full();
    QString name = course;
    // A file name from the course's name, without what a file system refuses.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral(" "));
    name = name.simplified();
    // A title made only of refused characters falls back to "notes".
    if (name.isEmpty())
        name = QStringLiteral("notes");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Notes"),
                                                      QDir(folder).filePath(name + QStringLiteral(".html")),
                                                      tr("Web Page (*.html)"));
    if (!path.isEmpty())
        ExportNotes(path);
}

bool Win::ExportNotes(const QString &path)
{
    const QList<Note> notes = Notes::Course(lid, cid);
    QHash<qint64, QString> spoken;
    // Caption lines are added only when the noteCaptions setting is on and a course is open.
    if (CONFS && CONFS->noteCaptions && courseOpen) {
        // The lines come from the caption index; until it has read the course, the export waits.
        if (!captionIndex->Ready()) {
            // The export reports success now and holds its path in exportWaiting until the index
            // is ready.
            exportWaiting = path;
            return true;
        }
        // The language the learner chose for the course, else the one the captions show first.
        const CaptionChoice choice = CaptionChoice::Load(lid, cid);
        // The learner's chosen language is tried first, then the fixed fallback.
        const QStringList languages{choice.language, QStringLiteral("fa")};
        for (const Note &note : notes) {
            const QString line = captionIndex->LineAt(note.mid, note.at, languages);
            // Notes with no caption line at their moment get no entry, and the page shows them
            // without one.
            if (!line.isEmpty())
                spoken.insert(note.id, line);
        }
    }
    const QString html = NotesExport::Html(side->Contents()->title->Full(),
                                           Notes::Grouped(notes, Order(side->Contents())), spoken);
    QString reason;
    // On failure the dialog shows the path left to right, then the reason Save gave.
    if (NotesExport::Save(path, html, &reason))
        return true;
    (new WDialog(this))
        ->Button(QCoreApplication::translate("WDialog", "Close"))
        ->Message(QStringLiteral("<div>") + tr("Notes Export Failed.") + QStringLiteral("</div><div dir=\"ltr\">") +
                  path.toHtmlEscaped() + QStringLiteral("</div><div>") + reason.toHtmlEscaped() +
                  QStringLiteral("</div>"));
    return false;
}
