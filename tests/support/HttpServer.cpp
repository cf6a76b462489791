/*
 * Runs a small HTTP/1.1 server for tests on a thread of its own. The HttpServer constructor starts
 * a Thread, whose run creates a Core that listens on a free local port and hands the port back
 * through a semaphore. Core wraps each accepted socket in a Connection, which buffers incoming
 * bytes, cuts complete requests off with ParseRequest, logs each one in the shared State and
 * answers them one at a time through the handler. Bodies are written either as the socket drains
 * or in timed pieces. The test's thread reaches the same State only under its mutex, to set the
 * handler or to read or clear the log.
 */
#include "tests/support/HttpServer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <limits>

namespace Test {

// Shared between the test's thread and the server's thread.
struct HttpServer::State
{
    // --- protected by mutex
    mutable QMutex mutex;
    // Copied out under the mutex before each answer, so a handler replaced while a request is
    // being answered only affects later requests.
    Handler handler;
    // Appended in Read as soon as a request parses, before it is answered, so Requests() also
    // lists requests still queued or hung.
    QList<Request> log;
};

namespace {

// A request that cannot be parsed makes the server answer 400 and close.
constexpr int HeaderLimit = 1 << 20;

// Any code not listed gets the word "Status"; a Response with its own reason never reaches this.
QByteArray Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Each comma-separated item is trimmed and lowered before comparing, so the token must be passed
// in lower case; e.g. "Keep-Alive, Upgrade" matches "keep-alive".
bool HasToken(const QByteArray &list, const QByteArray &token)
{
    for (const QByteArray &item : list.split(','))
        if (item.trimmed().toLower() == token)
            return true;
    return false;
}

// Incomplete asks for more bytes and leaves the buffer untouched; Done has consumed exactly one
// request; Bad ends the connection.
enum class Parse { Incomplete, Done, Bad };

// Takes one complete request off the front of `in`.
Parse ParseRequest(QByteArray &in, Request &request, bool &close)
{
    // The header block ends at the first blank line; until it arrives nothing is consumed, and a
    // buffer past HeaderLimit (1 MiB) with no blank line is rejected instead of growing.
    const int end = in.indexOf("\r\n\r\n");
    if (end < 0)
        return in.size() > HeaderLimit ? Parse::Bad : Parse::Incomplete;

    // Splitting on '\n' and trimming each line accepts both CRLF and bare LF line ends inside the
    // header block.
    const QList<QByteArray> lines = in.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    // The request line must be exactly three space-separated words, e.g. "GET /a?b=1 HTTP/1.1"; a
    // target containing a space makes four words and is Bad.
    if (first.size() != 3 || first[0].isEmpty() || first[1].isEmpty() || !first[2].startsWith("HTTP/1."))
        return Parse::Bad;
    request.method = first[0];
    request.target = first[1];

    // Header lines start after the request line; a line with no name before a colon, including an
    // empty one, is Bad.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return Parse::Bad;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated names merge into one entry: "Accept: a" then "Accept: b" gives "a, b".
        QByteArray &slot = request.headers[name];
        slot = slot.isEmpty() ? value : slot + ", " + value;
    }

    // Chunked request bodies are not decoded, so they are refused rather than having their bytes
    // read as the next request.
    if (request.headers.contains("transfer-encoding"))
        return Parse::Bad;
    qint64 length = 0;
    if (request.headers.contains("content-length")) {
        bool ok = false;
        length = request.headers.value("content-length").toLongLong(&ok);
        // The upper bound keeps end + 4 + length within int, so the int casts and the remove below
        // cannot overflow; e.g. with end at 100 the largest accepted length is INT_MAX - 104.
        if (!ok || length < 0 || length > std::numeric_limits<int>::max() - end - 4)
            return Parse::Bad;
    }
    // Waiting for the rest of the body discards this parse; Read passes a fresh Request each time,
    // so the headers are parsed again from scratch on the next call.
    if (in.size() < end + 4 + length)
        return Parse::Incomplete;
    request.body = in.mid(end + 4, int(length));
    // Only now is the request consumed, leaving any pipelined bytes that follow at the front of
    // the buffer for the next call.
    in.remove(0, end + 4 + int(length));

