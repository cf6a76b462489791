// osmira-bench-ui: how long the interface takes to show a large library, a large course and
// the first window. Run it under an X server (xvfb-run); it prints "key value" lines, each the
// median of several runs in milliseconds:
//   courses<N>_ms    the course list of N stored courses, from the rebuild to its first paint
//   contents<N>_ms   a course of N items, from opening it in the side bar to its first paint
//   startup_ms       from starting the program to the first paint of its window
//   startup_idle_ms  from starting the program to its event loop waiting, the window built
//   caption_search<N>_ms      one contents search over the captions of a course of N cues
//                             (100 hours, 60,000 cues), median over every query of every run;
//                             _p95_ms its 95th percentile, _first_ms the first search after the
//                             captions changed, which lays their text out again
// The *_cpu_ms lines give the interface thread's processor time for the same spans, which a
// busy machine disturbs less than the wall clock. Per-run figures go to standard error.
//
//   osmira-bench-ui [--courses N] [--items N] [--runs N] [--only courses|contents|startup|captions]

#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/Progress.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "course/WMedia.h"
#include "player/Decoder.h"
#include "tests/support/CaptionCorpus.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

qint64 MonotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 ThreadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Report(const QString &key, const std::vector<double> &runs)
{
    QString each;
    for (double v : runs)
        each += QString::number(v, 'f', 1) + QLatin1Char(' ');
    std::fprintf(stderr, "%s runs: %s\n", qPrintable(key), qPrintable(each.trimmed()));
    std::printf("%s %.1f\n", qPrintable(key), Median(runs));
    std::fflush(stdout);
}

// ---------------------------------------------------------------- start-up, child side

// Set in the child process before Main runs; the hook below does nothing otherwise.
bool startupChild = false;
qint64 firstPaint = 0;

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!firstPaint && event->type() == QEvent::Paint && qobject_cast<Win *>(watched))
            firstPaint = MonotonicNs();
        return false;
    }
};

void StartupHook()
{
    if (!startupChild)
        return;
    qApp->installEventFilter(new FirstPaint);
    // The loop blocks only once start-up is over and nothing is left to do: the window is built
    // and painted. processEvents() inside the constructor never waits, so it cannot end this.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
        if (!firstPaint)
            return;
        std::printf("paint %lld\nidle %lld\n", firstPaint, MonotonicNs());
        std::fflush(stdout);
        _exit(0); // the measurement is taken; a shut-down would only add noise to the next run
    });
}
Q_COREAPP_STARTUP_FUNCTION(StartupHook)

// ---------------------------------------------------------------- start-up, parent side

// Starts this executable as the program (through Main, the real start-up) with a fresh data
// location, and reads back when its window was first painted.
bool StartupRun(const QString &self, double *paint, double *idle)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the data folder moves: HOME and the configuration folder stay, as the sound
    // server's client finds its way through them.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 start = MonotonicNs();
    child.start(self, {QStringLiteral("--startup-child")});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    qint64 painted = 0, idled = 0;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("paint "))
            painted = line.mid(6).toLongLong();
        else if (line.startsWith("idle "))
            idled = line.mid(5).toLongLong();
    }
    if (!painted || !idled)
        return false;
    *paint = (painted - start) / 1e6;
    *idle = (idled - start) / 1e6;
    return true;
}

// ---------------------------------------------------------------- library and course data

// Start-up without a playback thread: the list and the pane never reach the engine.
class IdleDecoder : public Decoder
{
public:
    void Init() override {}
    void Open(const QDir &, const QString &) override {}
    void Start(WMedia *) override {}
    bool Play(int) override { return false; }
    void Jump(int, JDIR) override {}
    void Rate(double) override {}
    void Gain(double) override {}
    void Resize(const QSize &) override {}
    void Stop(bool) override {}
};

std::mt19937 rng(28);

QString HexId()
{
    QByteArray bytes(12, 0);
    for (char &c : bytes)
        c = char(rng() & 0xFF);
    return QString::fromLatin1(bytes.toHex());
}

const QStringList Words{
    QStringLiteral("آموزش"), QStringLiteral("مقدماتی"), QStringLiteral("پیشرفته"), QStringLiteral("برنامه‌نویسی"),
    QStringLiteral("طراحی"), QStringLiteral("پایتون"), QStringLiteral("شبکه"), QStringLiteral("داده"),
    QStringLiteral("Qt"), QStringLiteral("Widgets"), QStringLiteral("فصل"), QStringLiteral("تمرین"),
    QStringLiteral("مبانی"), QStringLiteral("کاربردی"), QStringLiteral("جلسه"), QStringLiteral("پروژه")};

QString Phrase(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << Words[int(rng() % unsigned(Words.size()))];
    return out.join(QLatin1Char(' '));
}

