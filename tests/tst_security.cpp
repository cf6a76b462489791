/*
 * Checks three protections against a sandboxed database and local servers. A report to an HTTPS
 * server whose self-signed certificate nobody vouches for is held back in the uploads table. The
 * database file and its SQLite journal end up with mode 0600, whatever mode the file had before.
 * No captured log line carries a course's access token, in plain or hex form. Each test gets a
 * fresh Test::Sandbox in init, and cleanup ends the program before dropping it. Log text is
 * collected by a message handler installed once, which also passes every message on to the handler
 * it replaced.
 */
#include "app/Main.h"
#include "app/Win.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <sys/stat.h>

namespace {
// An HTTPS server with a self-signed certificate: a client that checks certificates must
// refuse it before any request is sent.
class TlsServer : public QTcpServer
{
public:
    // Set by the test before listen(); every accepted socket presents this certificate and key.
    QSslCertificate certificate;
    QSslKey key;
    // Counts each read that contained a blank line ending a header block; the test resets it after
    // its own trusted probe.
    std::atomic<int> requests{0};
    std::atomic<int> handshakes{0};

protected:
    // Wraps each accepted descriptor in a QSslSocket parented to the server and starts the server
    // side of the handshake. A client that rejects the certificate stops during the handshake, so
    // readyRead never fires and requests stays unchanged.
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            // Any single read holding a blank line counts as one request and gets an empty 200
            // reply.
            if (socket->readAll().contains("\r\n\r\n")) {
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            }
        });
        // The socket deletes itself once the peer disconnects; otherwise it lives until the server
        // object is destroyed.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }
};

// Every message text since the last clear(); tokenNeverLogged clears it right before the work it
// inspects.
QStringList messages;
QtMessageHandler previous = nullptr;
// Installed as the Qt message handler: records the text, then hands the message on to the earlier
// handler so the output still appears.
void Capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    messages.append(text);
    if (previous)
        previous(type, context, text);
}
}

class TstSecurity : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    QTemporaryDir keys;

    // Number of rows waiting in uploads on the default connection; it assumes the count query
    // yields its one row.
    static int Stored()
    {
        QSqlQuery q("SELECT count(*) FROM uploads");
        q.next();
        return q.value(0).toInt();
    }

