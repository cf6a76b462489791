#pragma once
#include <QFrame>
#include <functional>

class QLabel;
class QPlainTextEdit;

// The small editor of a note, over the player: a text box in the interface's direction with the
// count of characters against the limit. Enter saves (Shift+Enter breaks the line), Escape cancels;
// either way the editor closes and deletes itself, except for a save its store refused.
class WNoteEdit : public QFrame
{
    Q_OBJECT
public:
    // `heading` names the moment (item and time); `text` is the note's present text.
    WNoteEdit(QWidget *over, const QString &heading, const QString &text);

    // Keeps the text when the learner saves; false leaves the editor open with the text, for
    // another try or a copy (the store says why).
    void Store(const std::function<bool(const QString &)> &keep) { store = keep; }
    QPlainTextEdit *Edit() const { return edit; }
    QLabel *Count() const { return count; }
    void Heading(const QString &heading);
    void Save();
    void Cancel();

signals:
    void Saved(const QString &text);
    void Cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Clicks, wheel turns and keys that reach the editor end here: the player under it would
    // take them for a drag of the window, a play toggle or a volume change.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Changed();
    void Place();

    QPlainTextEdit *edit;
    QLabel *title;
    QLabel *count;
    bool done = false;
    std::function<bool(const QString &)> store;
};
