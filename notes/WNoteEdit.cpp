/*
 * Lays a small note editor over another widget and ends it with one outcome. Enter saves through
 * Save(); Escape or the close button cancels through Cancel(). Either sets `done`, emits its
 * signal and deletes the frame later, so a second key or click finds it spent. The frame filters
 * its parent's resizes to stay centred and the editor's keys to catch Enter and Escape, while
 * Changed() holds the text to Notes::MaxText and updates the counter. If `store` is set and
 * refuses the text, the editor stays open with `done` still false.
 */
#include "notes/WNoteEdit.h"

#include "notes/Notes.h"
#include "ui/BButton.h"
#include "ui/Language.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

WNoteEdit::WNoteEdit(QWidget *over, const QString &heading, const QString &text) : QFrame(over)
{
    setObjectName(QStringLiteral("NoteEdit"));
    Language::Follow(this);
    setStyleSheet(QStringLiteral(
        "#NoteEdit {background: rgba(17, 0, 34, 92%); border: 1px solid #73ccd1; border-radius: 5px;}"
        "#NoteEdit QLabel {color: #DDD; font-size: 13px;}"
        "#NoteEdit QPlainTextEdit {font-family: dvfont; font-size: 14px; color: #FFF; background: transparent; "
        "border: 1px solid #777; border-radius: 3px;}"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    title = new QLabel(heading);
    title->setTextFormat(Qt::PlainText); // the item's name comes from the course document
    title->setObjectName(QStringLiteral("heading"));
    top->addWidget(title, 1);
    auto *close = new BButton(QStringLiteral("close"), QString(), 16, 24);
    top->addWidget(close);
    box->addLayout(top);

    edit = new QPlainTextEdit;
    edit->setTabChangesFocus(true);
    // Text passed in longer than the limit is cut here, and the cursor goes to its end so typing
    // continues the note.
    edit->setPlainText(Notes::Fit(text));
    edit->moveCursor(QTextCursor::End);
    edit->installEventFilter(this);
    box->addWidget(edit, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    auto *hint = new QLabel;
    bottom->addWidget(hint, 1);
    count = new QLabel;
    count->setTextFormat(Qt::PlainText);
    bottom->addWidget(count);
    box->addLayout(bottom);
    Language::Texts(this, [this, close, hint] {
        // Typed in the interface's direction; a paragraph in the other script still lays
        // itself out by its letters.
        QTextOption option = edit->document()->defaultTextOption();
        option.setTextDirection(Language::Direction());
        edit->document()->setDefaultTextOption(option);
        close->setToolTip(tr("Cancel"));
        hint->setText(tr("Enter saves, Escape cancels."));
        Changed();
    });

    connect(edit, &QPlainTextEdit::textChanged, this, &WNoteEdit::Changed);
    connect(close, &QPushButton::clicked, this, &WNoteEdit::Cancel);
    // Called once now so the counter shows before any edit.
    Changed();

    // Resizes of the covered widget come through eventFilter(), which calls Place() again.
    over->installEventFilter(this);
    Place();
    show();
    raise();
    edit->setFocus();
}

void WNoteEdit::Heading(const QString &heading)
{
    title->setText(heading);
}

void WNoteEdit::Changed()
{
    QString text = edit->toPlainText();
    if (text.size() > Notes::MaxText) {
        // Pasted or typed past the limit: the end is cut where the limit falls.
        QTextCursor cut(edit->document());
        // The cut starts where Fit() ends the text, so a surrogate pair at the limit goes whole;
        // removing it fires textChanged and runs Changed() again, which then finds the text within
        // the limit.
        cut.setPosition(Notes::Fit(text).size());
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        text = edit->toPlainText();
    }
    // A number first: the direction mark keeps it on the interface's side.
    count->setText(DirMarked(QStringLiteral("%1/%2").arg(text.size()).arg(Notes::MaxText)));
}

void WNoteEdit::Save()
{
    if (done)
        return;
    const QString text = Notes::Fit(edit->toPlainText());
    // A refused store leaves `done` false and the editor open with its text, so Enter can try
    // again.
    if (store && !store(text))
        return;
    done = true;
    emit Saved(text);
    hide();
    deleteLater();
}

void WNoteEdit::Cancel()
{
    if (done)
        return;
    done = true;
    emit Cancelled();
    hide();
    deleteLater();
}

void WNoteEdit::Place()
{
    QWidget *area = parentWidget();
    // Up to 440 by 190, keeping 10 pixels free on each side; a 600 by 400 area gives x 80 and y
    // 85, centred then raised by 20 but never above 10.
    const int w = qMin(440, area->width() - 20);
    const int h = qMin(190, area->height() - 20);
    setGeometry((area->width() - w) / 2, qMax(10, (area->height() - h) / 2 - 20), w, h);
}

// Mouse, wheel and key events are accepted here so they stop at the frame and do not reach the
// widget beneath it.
void WNoteEdit::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void WNoteEdit::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void WNoteEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void WNoteEdit::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void WNoteEdit::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

bool WNoteEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        Place();
        // False lets the covered widget handle its own resize as well.
        return false;
    }
    if (watched == edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Shift+Enter goes on to the editor and starts a new line.
            if (key->modifiers() & Qt::ShiftModifier)
                return false;
            Save();
            return true;
        case Qt::Key_Escape:
            Cancel();
            return true;
        default:
            return false;
        }
    }
    return QFrame::eventFilter(watched, event);
}