QString Html(int words)
{
    return QStringLiteral("<p>") + Phrase(words / 2) + QStringLiteral(" <b>") + Phrase(2) + QStringLiteral("</b> ") +
           Phrase(words - words / 2 - 2) + QStringLiteral("</p>");
}

// An item list as the course server sends it: segments of lessons, pages and exams, some
// with descriptions, media with chapter marks, exams with questions.
QJsonArray Items(int count)
{
    const int perSegment = 100;
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        if (i % perSegment == 0)
            items.append(QJsonObject{{"_id", HexId()}, {"type", "seg"}, {"stat", 1},
                                     {"name", QStringLiteral("فصل %1: ").arg(i / perSegment + 1) + Phrase(3)},
                                     {"desc", Html(12)}});
        static const char *const kinds[] = {"vid", "vid", "aud", "txt", "vid", "dls", "vid", "exm"};
        const QString type = QLatin1String(kinds[i % 8]);
        QJsonObject item{{"_id", HexId()}, {"type", type}, {"stat", 1},
                         {"name", Phrase(3 + int(rng() % 6))},
                         {"desc", i % 3 ? QString() : Html(20)}};
        if (type == QLatin1String("vid") || type == QLatin1String("aud")) {
            item["time"] = int(60000 + rng() % 3600000);
            item["size"] = QJsonArray{int(10000000 + rng() % 90000000), type == QLatin1String("vid") ? 5000000 : 0};
            item["cdn"] = QJsonArray{5, type == QLatin1String("vid") ? 3 : 0};
            item["img"] = QStringLiteral("p%1.jpg").arg(i);
            QJsonArray sections;
            for (int s = 0; s < 5; ++s)
                sections.append(QJsonObject{{"name", Phrase(2)}, {"time", s * 120}});
            item["items"] = sections;
        } else if (type == QLatin1String("exm")) {
            QJsonArray questions;
            for (int q = 0; q < 10; ++q)
                questions.append(QJsonObject{{"_id", HexId()}, {"desc", Html(10)},
                                             {"opts", QJsonArray{Phrase(2), Phrase(2), Phrase(2), Phrase(2)}}});
            item["exam"] = QJsonObject{{"time", 20}, {"mark", 70}, {"wait", 30}, {"preq", i % 16 == 7 ? 1 : 0},
                                       {"online", 0}};
            item["items"] = questions;
        } else {
            item["time"] = int(1 + rng() % 30);
            item["text"] = Html(80) + QStringLiteral("<img src='/img/a%1.png'>").arg(i);
            item["imgs"] = QJsonArray{QStringLiteral("a%1.png").arg(i)};
        }
        items.append(item);
    }
    return items;
}

QByteArray Compact(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Compact);
}

