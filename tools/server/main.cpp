// osmira-server: one course package served as the course server and as every content host,
// on 127.0.0.1, for running the player against local data. See --help.
#include "tests/support/HttpServer.h"
#include "tools/server/Package.h"
#include "tools/server/Relay.h"
#include "tools/server/Site.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <limits>

namespace {

// Appends a newline and flushes at once, so a line never waits in a buffer.
void Print(FILE *stream, const QString &line)
{
    // Lines come from the server's thread and from this one; each goes out whole and at once.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

// Exits with 2, the same code showHelp uses for a wrong argument count.
[[noreturn]] void Fail(const QString &message)
{
    Print(stderr, QStringLiteral("osmira-server: ") + message);
    std::exit(2);
}

// Reads the option as an integer in an inclusive range and exits on anything else: "--status 1000"
// fails with "takes a number from 100 to 999", and so does "abc".
qint64 Number(const QCommandLineParser &parser, const QString &option, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (!ok || value < low || value > high)
        Fail(QStringLiteral("--%1 takes a number from %2 to %3").arg(option).arg(low).arg(high));
    return value;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("osmira-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves one course package (course.json, media files, data/) on 127.0.0.1 as the course\n"
        "server and as every content host dlN.<domain>, directly or as an HTTP proxy.\n"
        "Logs one line per request on stdout; the access token is never printed."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("package"), QStringLiteral("Folder holding course.json."));
    // Only port and update have defaults; every other option changes Faults only when given.
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one). Default 8080."),
         QStringLiteral("port"), QStringLiteral("8080")},
        {QStringLiteral("update"), QStringLiteral("Body of the update check \"player/\". Default 20-28."),
         QStringLiteral("min-latest"), QStringLiteral("20-28")},
        {QStringLiteral("wait"),
         QStringLiteral("Every exam check answers x-wait: <s>. Default: what is left of the exam's retake wait "
                        "since the last failed mark received."),
         QStringLiteral("s")},
        {QStringLiteral("slow"), QStringLiteral("Media bodies go out at about <bytes/s>."), QStringLiteral("bytes/s")},
        {QStringLiteral("status"),
         QStringLiteral("Media requests are answered with <code> (e.g. 302, 500, 580-584) and a short text body."),
         QStringLiteral("code")},
        {QStringLiteral("status-times"), QStringLiteral("Only the first <n> media requests get --status."),
         QStringLiteral("n")},
        {QStringLiteral("drop-after"), QStringLiteral("Media answers close the connection after <bytes> of body."),
         QStringLiteral("bytes")},
        {QStringLiteral("stamp"),
         QStringLiteral("Document stamp sent in \"sec\" (default: course.json's modification time in ms); a "
                        "refresh with an older stamp gets the course document."),
         QStringLiteral("n")},
    });
    // Handles --help and unknown options before anything else runs.
    parser.process(app);
    // Exactly one package folder must be named.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    Package package;
    // Load gives empty text on success and a description of the problem otherwise.
    const QString error = package.Load(parser.positionalArguments().first());
    if (!error.isEmpty())
        Fail(error);

    Faults faults;
    // Always set, since the option has a default.
    faults.update = parser.value(QStringLiteral("update")).toUtf8();
    if (parser.isSet(QStringLiteral("wait")))
        faults.wait = int(Number(parser, QStringLiteral("wait"), 0, std::numeric_limits<int>::max()));
    if (parser.isSet(QStringLiteral("slow")))
        faults.slow = Number(parser, QStringLiteral("slow"), 1, std::numeric_limits<int>::max());
    if (parser.isSet(QStringLiteral("status")))
        faults.status = int(Number(parser, QStringLiteral("status"), 100, 999));
    if (parser.isSet(QStringLiteral("status-times")))
        faults.statusTimes = int(Number(parser, QStringLiteral("status-times"), 0, std::numeric_limits<int>::max()));
    if (parser.isSet(QStringLiteral("drop-after")))
        faults.dropAfter = Number(parser, QStringLiteral("drop-after"), 0, std::numeric_limits<qint64>::max());
    if (parser.isSet(QStringLiteral("stamp")))
        faults.stamp = Number(parser, QStringLiteral("stamp"), 0, std::numeric_limits<qint64>::max());
    // Always parsed, since it has a default; 0 lets the relay pick a free port.
    const auto port = quint16(Number(parser, QStringLiteral("port"), 0, 65535));

    // A package whose sizes are wrong makes the player wait for bytes that never come.
    const QHash<QString, qint64> sizes = package.MediaSizes();
    // Size mismatches and missing files only warn; the server still starts.
    for (auto i = sizes.cbegin(); i != sizes.cend(); ++i) {
        const QFileInfo file(package.folder.filePath(i.key()));
        if (!file.isFile())
            Print(stderr, QStringLiteral("warning: %1 is missing").arg(i.key()));
        else if (file.size() != i.value())
            Print(stderr, QStringLiteral("warning: %1 has %2 bytes, the item list says %3")
                              .arg(i.key(), QString::number(file.size()), QString::number(i.value())));
    }

    Site site(package, faults, [](const QString &line) { Print(stdout, line); });
    Test::HttpServer server;
    // Each request first clears the requests the server has kept, then is answered by the site.
    server.Handle([&server, &site](const Test::Request &request) {
        server.Clear(); // the server keeps every request; this one runs for hours
        return site.Answer(request);
    });
    // The relay is made after the server so that it knows the server's own port to forward to.
    Relay relay(server.Port());
    if (!relay.Listen(port))
        Fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(relay.Error()));

    // Port() gives the port actually bound, also when 0 was asked for.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(relay.Port());
    Print(stdout, QStringLiteral("osmira-server: listening on http://%1/ for \"%2\" (document stamp %3)")
                      .arg(address, package.info.value(QStringLiteral("name")).toString(),
                           QString::number(site.DocumentStamp())));
    // The placeholders are passed in as literal "%1", "%2" and "%3", so the printed URL keeps
    // them: "...?p=%1&v=%2&u=%3".
    Print(stdout, QStringLiteral("  player build: -DOSMIRA_SERVER_URL='http://%1/?p=%2&v=%3&u=%4'")
                      .arg(address, QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3")));
    Print(stdout, QStringLiteral("  content hosts: run the player with http_proxy=http://%1 (any dlN.<domain>), or build "
                                 "it with -DOSMIRA_CONTENT_DOMAIN='.osmira@%1/'")
                      .arg(address));
    Print(stdout, QStringLiteral("  download path: <domain>%1").arg(package.DownloadPath()));
    // Requests are answered only once the event loop runs.
    return app.exec();
}