    const QByteArray connection = request.headers.value("connection");
    // HTTP/1.0 closes unless the client asks for keep-alive; HTTP/1.1 stays open unless it asks to
    // close.
    close = first[2] == "HTTP/1.0" ? !HasToken(connection, "keep-alive") : HasToken(connection, "close");

    if (request.method == "CONNECT") {
        // Authority form "host:port": nothing but a host.
        request.host = QUrl::fromEncoded("http://" + request.target).host();
        return Parse::Done;
    }
    const QUrl url = QUrl::fromEncoded(request.target);
    request.absolute = !request.target.startsWith('/') && request.target.contains("://");
    request.host = request.absolute ? url.host()
                                    : QUrl::fromEncoded("http://" + request.headers.value("host")).host();
    // The path is percent-decoded ("/a%20b" becomes "/a b"), while the query is handed to
    // QUrlQuery still encoded.
    request.path = url.path(QUrl::FullyDecoded);
    if (request.path.isEmpty())
        request.path = QStringLiteral("/");
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    return Parse::Done;
}

// One accepted connection: parses requests as they arrive and answers them in order.
class Connection : public QObject
{
public:
    // The socket becomes a child, so it is deleted with the connection, and the connection deletes
    // itself once the peer disconnects. The closing Read() takes bytes that were already waiting
    // before readyRead was connected.
    Connection(QTcpSocket *socket, int number, HttpServer::State *state, QObject *parent)
        : QObject(parent), socket(socket), number(number), state(state)
    {
        socket->setParent(this);
        pause.setSingleShot(true);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::Read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(&pause, &QTimer::timeout, this, &Connection::Pump);
        // bytesWritten only drives Feed while a body is waiting for room in the socket's buffer.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (feeding)
                Feed();
        });
        Read();
    }

