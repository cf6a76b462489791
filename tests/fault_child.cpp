// A separate process for tst_faults to kill with SIGKILL: it runs the program's own download
// and outbox code against the test's HTTP server and never ends by itself except where said.
//
//   fault_child progressive <proxy port> <folder> <hex id> <size> <download path>
//       plays the item with the real decoder; exits 0 once the file holds <size> bytes.
//   fault_child scheduled <proxy port>
//       runs the download list of the database in $HOME inside its window; exits 0 once the
//       list is empty.
//   fault_child outbox <endpoint template> <code> <payload hex>
//       starts the main window (which resends stored reports) and sends one new report.
//   fault_child play <folder>
//       plays, with the real decoder and sound device, each item named by a line
//       "<hex id> <size>" on its standard input, one at a time, and prints one line per item
//       once it ends: "pictures <n> span <ms> media <ms> written <bytes> silent <n> error <code>"
//       (span: wall time from the first picture to the last; media: the same in timestamps;
//       silent: the notes of no sound so far, in this process).
//   fault_child session <endpoint template> <lid hex> <cid hex>
//       opens the course in the main window and plays its first item: a stand-in engine
//       reports one second of the item every 200 ms and prints "at <second>" each time. Asked
//       to end (SIGTERM), it closes its window as the program does.
//
// It prints "ready" once its work is under way.
#include "app/Main.h"
#include "app/Termination.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/SCourse.h"
#include "course/WMedia.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "player/Decoder.h"
#include "player/Player.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

void Say(const char *what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

void Proxy(const QString &port)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port.toUShort()));
}

int Progressive(const QStringList &args)
{
    Proxy(args.value(0));
    const QDir folder(args.value(1));
    const QString hex = args.value(2);
    const qint64 size = args.value(3).toLongLong();
    CONFS = new Configs;
    Decoder decoder;
    decoder.Init();
    decoder.Open(folder, args.value(4));
    const QJsonObject json{{"_id", hex},          {"type", "vid"},
                           {"stat", 1},           {"name", "Lesson"},
                           {"time", 8000},        {"size", QJsonArray{double(size), 0}},
                           {"cdn", QJsonArray{1, 1}}};
    WMedia item(1, json, nullptr, nullptr, folder);
    decoder.Start(&item);
    Say("ready");
    const QString file = folder.filePath(hex + ".dorv");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileInfo(file).size() >= size)
            qApp->quit();
    });
    poll.start(50);
    qApp->exec();
    decoder.Stop(true);
    return 0;
}

int Scheduled(const QStringList &args)
{
    Proxy(args.value(0));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("dv5.db"));
    if (!db.open())
        return 2;
    SDownloads::Now = [] { return QDateTime(QDate::currentDate(), QTime(3, 0)); };
    auto pane = std::make_unique<SDownloads>();
    pane->Set(2, 6);
    Say("ready");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pane->Rows().isEmpty() && !pane->Worker()->Busy())
            qApp->quit();
    });
    poll.start(50);
    qApp->exec();
    pane.reset();
    return 0;
}

int Play(const QStringList &args)
{
    const QDir folder(args.value(0));
    CONFS = new Configs;
    Decoder decoder;
    decoder.Init();
    decoder.Open(folder, QStringLiteral(".osmira.example/6c6964/key/636964/"));
    std::unique_ptr<WMedia> item;
    int pictures = 0, silent = 0, error = 0;
    qint64 written = 0, firstAt = -1, lastAt = -1;
    double firstPts = 0, lastPts = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&decoder, &Decoder::Paint, qApp, [&](AVFrame *frame) {
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const double seconds = double(pts) * decoder.Presenter()->base;
        lastAt = clock.elapsed();
        lastPts = seconds;
        if (pictures++ == 0) {
            firstAt = lastAt;
            firstPts = seconds;
        }
        av_frame_free(&frame);
    });
    QObject::connect(&decoder, &Decoder::Silent, qApp, [&] { ++silent; });
    const auto report = [&] {
        std::printf("pictures %d span %lld media %lld written %lld silent %d error %d\n", pictures,
                    firstAt < 0 ? 0LL : (long long)(lastAt - firstAt), (long long)((lastPts - firstPts) * 1000),
                    (long long)written, silent, error);
        std::fflush(stdout);
    };
    QObject::connect(&decoder, &Decoder::Playing, qApp, [&](int second, bool) {
        if (second == -2) {
            written = decoder.Presenter()->written;
            decoder.Stop(false);
            report();
        }
    });
    QObject::connect(&decoder, &Decoder::Error, qApp, [&](int code, int, const QString &) {
        error = code;
        decoder.Stop(false);
        report();
    });
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier lines(0, QSocketNotifier::Read);
    QObject::connect(&lines, &QSocketNotifier::activated, [&] {
        const QStringList words = QString::fromLatin1(in.readLine()).split(' ', Qt::SkipEmptyParts);
        if (words.size() < 2) {
            qApp->quit();
            return;
        }
        pictures = 0;
        written = 0;
        error = 0;
        firstAt = lastAt = -1;
        const QJsonObject json{{"_id", words[0]},     {"type", "vid"},
                               {"stat", 1},           {"name", "Lesson"},
                               {"time", 3000},        {"size", QJsonArray{words[1].trimmed().toDouble(), 0}},
                               {"cdn", QJsonArray{1, 1}}};
        item = std::make_unique<WMedia>(1, json, nullptr, nullptr, folder);
        decoder.Start(item.get());
    });
    Say("ready");
    qApp->exec();
    decoder.Stop(true);
    return 0;
}

int Outbox(const QStringList &args)
{
    CourseServer::SetApi(args.value(0));
    Configs::Restart = [] {};
    auto *win = new Win(new Test::FakeDecoder);
    win->Upload(args.value(1).toInt(), QByteArray::fromHex(args.value(2).toLatin1()), false);
    Say("ready");
    return qApp->exec();
}

int Session(const QStringList &args)
{
    CourseServer::SetApi(args.value(0));
    Configs::Restart = [] {};
    auto *decoder = new Test::FakeDecoder;
    auto *win = new Win(decoder);
    (new Termination(win))->Closes(win);
    win->Course(QByteArray::fromHex(args.value(1).toLatin1()), QByteArray::fromHex(args.value(2).toLatin1()));
    QTimer poll;
    int second = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (second < 0) {
            if (decoder->opened.isEmpty() || win->Side()->Contents()->Contents().isEmpty())
                return;
            auto *media = qobject_cast<WMedia *>(win->Side()->Contents()->Contents().first());
            win->Start(media);
            emit decoder->Playing(-1, false);
            emit decoder->Started(media, 0, 0);
            Say("ready");
        }
        emit decoder->Playing(++second, false);
        std::printf("at %d\n", second);
        std::fflush(stdout);
    });
    poll.start(200);
    return qApp->exec();
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Test::NameApplication();
    QStandardPaths::setTestModeEnabled(true); // $HOME is the test's sandbox
    Prepare();
    qRegisterMetaType<WMedia *>();
    qRegisterMetaType<AVFrame *>();
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == "progressive")
        return Progressive(args.mid(1));
    if (mode == "scheduled")
        return Scheduled(args.mid(1));
    if (mode == "outbox")
        return Outbox(args.mid(1));
    if (mode == "play")
        return Play(args.mid(1));
    if (mode == "session")
        return Session(args.mid(1));
    return 64;
}
