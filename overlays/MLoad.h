#pragma once
#include <QFrame>

class QLabel;
class QPushButton;
class WLoad;

// The loading overlay of the player area: a dimmed frame with a large spinner, the message of
// the download in progress and a link to the network help page. Interface thread only.
class MLoad : public QFrame
{
    Q_OBJECT
public:
    explicit MLoad(QWidget *parent);

    // A progress of 1 or more hides; otherwise shows the spinner, with the message and the help
    // button only when `text` is not empty.
    void Show(double progress, const QString &text);
    void Hide();

    WLoad *Spinner() const { return load; }
    QLabel *Label() const { return label; }
    QPushButton *HelpButton() const { return help; }

public slots:
    // Opens the help site's player page in the system browser.
    void Help();

private:
    WLoad *load;
    QLabel *label;
    QPushButton *help;
    bool hidden = false; // set by the last hide, so that the decoder's repeated 1s cost nothing
};