// Stores `count` courses the way the program does when it adds a package: the course row and
// its extras, a storage folder with a few media files and pictures.
bool FillLibrary(int count, const QString &storageRoot)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery course, extras;
    course.prepare(QStringLiteral(
        "REPLACE INTO courses (lid, cid, data, info, path, sync, last) VALUES (?, ?, ?, ?, ?, 0, ?)"));
    extras.prepare(QStringLiteral("REPLACE INTO course_extras (lid, cid, token, stamp, ckey, learner, dltoken) "
                                  "VALUES (?, ?, ?, NULL, ?, ?, ?)"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QByteArray lid = QByteArray::fromHex(HexId().toLatin1());
        const QString cidHex = HexId();
        const QByteArray cid = QByteArray::fromHex(cidHex.toLatin1());
        const QString folder = QDir(storageRoot).filePath(cidHex);
        QDir().mkpath(folder + QStringLiteral("/data"));
        for (int f = 0; f < 4; ++f) {
            QFile file(QDir(folder).filePath(HexId() + QStringLiteral(".dorv")));
            if (file.open(QIODevice::WriteOnly))
                file.resize(qint64(f + 1) << 22); // sparse: sizes without the disk
        }
        QFile picture(folder + QStringLiteral("/data/cover.jpg"));
        if (picture.open(QIODevice::WriteOnly))
            picture.write(QByteArray(2048, 'x'));
        const QJsonObject info{{"_id", cidHex},
                               {"name", QStringLiteral("دوره‌ی ") + Phrase(2 + i % 5) + QStringLiteral(" %1").arg(i)},
                               {"desc", Html(25 + i % 20)},
                               {"img", QStringLiteral("cover.jpg")}};
        course.addBindValue(lid);
        course.addBindValue(cid);
        course.addBindValue(Compact(QJsonDocument(Items(40))));
        course.addBindValue(QString::fromUtf8(Compact(QJsonDocument(info))));
        course.addBindValue(folder);
        course.addBindValue(now - qint64(i) * 60000);
        extras.addBindValue(lid);
        extras.addBindValue(cid);
        extras.addBindValue(QByteArray::fromHex(HexId().toLatin1()));
        extras.addBindValue(HexId());
        extras.addBindValue(QString::fromUtf8(Compact(QJsonDocument(QJsonObject{{"exams", QJsonArray{}}}))));
        extras.addBindValue(QStringLiteral("dl%1").arg(i));
        if (!course.exec() || !extras.exec()) {
            std::fprintf(stderr, "storing a course failed: %s %s\n", qPrintable(course.lastError().text()),
                         qPrintable(extras.lastError().text()));
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

// ---------------------------------------------------------------- timing a pane

// Notes the first paint of anything inside a pane's scroll area.
class PaintProbe : public QObject
{
public:
    explicit PaintProbe(QScrollArea *area) : area(area) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget *inside = area->widget();
            auto *widget = static_cast<QWidget *>(watched);
            if (inside && (widget == inside || inside->isAncestorOf(widget)))
                painted = true;
        }
        return false;
    }
    QScrollArea *area;
    bool painted = false;
};

// Runs `build` and lets the event loop work until the pane's new contents have been painted;
// returns wall and processor milliseconds, or negative when nothing was painted.
std::pair<double, double> Timed(QScrollArea *area, const std::function<void()> &build)
{
    // What the previous run left for deletion goes before the clock starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    PaintProbe probe(area);
    qApp->installEventFilter(&probe);
    const qint64 wall = MonotonicNs(), cpu = ThreadCpuNs();
    build();
    QElapsedTimer limit;
    limit.start();
    while (!probe.painted && limit.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 wallEnd = MonotonicNs(), cpuEnd = ThreadCpuNs();
    qApp->removeEventFilter(&probe);
    if (!probe.painted)
        return {-1, -1};
    return {(wallEnd - wall) / 1e6, (cpuEnd - cpu) / 1e6};
}

int Number(const QStringList &args, const QString &option, int fallback)
{
    const int at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) {
        startupChild = true;
        char *rest[] = {argv[0], nullptr};
        return Main(1, rest);
    }

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int courses = Number(args, QStringLiteral("--courses"), 500);
    const int itemCount = Number(args, QStringLiteral("--items"), 2000);
    const int runs = std::max(1, Number(args, QStringLiteral("--runs"), 5));
    // Progress marks on every row unless asked not to: the learner's usual library.
    const bool progress = !args.contains(QStringLiteral("--no-progress"));
    const int onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();
    const auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };

    // The benchmark's own library: the data folder points into a temporary folder before
    // anything asks for the standard locations.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    qputenv("XDG_DATA_HOME", sandbox.filePath(QStringLiteral("data")).toUtf8());

    // As main does it: name, attributes, fonts and translation before the window.
    QCoreApplication::setApplicationName(QStringLiteral("OsmiraPlayer"));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();

    if (wanted("startup")) {
        std::vector<double> paint, idle;
        for (int i = 0; i < runs; ++i) {
            double p = 0, d = 0;
            if (!StartupRun(self, &p, &d)) {
                std::fprintf(stderr, "start-up run %d failed\n", i + 1);
                return 1;
            }
            paint.push_back(p);
            idle.push_back(d);
        }
        Report(QStringLiteral("startup_ms"), paint);
        Report(QStringLiteral("startup_idle_ms"), idle);
    }
    if (wanted("captions")) {
        // The index as the contents search uses it, filled with generated captions, and the
        // queries of the caption test: frequent and rare words, phrases, a number, nothing.
        std::vector<double> each, first;
        int cues = 0;
        for (int run = 0; run < runs; ++run) {
            CaptionIndex index;
            cues = Test::Corpus(&index);
            bool fresh = true;
            for (const QString &query : Test::CorpusQueries()) {
                int total = 0;
                const qint64 at = MonotonicNs();
                index.Find(query, SCourse::HitLimit, &total);
                (fresh ? first : each).push_back((MonotonicNs() - at) / 1e6);
                fresh = false;
            }
        }
        std::vector<double> sorted = each;
        std::sort(sorted.begin(), sorted.end());
        Report(QStringLiteral("caption_search%1_ms").arg(cues), each);
        std::printf("caption_search%d_p95_ms %.1f\n", cues, sorted.empty() ? 0.0 : sorted[size_t(sorted.size() * 0.95)]);
        Report(QStringLiteral("caption_search%1_first_ms").arg(cues), first);
    }
    if (!wanted("courses") && !wanted("contents"))
        return 0;

    QTranslator *translator = Prepare();
    auto *win = new Win(new IdleDecoder);
    win->resize(900, 800); // room for a screenful of rows
    QCoreApplication::processEvents();
    WSide *side = win->Side();

    if (wanted("courses")) {
        if (!FillLibrary(courses, sandbox.filePath(QStringLiteral("storage"))))
            return 1;
        if (progress) {
            QSqlDatabase::database().transaction();
            QSqlQuery all(QStringLiteral("SELECT lid, cid FROM courses"));
            while (all.next())
                Progress::Summary(all.value(0).toByteArray(), all.value(1).toByteArray(), 13, 40);
            QSqlDatabase::database().commit();
        }
        // First paint, and the moment the rows past the first screenful have all been built.
        std::vector<double> wall, cpu, complete;
        const auto listed = [side] { return side->Courses()->content->findChildren<WCourse *>().size(); };
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer all;
            all.start();
            const auto [w, c] = Timed(side->Courses()->scroll, [side] { side->Home(); });
            if (w < 0) {
                std::fprintf(stderr, "the course list was never painted\n");
                return 1;
            }
            while (listed() < courses && all.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            complete.push_back(all.nsecsElapsed() / 1e6);
            wall.push_back(w);
            cpu.push_back(c);
        }
        if (listed() != courses) {
            std::fprintf(stderr, "%d courses listed instead of %d\n", int(listed()), courses);
            return 1;
        }
        Report(QStringLiteral("courses%1_ms").arg(courses), wall);
        Report(QStringLiteral("courses%1_cpu_ms").arg(courses), cpu);
        Report(QStringLiteral("courses%1_complete_ms").arg(courses), complete);
    }

    if (wanted("contents")) {
        const QJsonArray items = Items(itemCount);
        QJsonArray passed;
        for (const QJsonValue &item : items)
            if (item.toObject().value(QLatin1String("type")).toString() == QLatin1String("exm") && passed.size() < 10)
                passed.append(item.toObject().value(QLatin1String("_id")));
        const QJsonObject learner{{"exams", passed}};
        const QJsonObject document{{"_id", HexId()}, {"name", QStringLiteral("دوره‌ی بزرگ ") + Phrase(4)},
                                   {"desc", Html(30)}, {"img", "cover.jpg"}};
        const QDir storage(sandbox.filePath(QStringLiteral("course")));
        QDir().mkpath(storage.filePath(QStringLiteral("data")));
        if (progress) {
            // Two of every three lessons begun, every other page read.
            QSqlDatabase::database().transaction();
            int n = 0;
            for (const QJsonValue &value : items) {
                const QJsonObject item = value.toObject();
                const QString type = item.value(QLatin1String("type")).toString();
                const QByteArray id = QByteArray::fromHex(item.value(QLatin1String("_id")).toString().toLatin1());
                const int seconds = item.value(QLatin1String("time")).toInt() / 1000;
                if ((type == QLatin1String("vid") || type == QLatin1String("aud")) && n++ % 3)
                    Progress::Add(id, seconds, {{0, Progress::Units(seconds) * (n % 10) / 10}});
                else if (type == QLatin1String("txt") && n++ % 2)
                    Progress::Read(id);
            }
            QSqlDatabase::database().commit();
        }
        std::vector<double> wall, cpu;
        for (int i = 0; i < runs; ++i) {
            const auto [w, c] = Timed(side->Contents()->scroll, [&] { side->Course(storage, document, items, learner); });
            if (w < 0) {
                std::fprintf(stderr, "the course contents were never painted\n");
                return 1;
            }
            wall.push_back(w);
            cpu.push_back(c);
        }
        Report(QStringLiteral("contents%1_ms").arg(itemCount), wall);
        Report(QStringLiteral("contents%1_cpu_ms").arg(itemCount), cpu);

        // What the interface thread pays for the periodic save of a playing lesson (its
        // position, coverage and unreported spans), every 5 s of the item: a position
        // report that triggers one, in that big course with progress on its rows.
        WMedia *lesson = nullptr;
        for (WContent *item : side->Contents()->Contents())
            if ((lesson = qobject_cast<WMedia *>(item)))
                break;
        if (lesson) {
            win->Start(lesson);
            win->Started(lesson, 0, 0);
            win->Playing(0, false);
            std::vector<double> keep;
            for (int second = Progress::Unit; keep.size() < 30 && second < lesson->duration; second += Progress::Unit) {
                const qint64 at = MonotonicNs();
                win->Playing(second, false);
                keep.push_back((MonotonicNs() - at) / 1e6);
                QCoreApplication::processEvents();
            }
            Report(QStringLiteral("keep_ms"), keep);
            std::printf("keep_max_ms %.1f\n", *std::max_element(keep.begin(), keep.end()));
            win->Stop(false);
        }
    }

    delete win;
    delete translator;
    return 0;
}
