/*
 * Serves one file over HTTP/1.1 on the loopback interface. Listen must come first: it binds the
 * listener and stores the per-request callback. Run then accepts connections forever, each one
 * served on its own detached thread. Serve parses requests one after another from a buffer,
 * answers 404 or 200, and sends the body from the requested offset with sendfile.
 */
#include "FileHost.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// send may write only part of the buffer, so it loops; EINTR is retried, and 0 or any other error
// fails. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool SendAll(int fd, const QByteArray &bytes)
{
    for (qint64 sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

FileHost::FileHost(const QString &file) : path(file), size(QFileInfo(file).size()) {}

FileHost::~FileHost()
{
    if (listener >= 0)
        ::close(listener);
}

quint16 FileHost::Listen(std::function<void()> onFileRequest)
{
    requested = std::move(onFileRequest);
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port makes the kernel choose a free one, which getsockname reads back; any
    // failure, including a negative file size, yields port 0.
    if (listener < 0 || size < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

void FileHost::Run()
{
    for (;;) {
        // Failed accepts are ignored and the loop simply tries again.
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            std::thread([this, connection] { Serve(connection); }).detach();
    }
}

void FileHost::Serve(int connection)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray in;
    char buffer[4096];
    // Reading stops when the peer closes, on an error, or once 64 KiB have gathered without a
    // complete header block.
    for (bool open = file >= 0; open;) {
        const int end = in.indexOf("\r\n\r\n");
        if (end < 0) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            open = n > 0 && in.size() < 65536;
            in.append(buffer, int(qMax<ssize_t>(n, 0)));
            continue;
        }
        const QList<QByteArray> line = in.left(in.indexOf("\r\n")).split(' ');
        // The header is matched only after a CRLF, so it cannot match on the request line.
        const bool close = in.left(end).toLower().contains("\r\nconnection: close");
        in.remove(0, end + 4);
        const QUrl url = QUrl::fromEncoded(line.value(1));
        bool number = false;
        // The offset must parse and lie within 0..size. For example, size 1000 with bytes=400
        // gives Content-Length 600, and bytes=1000 gives an empty body.
        const qint64 from = QUrlQuery(url).queryItemValue(QStringLiteral("bytes")).toLongLong(&number);
        const bool head = line.value(0) == "HEAD";
        if ((line.value(0) != "GET" && !head) || !url.path().endsWith(QLatin1String(".dorv")) || !number
            || from < 0 || from > size) {
            open = SendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") && !close;
            continue;
        }
        if (requested)
            requested();
        open = SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                       + QByteArray::number(size - from) + "\r\n\r\n");
        // sendfile advances at itself; a HEAD request gets the headers only.
        for (off_t at = from; open && !head && at < size;) {
            const ssize_t n = ::sendfile(connection, file, &at, size_t(size - at));
            open = n > 0 || (n < 0 && errno == EINTR);
        }
        open = open && !close;
    }
    if (file >= 0)
        ::close(file);
    ::close(connection);
}