private:
    // A parsed request with whether the connection must close after its answer.
    struct Pending
    {
        Request request;
        bool close;
    };

    void Read()
    {
        // After a close, hang or stall, further input is left unread in the socket and nothing
        // more is parsed.
        if (done)
            return;
        in += socket->readAll();
        // Parses every complete pipelined request in the buffer and queues each, then starts
        // answering only if no answer is under way.
        for (;;) {
            Pending pending;
            pending.request.connection = number;
            const Parse result = ParseRequest(in, pending.request, pending.close);
            if (result == Parse::Incomplete)
                break;
            if (result == Parse::Bad) {
                // Requests parsed before the bad one but not yet answered are dropped with it;
                // they stay in the log.
                waiting.clear();
                if (busy) { // mid-answer: no clean place for a 400 any more
                    done = true;
                    socket->disconnectFromHost();
                    return;
                }
                // The raw answer skips Send's header building and always ends the connection once
                // written.
                Response bad(400);
                bad.raw = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                Send(bad, false, false);
                return;
            }
            {
                QMutexLocker lock(&state->mutex);
                state->log.append(pending.request);
            }
            waiting.append(pending);
        }
        Next();
    }

    void Next()
    {
        // Only one answer is in flight at a time; Sent calls back here for the next queued
        // request, which keeps answers in request order.
        if (busy || done || waiting.isEmpty())
            return;
        const Pending pending = waiting.takeFirst();
        HttpServer::Handler handler;
        {
            QMutexLocker lock(&state->mutex);
            handler = state->handler;
        }
        // The handler runs without the mutex held, so it can call Requests(), Clear() or Handle()
        // itself without blocking on the lock.
        const Response response = handler ? handler(pending.request) : Response(404);
        // A HEAD answer keeps all headers, including the Content-Length of the full body, but
        // sends no body.
        Send(response, pending.request.method == "HEAD", pending.close);
    }

    void Send(const Response &response, bool head, bool close)
    {
        // busy stays set for a hung answer, so Next never answers anything after it on this
        // connection.
        busy = true;
        if (response.hang) {
            done = true; // nothing more is read or answered on this connection
            return;
        }
        chunk = response.chunkBytes;
        delay = response.chunkDelayMs;
        if (response.raw) {
            out = *response.raw;
            // Raw bytes always end the connection, whatever the request asked for.
            closeWhenSent = true;
        } else {
            QByteArray body = head ? QByteArray() : response.body;
            QByteArray header = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                + (response.reason.isEmpty() ? Reason(response.status) : response.reason) + "\r\n";
            bool closeSaid = false; // the handler's own "Connection: close"
            // Handler headers go out in the map's key order with their own spelling; any
            // Content-Length among them is dropped because the server writes its own.
            for (auto i = response.headers.cbegin(); i != response.headers.cend(); ++i) {
                const QByteArray name = i.key().toLower();
                if (name == "content-length")
                    continue;
                if (name == "connection" && HasToken(i.value(), "close"))
                    closeSaid = close = true;
                header += i.key() + ": " + i.value() + "\r\n";
            }
            // Always the full body size, even when HEAD, closeAfter or stallAfter send fewer
            // bytes. Example: a 1000-byte body with closeAfter 10 announces 1000, sends 10 bytes,
            // then closes; closeAfter at or past the body size changes nothing.
            header += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            if (response.closeAfter >= 0 && response.closeAfter < body.size()) {
                body.truncate(int(response.closeAfter));
                close = true;
            }
            // If both closeAfter and stallAfter are set, the body is cut at the smaller one, and
            // since Sent checks stall first the connection then stays open.
            if (response.stallAfter >= 0 && response.stallAfter < body.size()) {
                body.truncate(int(response.stallAfter));
                stall = true;
            }
            if (close && !closeSaid)
                header += "Connection: close\r\n";
            // The header goes out in one write; only the body is metered by Feed or Pump.
            socket->write(header + "\r\n");
            out = body;
            closeWhenSent = close;
        }
        // A paced body waits one full delay before its first piece; an empty body is never paced
        // and completes at once.
        if (chunk > 0 && !out.isEmpty()) {
            pause.start(delay);
            return;
        }
        fed = 0;
        Feed();
    }

    // Writes the body a piece at a time as the socket drains: the first bytes leave at once,
    // instead of after the whole body was copied into the socket's buffer (a 40 MB file took
    // 100 ms).
    void Feed()
    {
        constexpr int Piece = 1 << 20;
        // Writes another piece whenever less than 1 MiB is queued: with 3 MiB to send into an
        // empty buffer, one call writes 1 MiB and returns, and each later bytesWritten tops the
        // buffer up again.
        while (fed < out.size() && socket->bytesToWrite() < Piece) {
            const int n = qMin(Piece, out.size() - fed);
            socket->write(out.constData() + fed, n);
            fed += n;
        }
        feeding = fed < out.size();
        if (feeding)
            return;
        out.clear();
        fed = 0;
        Sent();
    }

    // The pause before a piece is over: write it, then wait for the next one.
    void Pump()
    {
        // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2, each after
        // the delay.
        socket->write(out.left(chunk));
        out.remove(0, qMin(chunk, out.size()));
        if (!out.isEmpty())
            pause.start(delay);
        else
            Sent();
    }

    void Sent()
    {
        // stall is never cleared, so the connection answers nothing more while it stays open.
        if (stall) {
            done = true; // the rest of the body never comes; the connection stays open
            return;
        }
        busy = false;
        // Set by a raw answer, a close requested by the client or the handler, or closeAfter.
        if (closeWhenSent) {
            done = true;
            socket->disconnectFromHost(); // after what is written has gone out
            return;
        }
        Next();
    }

    QTcpSocket *socket;
    const int number;
    HttpServer::State *state;
    QByteArray in;
    QList<Pending> waiting; // parsed, not yet answered
    bool busy = false;      // a response is being sent (or withheld)
    bool done = false;      // closing or hanging: nothing more is answered
    QByteArray out;         // body bytes still to send
    int fed = 0;            // of `out`, handed to the socket (unpaced answers)
    bool feeding = false;   // waiting for the socket to drain before the next piece
    // Pacing of the current answer, from the Response: piece size in bytes and pause in
    // milliseconds before each piece.
    int chunk = 0;
    int delay = 0;
    // Whether to disconnect once the current answer is fully written.
    bool closeWhenSent = false;
    // Set by stallAfter; once true, Sent marks the connection done instead of answering the next
    // request.
    bool stall = false;
    QTimer pause;
};

