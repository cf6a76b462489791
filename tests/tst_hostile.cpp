// Hostile input from the course server: course documents and item lists whose picture names
// try to leave the course folder, whose numbers and types are out of range, deeply nested or
// huge; descriptions and pages with scripts, outside links and remote pictures; replies of
// the wrong shape or size. The real main window, database and course server on 127.0.0.1.
#include "app/Main.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "course/Links.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "course/WContent.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "overlays/MError.h"
#include "overlays/MText.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UrlSink.h"
#include "ui/LWrap.h"
#include "view/WMain.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {
const QByteArray Lid = QByteArray::fromHex("0a1b");
const QByteArray Cid = QByteArray::fromHex("ff00");
const QByteArray Sentinel = "sentinel: must stay as it is";

// Every file and folder under `root` with its content, except what lies in `except`.
QMap<QString, QByteArray> Tree(const QString &root, const QString &except)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(except + '/'))
            continue;
        QFile file(path);
        tree.insert(path, it.fileInfo().isDir() ? QByteArray("<dir>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?"));
    }
    return tree;
}

QJsonObject Media(const QString &id, const QJsonValue &img)
{
    return {{"_id", id}, {"type", "vid"}, {"stat", 1}, {"name", "m"}, {"size", QJsonArray{10, 0}},
            {"cdn", QJsonArray{1, 0}}, {"img", img}};
}
}

class TstHostile : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::Sandbox> box;
    std::unique_ptr<Test::HttpServer> server;
    std::unique_ptr<QTemporaryDir> root; // holds the course folder and the sentinel beside it
    QString folder;
    Win *win = nullptr;
    Test::FakeDecoder *decoder = nullptr;
    QMutex lock;
    Test::Response refresh; // --- protected by lock
    Test::Response update;  // --- protected by lock

    void Reply(const QByteArray &body, Test::Response *which = nullptr)
    {
        QMutexLocker hold(&lock);
        *(which ? which : &refresh) = Test::Response(200, body);
    }
    void Course(const QJsonObject &info, const QJsonArray &items)
    {
        Reply(QJsonDocument(QJsonObject{{"crs", QJsonObject{{"info", info}, {"data", items}}}}).toJson(QJsonDocument::Compact));
    }
    int Gets(const QString &prefix) const
    {
        int n = 0;
        for (const auto &r : server->Requests())
            n += r.method == "GET" && r.path.startsWith(prefix);
        return n;
    }
    // Opens the course and lets every picture request finish.
    bool Open()
    {
        win->Course(Lid, Cid);
        if (!QTest::qWaitFor([&] { return !decoder->opened.isEmpty() || win->Main()->error->isVisible(); }, 30000))
            return false;
        int seen = -1;
        while (seen != server->Requests().size()) { // quiet for half a second
            seen = server->Requests().size();
            QTest::qWait(500);
        }
        return true;
    }
    QList<WContent *> Items() const { return win->Side()->Contents()->Contents(); }

