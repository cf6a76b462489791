#pragma once
#include <QDialog>
#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The program's one message dialog: a message above a row of buttons. It is built with
// chained Button() calls and shown by Message(); pressing any button closes and deletes it.
// Escape, or closing the window, presses the first button without an action (the Cancel or
// Close button); a dialog whose every button acts stays until one of them is pressed.
class WDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WDialog(QWidget *parent);

    WDialog *Button(const QString &caption, const std::function<void()> &action = {});
    void Message(const QString &text);

    QLabel *Label() const { return label; }

public slots:
    void reject() override;

private:
    QVBoxLayout *box;
    QWidget *placeholder;
    QFrame *bar;
    QHBoxLayout *buttons;
    QLabel *label = nullptr;
    QPushButton *cancel = nullptr; // the first button that only dismisses
    bool closing = false;          // a button was pressed: the dialog may close now
};