// Lives on the server's thread; the connections are its children and die with it.
class Core : public QObject
{
public:
    explicit Core(HttpServer::State *state) : state(state)
    {
        // Takes every pending connection per signal; connection numbers start at 1 and follow the
        // order of acceptance.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                new Connection(socket, ++accepted, this->state, this);
        });
    }

    quint16 Listen()
    {
        // Port 0 lets the system choose a free port; if listening fails, the warning is printed
        // and the port returned is 0.
        if (!server.listen(QHostAddress::LocalHost, 0))
            qWarning("Test::HttpServer: %s", qPrintable(server.errorString()));
        return server.serverPort();
    }

private:
    HttpServer::State *state;
    QTcpServer server;
    int accepted = 0;
};

}

// Owns the server's event loop; Start blocks the test's thread on the semaphore until run has
// created the Core and knows its port.
class HttpServer::Thread : public QThread
{
public:
    explicit Thread(State *state) : state(state) {}

    quint16 Start()
    {
        start();
        ready.acquire();
        return port;
    }

protected:
    // Core lives in run's scope, so it and its connections are created and destroyed on this
    // thread; exec returns when the HttpServer destructor calls quit().
    void run() override
    {
        {
            Core core(state);
            port = core.Listen();
            ready.release();
            exec();
        }
        // Connections that closed themselves just before the end are still waiting to be deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    State *state;
    QSemaphore ready;
    quint16 port = 0;
};

// state is declared before thread, so it exists before the thread receives its raw pointer; the
// constructor returns only once the port is known.
HttpServer::HttpServer() : state(std::make_shared<State>()), thread(std::make_unique<Thread>(state.get()))
{
    port = thread->Start();
}

// quit ends the event loop and wait lets run destroy the Core, dropping every connection, before
// the members are destroyed.
HttpServer::~HttpServer()
{
    thread->quit();
    thread->wait();
}

QUrl HttpServer::Url(const QString &path) const
{
    // A slash is added only when missing, so "a?x=1" and "/a?x=1" give the same URL.
    const QString slash = path.startsWith('/') ? QString() : QStringLiteral("/");
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + slash + path);
}

void HttpServer::Handle(Handler handler)
{
    QMutexLocker lock(&state->mutex);
    state->handler = std::move(handler);
}

QList<Request> HttpServer::Requests() const
{
    QMutexLocker lock(&state->mutex);
    return state->log;
}

void HttpServer::Clear()
{
    QMutexLocker lock(&state->mutex);
    state->log.clear();
}

Response Response::FileFrom(const QByteArray &content, qint64 offset)
{
    // An offset equal to the size is allowed and gives an empty 200: for 10 bytes, offset 10 is
    // empty and 11 is 416.
    if (offset < 0 || offset > content.size())
        return Response(416);
    return Response(200, content.mid(int(offset)));
}

Response Response::FileFrom(const QByteArray &content, const Request &request, const QString &item)
{
    bool ok = false;
    // A missing item gives an empty value, which fails to convert, so an absent offset and a
    // non-numeric one both get 400.
    const qint64 offset = request.query.queryItemValue(item).toLongLong(&ok);
    return ok ? FileFrom(content, offset) : Response(400);
}

}
