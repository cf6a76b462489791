#pragma once
#include <QFrame>
#include <QPixmap>

class QLabel;
class QPushButton;

// The error overlay: turns an error triple (code, sub-code, text) into an icon, one message,
// a bar of action buttons and a help link over the whole player area. It has no signals: the
// main window connects the public buttons. Interface thread only.
class MError : public QFrame
{
    Q_OBJECT
public:
    explicit MError(QWidget *parent);

    // Shows the row of `code`; code 0 only hides.
    void Show(int code, int sub, const QString &text);
    // The update notice: the message and the "App DL" link to the player download page.
    void ShowUp(const QString &text);

    QLabel *IconLabel() const { return icon; }
    QLabel *MessageLabel() const { return message; }
    QWidget *Bar() const { return foot; }
    const QString &Anchor() const { return anchor; }

    // In bar order; the main window connects the first four.
    QPushButton *redownload;
    QPushButton *retry;
    QPushButton *exam;
    QPushButton *support;
    QPushButton *link; // caption and anchor set per row

public slots:
    // Opens the help-site page of the current anchor in the system browser.
    void Link();

private:
    // Tells a screen reader of the message just shown.
    void Announce();

    QPixmap errorIcon;
    QPixmap noticeIcon;
    QLabel *icon;
    QLabel *message;
    QWidget *foot;
    QString anchor; // kept until a row with a help link replaces it
    // The message on show, to say it again in another language.
    int shownCode = 0;
    int shownSub = 0;
    QString shownText;
};
