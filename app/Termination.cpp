#include "app/Termination.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int Signals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction before[std::size(Signals)]; // what each did before; an ignored one stays ignored
int wake[2] = {-1, -1};                      // [0] written by the handler, [1] read by the event loop

void Handle(int)
{
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: when bytes already wait, one more request changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(wake[0], &byte, 1);
    errno = saved;
}
}

Termination::Termination(QObject *parent) : QObject(parent)
{
    if (wake[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, wake) != 0)
        return;
    for (int fd : wake) {
        // Not handed to the processes the program starts (a restart), and never blocking.
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier = new QSocketNotifier(wake[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(wake[1], bytes, sizeof bytes) > 0) {
        }
        heard = true;
        if (closing)
            closing->close();
        emit Requested();
    });
    struct sigaction action = {};
    action.sa_handler = Handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i) {
        ::sigaction(Signals[i], nullptr, &before[i]);
        if (before[i].sa_handler != SIG_IGN) // started with nohup, say
            ::sigaction(Signals[i], &action, nullptr);
    }
}

Termination::~Termination()
{
    if (!notifier)
        return;
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &before[i], nullptr);
    delete notifier;
    for (int &fd : wake) {
        ::close(fd);
        fd = -1;
    }
}

void Termination::Closes(QWidget *window)
{
    closing = window;
    if (heard)
        QTimer::singleShot(0, window, &QWidget::close);
}
