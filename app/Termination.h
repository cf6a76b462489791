#pragma once
#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// Brings a request to end the process (SIGTERM from the session or `kill`, SIGINT, SIGHUP) into
// the event loop, so that the program can end as it does when its window is closed. The
// handler only writes a byte to one end of a socket pair; the loop hears it at the other end.
// One at a time; while it lives, those signals no longer end the process by themselves.
class Termination : public QObject
{
    Q_OBJECT
public:
    explicit Termination(QObject *parent = nullptr);
    ~Termination() override; // the signals act as before again

    // From now on a request closes `window` the way its close button does, so that what a
    // close saves is saved; one heard while the window was being built closes it at once.
    void Closes(QWidget *window);

signals:
    void Requested();

private:
    QSocketNotifier *notifier = nullptr;
    QPointer<QWidget> closing;
    bool heard = false;
};
