#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace Test {

// One request as the server parsed it.
struct Request
{
    QByteArray method;
    QByteArray target;  // the request target exactly as sent
    bool absolute = false; // the target was an absolute address, as a client sends it to a proxy
    QString host;       // lower case, without port: from an absolute target, else from "Host"
    QString path;       // percent-decoded; "/" when an absolute target has none
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // lower-case names; repeated headers joined with ", "
    QByteArray body;
    int connection = 0; // 1 for the first connection the server accepted, 2 for the next, ...
};

// What the server answers. A default one is "200 OK" with an empty body.
struct Response
{
    Response(int status = 200, const QByteArray &body = {}) : status(status), body(body) {}

    int status;
    QByteArray reason; // empty: the usual phrase for the status
    QMap<QByteArray, QByteArray> headers; // sent as given; Content-Length is always the server's
    QByteArray body;

    // Misbehaviours, for the failure paths of clients:
    qint64 closeAfter = -1;  // >= 0: send the headers and only this many body bytes, then close
    qint64 stallAfter = -1;  // >= 0: send the headers and only this many body bytes, then keep
                             // the connection open without another byte (a body that never ends)
    int chunkBytes = 0;      // > 0: send the body in pieces of this size ...
    int chunkDelayMs = 0;    // ... each one after this pause (the headers go at once)
    bool hang = false;       // take the request and never answer (the connection stays open)
    std::optional<QByteArray> raw; // set: send exactly these bytes instead, then close (empty: just close)

    // 200 with `content` from byte `offset` to its end (empty at the end); 416 outside the file.
    static Response FileFrom(const QByteArray &content, qint64 offset);
    // The same with the offset read from the query item `item`; 400 when it is not a number.
    static Response FileFrom(const QByteArray &content, const Request &request,
                             const QString &item = QStringLiteral("bytes"));
};

// A real HTTP/1.1 server on 127.0.0.1 with a free port, running on a thread of its own, so
// it answers while the test's thread blocks. It takes origin-form targets ("/path?query")
// and absolute ones, so it also serves as an HTTP proxy for any "http://" address:
//     QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, "127.0.0.1", server.Port()});
// Connections are kept alive; requests on one connection are answered in order. Request
// bodies need a Content-Length (chunked request bodies are answered with 400).
class HttpServer
{
public:
    using Handler = std::function<Response(const Request &)>;

    HttpServer();  // listening when it returns
    ~HttpServer(); // drops every connection, hanging or not, and ends the thread
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    quint16 Port() const { return port; }
    // http://127.0.0.1:port followed by `path`, which may carry a query.
    QUrl Url(const QString &path) const;

    // The handler runs on the server's thread, one request at a time; what it shares with the
    // test needs its own locking. Without a handler every request gets 404.
    void Handle(Handler handler);
    // Every complete request received so far, in order of arrival (also those still unanswered).
    QList<Request> Requests() const;
    void Clear();

    struct State;

private:
    class Thread;
    std::shared_ptr<State> state;
    std::unique_ptr<Thread> thread;
    quint16 port = 0;
};

}
