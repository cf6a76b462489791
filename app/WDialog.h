#pragma once
#include <QDialog>
#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The program's one message dialog: a message above a row of buttons. It is built with
// chained Button() calls and shown by Message(); pressing any button closes and deletes it.
class WDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WDialog(QWidget *parent);

    WDialog *Button(const QString &caption, const std::function<void()> &action = {});
    void Message(const QString &text);

    QLabel *Label() const { return label; }

private:
    QVBoxLayout *box;
    QWidget *placeholder;
    QFrame *bar;
    QHBoxLayout *buttons;
    QLabel *label = nullptr;
};