private slots:
    void initTestCase()
    {
        Test::PrepareProgram();
    }

    void init()
    {
        box = std::make_unique<Test::Sandbox>();
        root = std::make_unique<QTemporaryDir>();
        folder = root->filePath("course");
        QVERIFY(QDir().mkpath(folder));
        QFile sentinel(root->filePath("sentinel.txt"));
        QVERIFY(sentinel.open(QIODevice::WriteOnly));
        sentinel.write(Sentinel);
        sentinel.close();
        server = std::make_unique<Test::HttpServer>();
        Reply("{}");
        Reply("20-28", &update);
        server->Handle([this](const Test::Request &r) {
            QMutexLocker hold(&lock);
            if (r.method == "POST")
                return r.body.startsWith(char(11)) ? refresh : Test::Response(200);
            if (r.path == "/player/")
                return update;
            return Test::Response(200, "PWNED"); // every picture, whatever its name
        });
        CourseServer::SetApi(server->Url(QStringLiteral("/")).toString() + QStringLiteral("?p=%1&v=%2&u=%3"));
        decoder = new Test::FakeDecoder;
        win = new Win(decoder);
        QSqlQuery q;
        q.prepare("INSERT INTO courses (lid, cid, data, info, path, sync) VALUES (?, ?, '[]', '{\"name\":\"c\"}', ?, 1)");
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        q.addBindValue(folder);
        QVERIFY(q.exec());
        q.prepare("INSERT INTO course_extras (lid, cid, token, ckey, learner) VALUES (?, ?, 'T', "
                  "'0123456789abcdef0123456789abcdef', '{}')");
        q.addBindValue(Lid);
        q.addBindValue(Cid);
        QVERIFY(q.exec());
    }

    void cleanup()
    {
        delete win;
        win = nullptr;
        Test::EndProgram();
        server.reset();
        root.reset();
        box.reset();
        Test::NameApplication();
    }

    // Picture names that try to leave the course's "data" folder, in every place a course
    // names pictures; also media ids that are no hex. Nothing outside the folder is written
    // or deleted, and no folder is made inside it.
    void pictureNamesStayInside()
    {
        const QString outside = root->filePath("sentinel.txt");
        const QStringList names{"../sentinel.txt", "../../sentinel.txt", "..\\sentinel.txt", "..\\..\\sentinel.txt",
                                outside, "data/../../sentinel.txt", "a/../../../sentinel.txt", "./../sentinel.txt",
                                "%2e%2e/sentinel.txt", "%2e%2e%2f%2e%2e%2fsentinel.txt", "..%2f..%2fsentinel.txt",
                                "..%5c..%5csentinel.txt", "....//sentinel.txt", "..", ".", "/", "\\", "C:\\x.png",
                                "file:///" + outside, "~/x.png", "sub/x.png", QString(300, 'n') + ".png",
                                QStringLiteral("a\u0000/../../sentinel.txt"), QStringLiteral("\u202e..png"),
                                "../course2/x.png", "../" + QFileInfo(folder).fileName() + "/x.png"};
        QJsonArray items;
        QJsonArray nested;
        for (const QString &name : names) {
            items.append(Media("aaaaaaaaaaaaaaaaaaaaaaa1", name));
            nested.append(QJsonObject{{"img", name}, {"imgs", QJsonArray{name, 5, QJsonValue(), QJsonArray{name}}}});
        }
        items.append(QJsonObject{{"_id", "bbbbbbbbbbbbbbbbbbbbbbb1"}, {"type", "txt"}, {"stat", 1}, {"name", "t"},
                                 {"text", "<img src='/img/../../sentinel.txt'><img src='" + outside + "'>"},
                                 {"imgs", QJsonArray::fromStringList(names)}, {"items", nested}});
        items.append(Media("../../sentinel.txt", "x.png"));
        items.append(Media(outside, "x.png"));
        const QMap<QString, QByteArray> before = Tree(root->path(), QDir(folder).filePath("data"));

        Course({{"name", "c"}, {"img", "../sentinel.txt"}}, items);
        QVERIFY(Open());
        QVERIFY(win->Side()->isEnabled());
        QVERIFY(Items().size() >= names.size());
        for (WContent *item : Items()) {
            win->Start(item);
            if (auto *media = qobject_cast<WMedia *>(item))
                win->Remove(media);
        }
        win->Close(0, 0, QString());
        QTest::qWait(300);

        // Only the data folder (made by the opening) is new; everything else is as it was.
        QMap<QString, QByteArray> after = Tree(root->path(), QDir(folder).filePath("data"));
        QCOMPARE(after.take(QDir(folder).filePath("data")), QByteArray("<dir>"));
        QCOMPARE(after, before);
        QFile sentinel(outside);
        QVERIFY(sentinel.open(QIODevice::ReadOnly));
        QCOMPARE(sentinel.readAll(), Sentinel);
        // Inside it, only plain files (a name like "..%2fx" is just a file name here).
        QDirIterator data(QDir(folder).filePath("data"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        while (data.hasNext()) {
            data.next();
            QVERIFY2(data.fileInfo().isFile(), qPrintable(data.filePath()));
            QVERIFY2(!data.fileInfo().isSymLink(), qPrintable(data.fileName()));
        }
    }

    // Links inside the course folder: a fetched picture is written where the link really leads
    // only when that is still inside the course's "data" folder; otherwise nothing is written.
    void pictureLinksStayInside_data()
    {
        QTest::addColumn<QString>("link");    // made inside the course folder
        QTest::addColumn<QString>("target");  // what it points at; "@" stands for the folder beside the course
        QTest::addColumn<QString>("picture"); // the name the course document gives
        QTest::addColumn<QString>("written"); // inside the course folder; empty: nothing
        QTest::newRow("dangling link to a file outside") << "data/a.png" << "@/out.png" << "a.png" << "";
        QTest::newRow("relative dangling link out") << "data/a.png" << "../../out.png" << "a.png" << "";
        QTest::newRow("link to a folder outside") << "data/sub" << "@/" << "sub/b.png" << "";
        QTest::newRow("data folder itself outside") << "data" << "@/" << "c.png" << "";
        QTest::newRow("link loop") << "data/loop.png" << "loop.png" << "loop.png" << "";
        QTest::newRow("link within data is followed") << "data/alias" << "real" << "alias/d.png" << "data/real/d.png";
    }

    void pictureLinksStayInside()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, picture);
        QFETCH(QString, written);
        const QString beside = root->filePath("beside");
        QVERIFY(QDir().mkpath(beside));
        QVERIFY(QDir(folder).mkpath("data/real"));
        if (link == "data")
            QVERIFY(QDir(folder).rmdir("data/real") && QDir(folder).rmdir("data"));
        QVERIFY(QFile::link(QString(target).replace('@', beside), QDir(folder).filePath(link)));
        const QMap<QString, QByteArray> before = Tree(root->path(), QDir(folder).filePath("data"));

        Course({{"name", "c"}, {"img", picture}}, QJsonArray());
        QVERIFY(Open());
        QVERIFY(Gets("/img/") >= 1); // asked for, and refused only when it is to be written
        win->Close(0, 0, QString());

        QCOMPARE(Tree(root->path(), QDir(folder).filePath("data")), before);
        QVERIFY(QFileInfo(QDir(folder).filePath(link)).isSymLink());
        if (!written.isEmpty()) {
            QFile file(QDir(folder).filePath(written));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("PWNED"));
        }
    }

    // Numbers out of range or of the wrong type, elements that are no objects, deep nesting
    // and megabytes of text: the course opens, every item starts and the search runs.
    void oddValuesDoNotCrash()
    {
        const QString huge = QStringLiteral("سلام ").repeated(256 * 1024 / 5); // 256 KB of words; megabytes take Qt's layout minutes
        QJsonArray deep;
        for (int i = 0; i < 400; ++i) // two levels each; the JSON reader stops at 1024
            deep = QJsonArray{QJsonObject{{"items", deep}, {"img", "d.png"}}};
        const QJsonArray items{
            5, "text", QJsonValue(), QJsonArray{1, 2},
            QJsonObject{{"_id", 12}, {"type", "seg"}, {"stat", "1"}, {"name", 5}, {"desc", QJsonArray()}},
            QJsonObject{{"_id", "zz"}, {"type", "seg"}, {"stat", 1e300}, {"name", huge}, {"desc", "<b>" + huge + "</b>"}},
            QJsonObject{{"_id", "0123456789abcdef0123456789abcdef00"}, {"type", "vid"}, {"stat", -1},
                        {"name", "v"}, {"time", -1e20}, {"size", QJsonArray{-5, 1e300}},
                        {"cdn", QJsonArray{"x", -1}},
                        {"items", QJsonArray{QJsonObject{{"name", 5}, {"time", "NaN"}}, QJsonObject{{"time", 1e300}},
                                             "str", QJsonValue(), QJsonObject{{"time", -2147483649.0}}}}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa2"}, {"type", "aud"}, {"stat", 1}, {"name", huge},
                        {"time", "NaN"}, {"size", "big"}, {"cdn", QJsonArray{1e10}}, {"img", 5}, {"items", deep}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa3"}, {"type", "vid"}, {"stat", 1}, {"name", "sizes"},
                        {"time", 9e18}, {"size", QJsonArray{9.3e18, -1}}, {"cdn", QJsonArray{1023, 1 << 30}}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa4"}, {"type", "txt"}, {"stat", 1}, {"name", "t"},
                        {"time", 1e18}, {"text", 5}, {"imgs", "notarray"}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa5"}, {"type", "dls"}, {"stat", 1}, {"name", "big page"},
                        {"text", "<p>" + huge + "</p><script>alert(1)</script>"}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa6"}, {"type", "exm"}, {"stat", 1}, {"name", "e"},
                        {"exam", QJsonObject{{"time", -1}, {"mark", 1e9}, {"wait", -1e12}, {"preq", "yes"}, {"online", QJsonArray()}}},
                        {"items", QJsonArray{QJsonObject{{"opts", "x"}}, 7,
                                             QJsonObject{{"_id", 123}, {"desc", 5}, {"img", "../../sentinel.txt"},
                                                         {"opts", QJsonArray{1, 2, 3, 4, 5, 6, 7}}}}}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa7"}, {"type", "exm"}, {"stat", 1}, {"name", "e2"},
                        {"exam", "notobject"}, {"items", QJsonObject()}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa8"}, {"type", 5}, {"stat", 1}},
        };
        Course({{"name", huge}, {"desc", "<script>x()</script>" + huge}, {"img", 5}}, items);
        QVERIFY(Open());
        QVERIFY(win->Side()->isEnabled());
        QVERIFY(!Items().isEmpty());
        for (WContent *item : Items()) {
            win->Start(item);
            QTest::qWait(50);
            if (auto *media = qobject_cast<WMedia *>(item)) {
                QVERIFY(media->size[0] >= 0 && media->size[1] >= 0);
                win->Download(media, 0);
            }
        }
        win->Stop(false);
        win->Side()->Contents()->Search(QStringLiteral("س"));
        win->Side()->Contents()->Search(QString());
        win->Close(0, 0, QString());
        QTest::qWait(100);
        win->Side()->Home(); // the course list shows the stored document
    }

    // Descriptions and pages with scripts, outside links and remote pictures: nothing is
    // fetched, nothing runs, and only web addresses reach the system browser.
    void linksOnlyInSystemBrowser()
    {
        const QString remote = server->Url(QStringLiteral("/remote.png")).toString();
        const QString html = "<p>text<script>document.write('x')</script>"
                             "<a href='http://example.org/a'>web</a> <a href='file:///etc/passwd'>file</a> "
                             "<a href='/etc/passwd'>path</a> <a href='javascript:alert(1)'>js</a> "
                             "<a href='https://example.org/b'>tls</a> <img src='" + remote + "'></p>";
        const QJsonArray items{
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa1"}, {"type", "seg"}, {"stat", 1}, {"name", "s"}, {"desc", html}},
            QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaa2"}, {"type", "txt"}, {"stat", 1}, {"name", "t"},
                        {"desc", html}, {"text", html}},
        };
        Course({{"name", "c"}, {"desc", html}}, items);
        Test::UrlSink browser;
        const QStringList schemes{"http", "https", "file", "javascript"};
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &browser, "Open");
        QVERIFY(Open());
        win->Start(Items().value(0));
        QTest::qWait(300);

        // Every label with the links hands them to the browser rule, never opens them itself.
        QList<QLabel *> labels;
        for (QLabel *label : win->findChildren<QLabel *>())
            if (label->text().contains(QLatin1String("example.org")))
                labels << label;
        QVERIFY(labels.size() >= 2);
        for (QLabel *label : labels) {
            QVERIFY(!label->openExternalLinks());
            for (const QString &link : {"http://example.org/a", "file:///etc/passwd", "/etc/passwd", "javascript:alert(1)"})
                emit label->linkActivated(link);
        }

        // The text page: a click on each of its links.
        QTextBrowser *page = win->Main()->findChild<MText *>();
        QVERIFY(page && page->isVisible());
        const QString shown = page->toHtml();
        int clicked = 0;
        for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isAnchor())
                    continue;
                QTextCursor middle(page->document());
                middle.setPosition(fragment.position() + fragment.length() / 2);
                const QPoint at = page->cursorRect(middle).center();
                QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, at);
                ++clicked;
            }
        QCOMPARE(clicked, 5);
        QCOMPARE(page->toHtml(), shown); // never left for another document
        QVERIFY(page->source().isEmpty());

        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QSet<QString> opened;
        for (const QUrl &url : browser.opened)
            opened << url.toString();
        QVERIFY2(opened == (QSet<QString>{"http://example.org/a", "https://example.org/b"}),
                 qPrintable(QStringList(opened.values()).join(' ')));
        QCOMPARE(Gets("/remote"), 0);
        QVERIFY(!Links::Open(QUrl("file:///etc/passwd")));
        QVERIFY(!Links::Open(QUrl("javascript:alert(1)")));
        QVERIFY(!Links::Open(QUrl("http:relative")));
    }

    void descriptionPictures_data()
    {
        QTest::addColumn<QString>("html"); // OUT is the folder outside the course
        QTest::addColumn<bool>("kept");    // the markup reaches the label unchanged
        QTest::newRow("picture by path") << "<p>a<img src='OUT/red.png'>b</p>" << false;
        QTest::newRow("picture by file address") << "<p>a<img src='file://OUT/red.png'>b</p>" << false;
        QTest::newRow("picture by relative name") << "<p>a<img src='red.png'>b</p>" << false;
        QTest::newRow("picture by web address") << "<p>a<img src='http://127.0.0.1:1/red.png'>b</p>" << false;
        QTest::newRow("page background") << "<body background='OUT/red.png'><p>a b</p></body>" << false;
        QTest::newRow("table background")
            << "<table background='OUT/red.png' width='100%'><tr><td>a</td><td>b</td></tr></table>" << false;
        QTest::newRow("cell background")
            << "<table><tr><td background='OUT/red.png' width='80'>a</td></tr></table>" << false;
        QTest::newRow("background in a style")
            << "<p style=\"background-image: url('OUT/red.png')\">a</p><span style=\"background-image: url(OUT/red.png)\">b</span>"
            << false;
        QTest::newRow("linked style sheet") << "<link rel='stylesheet' type='text/css' href='OUT/style.css'><p>a</p>" << false;
        // Pictures that need no file stay, and markup without pictures is left alone.
        QTest::newRow("picture in the markup") << "<p>a<img src='RED'>b</p>" << true;
        QTest::newRow("plain markup") << "<div style='line-height: 1.1;'><b>a</b> <a href='https://x.org'>b</a></div>"
                                      << true;
    }

    // A description that names a file of the learner's never gets it read: Qt would read it
    // for a picture, a background or a style sheet, and by the name itself when that fails.
    void descriptionPictures()
    {
#ifndef Q_OS_LINUX
        QSKIP("watches file access with inotify");
#else
        QFETCH(QString, html);
        QFETCH(bool, kept);
        QTemporaryDir outside;
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        red.save(&png, "PNG");
        QVERIFY(red.save(outside.filePath("red.png")));
        QFile css(outside.filePath("style.css"));
        QVERIFY(css.open(QIODevice::WriteOnly) && css.write("p { background-image: url(red.png) }") > 0);
        css.close();
        html.replace("OUT", outside.path()).replace("RED", "data:image/png;base64," + png.data().toBase64());
        // A relative name is resolved from the working folder.
        const QString before = QDir::currentPath();
        QDir::setCurrent(outside.path());
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closing = qScopeGuard([&] { ::close(watch); });
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(outside.path()).constData(), IN_OPEN | IN_ACCESS) >= 0);

        LWrap label(html);
        label.resize(300, 200);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QImage shown = label.grab().toImage();
        label.heightForWidth(250); // the measuring copy lays the text out too

        char events[4096];
        QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1)); // nothing was opened
        QCOMPARE(label.text() == html, kept);
        QVERIFY(label.text().contains('a'));
        bool redSeen = false;
        for (int y = 0; y < shown.height() && !redSeen; ++y)
            for (int x = 0; x < shown.width() && !redSeen; ++x)
                redSeen = shown.pixel(x, y) == QColor(Qt::red).rgb();
        QCOMPARE(redSeen, html.contains("data:"));