private slots:
    void initTestCase()
    {
        Test::PrepareProgram();
        // Keeps the earlier handler so that Capture can chain to it.
        previous = qInstallMessageHandler(Capture);
    }

    void init() { box = std::make_unique<Test::Sandbox>(); }

    // The program ends before its sandbox is destroyed; NameApplication then runs again so the
    // next test starts from the same setup.
    void cleanup()
    {
        Test::EndProgram();
        box.reset();
        Test::NameApplication();
    }

    // Reports to a server whose certificate nobody vouches for are never sent, and stay.
    void selfSignedServerIsRefused()
    {
        const int made = QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-keyout", keys.filePath("key.pem"), "-out", keys.filePath("cert.pem")});
        if (made != 0)
            QSKIP("openssl cannot make a certificate here");
        TlsServer server;
        QFile cert(keys.filePath("cert.pem")), key(keys.filePath("key.pem"));
        QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        server.certificate = QSslCertificate(cert.readAll());
        // The key was written without a passphrase (-nodes), so it loads directly.
        server.key = QSslKey(key.readAll(), QSsl::Rsa);
        QVERIFY(!server.certificate.isNull() && !server.key.isNull());
        QVERIFY(server.listen(QHostAddress::LocalHost));

        // The same server is reachable when its certificate is trusted: the refusal below is
        // the certificate check, not a broken server.
        {
            // Trusting just this certificate as a CA shows that the server answers a proper client
            // with NoError.
            QNetworkAccessManager trusting;
            QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())));
            QSslConfiguration tls = request.sslConfiguration();
            tls.setCaCertificates({server.certificate});
            request.setSslConfiguration(tls);
            QNetworkReply *reply = trusting.get(request);
            QTRY_VERIFY(reply->isFinished());
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            delete reply;
        }
        // The trusted probe counted one request; the reset makes the check below see only what the
        // program sends.
        server.requests = 0;

        CourseServer::SetApi(QStringLiteral("https://127.0.0.1:%1/?p=%2&v=%3&u=%4")
                                 .arg(server.serverPort())
                                 .arg(QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3")));
        auto *win = new Win(new Test::FakeDecoder);
        // Two seconds give the upload time to meet the certificate; Stored() of 1 shows the
        // refused report is still queued.
        win->Upload(-1, QByteArray("span"), false);
        QTest::qWait(2000);
        QCOMPARE(server.requests.load(), 0);
        QCOMPARE(Stored(), 1);
        delete win;
    }

    void databaseOwnerOnly_data()
    {
        // Modes are octal: 0644 and 0666 leave the file open to others, 0600 is already private.
        QTest::addColumn<int>("before"); // mode of a file already there; 0: none
        QTest::newRow("new") << 0;
        QTest::newRow("left open to others") << 0644;
        QTest::newRow("writable by all") << 0666;
        QTest::newRow("already private") << 0600;
    }

    // The learner's library, and the journal SQLite writes beside it, are the owner's alone.
    void databaseOwnerOnly()
    {
        QFETCH(int, before);
        const QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QVERIFY(data.mkpath("."));
        const QString path = data.filePath("dv5.db");
        // An empty file with the row's mode is created before the window starts, so the check
        // covers tightening an existing file as well as creating a new one.
        if (before) {
            QFile::remove(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly)); // empty: SQLite lays a new database in it
            file.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
        }
        auto *win = new Win(new Test::FakeDecoder);
        // Returns only the permission bits, or -1 when stat fails, so a missing journal fails the
        // comparison instead of matching it.
        const auto mode = [](const QString &file) {
            struct stat info {};
            return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(path), 0600);
        // A write inside a transaction keeps its journal on disk until the end.
        QSqlQuery(QStringLiteral("BEGIN"));
        QVERIFY(QSqlQuery().exec(QStringLiteral("INSERT INTO configs (key, val) VALUES ('probe', 'x')")));
        QCOMPARE(mode(path + "-journal"), 0600);
        // A QSqlQuery built with text runs it at once, as the BEGIN above did; ROLLBACK discards
        // the probe row.
        QSqlQuery(QStringLiteral("ROLLBACK"));
        delete win;
    }

    // The access token is sent to the course server and nowhere else: no log line carries it.
    void tokenNeverLogged()
    {
        // Every request gets a 500, so both the refresh and the upload meet a failing server.
        Test::HttpServer server;
        server.Handle([](const Test::Request &) { return Test::Response(500, "no"); });
        CourseServer::SetApi(server.Url(QStringLiteral("/")).toString() + QStringLiteral("?p=%1&v=%2&u=%3"));
        auto *win = new Win(new Test::FakeDecoder);
        const QByteArray token = "tok-9f2c7e-secret";
        QTemporaryDir folder;
        QSqlQuery q;
        // lid and cid are the single bytes 01 and 02, the same values passed to Course below.
        q.prepare("INSERT INTO courses (lid, cid, data, info, path) VALUES (x'01', x'02', '[]', '{}', ?)");
        q.addBindValue(folder.path());
        QVERIFY(q.exec());
        q.prepare("INSERT INTO course_extras (lid, cid, token) VALUES (x'01', x'02', ?)");
        q.addBindValue(token);
        QVERIFY(q.exec());
        messages.clear();
        win->Course(QByteArray::fromHex("01"), QByteArray::fromHex("02"));
        // True once the server has seen a POST whose body starts with byte 11 and carries the
        // token. The log is checked only after the token has really been sent.
        const auto refreshed = [&] {
            for (const auto &r : server.Requests())
                if (r.method == "POST" && r.body.startsWith(char(11)))
                    return r.body.contains(token);
            return false;
        };
        QTRY_VERIFY(refreshed());
        win->Upload(-1, QByteArray("span"), false);
        QTest::qWait(300);
        for (const QString &line : messages) {
            // Both the raw token and its hex form are searched; QVERIFY2 prints the offending
            // line.
            QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(token.toHex())), qPrintable(line));
        }
        delete win;
    }
};

QTEST_MAIN(TstSecurity)
#include "tst_security.moc"