#endif
    }

    // Replies of the wrong shape or many megabytes: the course opens from what is stored,
    // the stored document stays a readable one, the update check shows nothing.
    void oddReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("replaced"); // the reply's course takes the stored one's place
        const QByteArray mb(20 * 1048576, '\xff');
        QTest::newRow("20 MB of garbage") << mb << false;
        QTest::newRow("a 20 MB string") << "\"" + QByteArray(20 * 1048576, 'a') + "\"" << false;
        QTest::newRow("nested past the parser's limit")
            << QByteArray(5000, '[') + QByteArray(5000, ']') << false;
        QTest::newRow("crs of the wrong types") << QByteArray(R"({"crs":{"info":"x","data":{}},"sec":[],"lcn":5})") << false;
        QTest::newRow("items of the wrong types")
            << QByteArray(R"({"crs":{"info":{"name":7,"img":[]},"data":[1,"x",null,{"type":[]}]},"lcn":{"data":"x"}})") << true;
        QTest::newRow("a 5 MB name")
            << "{\"crs\":{\"info\":{\"name\":\"" + QByteArray(5 * 1048576, 'n') + "\"},\"data\":[]}}" << true;
    }
    void oddReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, replaced);
        Reply(body);
        Reply(body, &update);
        QVERIFY(Open());
        QVERIFY(win->Side()->isEnabled());
        QVERIFY(!win->Main()->error->isVisible());
        QSqlQuery row(QStringLiteral("SELECT info, data FROM courses"));
        QVERIFY(row.next());
        QVERIFY(QJsonDocument::fromJson(row.value(0).toByteArray()).isObject());
        QVERIFY(QJsonDocument::fromJson(row.value(1).toByteArray()).isArray());
        QCOMPARE(row.value(0).toString() != QStringLiteral("{\"name\":\"c\"}"), replaced);

        delete win; // the update check runs at start
        Test::EndProgram();
        decoder = new Test::FakeDecoder;
        win = new Win(decoder);
        QTRY_VERIFY(Gets("/player/") >= 2);
        QTest::qWait(300);
        QVERIFY(!win->Main()->error->isVisible());
    }
};

QTEST_MAIN(TstHostile)
#include "tst_hostile.moc"
