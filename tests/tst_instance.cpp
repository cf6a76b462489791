#include "app/Instance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// One player per library: the real program started as separate processes on one profile.
class TstInstance : public QObject
{
    Q_OBJECT

    static constexpr const char Cid[] = "00112233445566778899aabb";
    std::unique_ptr<QTemporaryDir> home;
    QString homePath; // the HOME the players get: the temporary folder or a deep folder in it
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> players;

    QString DataDir() const { return QDir(homePath).filePath(QStringLiteral(".local/share/OsmiraPlayer")); }

    // A start of the program on the test's profile; `errors`: its messages are kept to be read
    // rather than shown.
    QProcess *Start(const QStringList &arguments = {}, bool errors = false)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment started = env;
        started.insert(QStringLiteral("HOME"), homePath);
        process->setProcessEnvironment(started);
        process->setProcessChannelMode(errors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(OSMIRA_PLAYER_EXE), arguments);
        players.push_back(std::move(process));
        return players.back().get();
    }

    // A library too deep for a socket name beside it.
    void Deep()
    {
        homePath = home->filePath(QString(60, QLatin1Char('h')) + QLatin1Char('/') + QString(60, QLatin1Char('o')));
        QDir().mkpath(homePath);
    }

    // Where the library's running instance listens (empty: nowhere known).
    QString Listening() const { return Instance::Listening(DataDir()); }

    // True once the library's instance answers on its socket and has its database.
    bool Ready(int ms = 60000)
    {
        return QTest::qWaitFor(
            [&] {
                QLocalSocket socket;
                socket.connectToServer(Listening());
                return socket.waitForConnected(200) && Courses() >= 0;
            },
            ms);
    }

    // Waits until a start's messages include `text`; all it said so far is left in `said`.
    static bool Says(QProcess *p, const QByteArray &text, QByteArray *said, int ms)
    {
        return QTest::qWaitFor(
            [&] {
                *said += p->readAllStandardError();
                return said->contains(text);
            },
            ms);
    }

    // How many times the test's course is in the library (-1: no library yet). A build made by
    // scripts/run also lays its sample course into a new library; that one is not counted.
    int Courses()
    {
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            db.setDatabaseName(QDir(DataDir()).filePath(QStringLiteral("dv5.db")));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT count(*) FROM courses WHERE cid = ?"));
                q.addBindValue(QByteArray::fromHex(Cid));
                if (q.exec() && q.next())
                    count = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return count;
    }

    // A course package folder whose name has spaces and Persian letters.
    QString Package(const QString &name = QString::fromUtf8("دوره من با فاصله"))
    {
        QDir dir(homePath);
        dir.mkpath(name);
        const QJsonObject package{
            {"lid", "0a1b2c"},
            {"cid", QString::fromLatin1(Cid)},
            {"token", "secret-token"},
            {"key", "0123456789abcdef0123456789ABCDEF"},
            {"dltoken", "page"},
            {"info", QJsonObject{{"name", QString::fromUtf8("دوره نمونه")}}},
            {"data", QJsonArray{QJsonObject{{"_id", "aaaaaaaaaaaaaaaaaaaaaaaa"}, {"type", "seg"}, {"stat", 1}}}},
            {"learner", QJsonObject{{"exams", QJsonArray()}}},
        };
        QFile file(dir.filePath(name + QStringLiteral("/course.json")));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QJsonDocument(package).toJson());
        return dir.filePath(name);
    }

    static bool Ends(QProcess *p, int ms) { return p->state() == QProcess::NotRunning || p->waitForFinished(ms); }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        homePath = home->path();
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        // File names with Persian letters need a UTF-8 locale, as every desktop session has.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    }

    void cleanup()
    {
        for (auto &p : players) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGCONT);
                p->terminate();
                if (!p->waitForFinished(10000))
                    p->kill();
                p->waitForFinished(5000);
            }
        }
        players.clear();
        home.reset();
    }

    void argument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QString here = QDir::currentPath();
        QTest::newRow("none") << QStringList{"OsmiraPlayer"} << QString();
        QTest::newRow("empty") << QStringList{"OsmiraPlayer", ""} << QString();
        QTest::newRow("absolute") << QStringList{"OsmiraPlayer", "/a b/c.osmira"} << "/a b/c.osmira";
        QTest::newRow("relative") << QStringList{"OsmiraPlayer", "c.osmira"} << here + "/c.osmira";
        QTest::newRow("file address")
            << QStringList{"OsmiraPlayer", "file:///tmp/%D8%AF%D9%88%D8%B1%D9%87%20x.osmira"}
            << QString::fromUtf8("/tmp/دوره x.osmira");
        QTest::newRow("only the first") << QStringList{"OsmiraPlayer", "/x", "/y"} << "/x";
    }

    void argument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(Instance::Argument(arguments), expected);
    }

    // A second start hands its package to the first and ends; the first adds it.
    void secondStartHandsOver()
    {
        QProcess *first = Start();
        QVERIFY(Ready());
        QCOMPARE(Courses(), 0);
        const QString package = Package();
        QProcess *second = Start({package});
        QVERIFY2(Ends(second, 30000), "the second start did not end");
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Courses(), 1, 20000);
        QCOMPARE(first->state(), QProcess::Running);
        // A start without a package only brings the window forward.
        QProcess *third = Start();
        QVERIFY(Ends(third, 30000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Bad requests are explained by the running window, which keeps running.
    void badPackageKeepsRunning_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << QString::fromUtf8("/nowhere/دوره نیست.osmira");
        QTest::newRow("not a package") << QStringLiteral(OSMIRA_PLAYER_EXE);
    }

    void badPackageKeepsRunning()
    {
        QFETCH(QString, path);
        QProcess *first = Start();
        QVERIFY(Ready());
        QProcess *second = Start({path});
        QVERIFY(Ends(second, 30000));
        QCOMPARE(second->exitCode(), 0);
        QTest::qWait(1000);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(Courses(), 0);
    }

    // Several starts at once, the first still on its way up: one stays, the others hand over.
    void simultaneousStarts()
    {
        const QString package = Package();
        QList<QProcess *> started;
        for (int i = 0; i < 3; ++i)
            started.append(Start(i == 2 ? QStringList{package} : QStringList{}));
        QVERIFY(Ready());
        QTRY_COMPARE_WITH_TIMEOUT(Courses(), 1, 30000);
        int running = 0;
        for (QProcess *p : started) {
            if (p->state() == QProcess::Running && !p->waitForFinished(3000)) {
                ++running;
            } else {
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
            }
        }
        QCOMPARE(running, 1);
    }

    // An instance killed outright leaves its socket file; the next start takes over.
    void killedInstanceTakenOver()
    {
        QProcess *first = Start();
        QVERIFY(Ready());
        const QString socket = Listening();
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        QVERIFY2(QFileInfo::exists(socket), "a killed instance should leave its socket file");

        QProcess *second = Start({Package()});
        QTRY_COMPARE_WITH_TIMEOUT(Courses(), 1, 30000);
        QCOMPARE(second->state(), QProcess::Running);
        QVERIFY(Ready());
        // It now serves later starts.
        QProcess *third = Start();
        QVERIFY(Ends(third, 30000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(second->state(), QProcess::Running);
    }

    // An instance that no longer answers is ended; the new start carries on in its place.
    void hungInstanceTakenOver()
    {
        QProcess *first = Start();
        QVERIFY(Ready());
        ::kill(pid_t(first->processId()), SIGSTOP);
        QProcess *second = Start({Package()});
        QVERIFY2(first->waitForFinished(40000), "the silent instance was not ended");
        QTRY_COMPARE_WITH_TIMEOUT(Courses(), 1, 30000);
        QCOMPARE(second->state(), QProcess::Running);
    }

    // The socket lives in a folder only this user can enter: the session's runtime folder when
    // it is a private one, else a folder of its own with a name nobody can guess; never the
    // shared temporary folder. The library here is too deep for a socket beside it.
    void socketInPrivateFolder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("private runtime folder") << "private";
        QTest::newRow("runtime folder others can enter") << "open";
        QTest::newRow("no runtime folder") << "none";
    }

    void socketInPrivateFolder()
    {
        QFETCH(QString, runtime);
        Deep();
        const QString runtimeDir = home->filePath(QStringLiteral("run"));
        if (runtime == "none") {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            QVERIFY(QDir().mkpath(runtimeDir));
            QVERIFY(::chmod(QFile::encodeName(runtimeDir).constData(), runtime == "private" ? 0700 : 0755) == 0);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        }
        QProcess *first = Start();
        QVERIFY(Ready());
        const QString socket = Listening();
        const QString folder = QFileInfo(socket).absolutePath();
        struct stat s = {};
        QVERIFY(::lstat(QFile::encodeName(folder).constData(), &s) == 0);
        QVERIFY2(S_ISDIR(s.st_mode), qPrintable(folder));
        QCOMPARE(s.st_uid, ::geteuid());
        QCOMPARE(int(s.st_mode & 077), 0);
        QVERIFY2(QDir(folder) != QDir(QDir::tempPath()), qPrintable(socket));
        if (runtime == "private")
            QCOMPARE(folder, runtimeDir);

        // Later starts find it there.
        QProcess *second = Start({Package()});
        QVERIFY(Ends(second, 30000));
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Courses(), 1, 20000);

        // What it made is gone with it.
        first->terminate();
        QVERIFY(Ends(first, 30000));
        QVERIFY(!QFileInfo::exists(socket));
        if (runtime != "private")
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    }

    // A library held by a process that cannot be reached, but is not shown to be a stuck
    // player, is left alone: the start tells the learner and ends, and the holder keeps
    // running. Either a player that could make no socket, or some other program holding the
    // lock.
    void unreachableHolderLeftAlone_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("the player, unable to listen") << "player";
        QTest::newRow("another program") << "other";
    }

    void unreachableHolderLeftAlone()
    {
        QFETCH(QString, holder);
        QProcess *first = nullptr;
        if (holder == "player") {
            // Every folder a socket could go in is too deep for its name.
            Deep();
            const QString deep = home->filePath(QString(120, QLatin1Char('t')));
            QVERIFY(QDir().mkpath(deep));
            QVERIFY(::chmod(QFile::encodeName(deep).constData(), 0700) == 0);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), deep);
            env.insert(QStringLiteral("TMPDIR"), deep);
            first = Start();
            QVERIFY(QTest::qWaitFor([&] { return Courses() >= 0; }, 60000));
        } else {
            QVERIFY(QDir().mkpath(DataDir()));
            players.push_back(std::make_unique<QProcess>());
            first = players.back().get();
            first->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // A POSIX record lock on the whole file, as the player takes it.
            first->start(QStringLiteral("python3"),
                         {"-c",
                          "import fcntl, sys, time\n"
                          "f = open(sys.argv[1], 'a')\n"
                          "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                          "print('locked', flush=True)\n"
                          "time.sleep(600)\n",
                          QDir(DataDir()).filePath(QStringLiteral("instance.lock"))});
            QVERIFY(QTest::qWaitFor([&] { return first->canReadLine(); }, 20000));
            QCOMPARE(first->readLine(), QByteArray("locked\n"));
        }
        QProcess *second = Start({Package()}, true);
        QByteArray said;
        QVERIFY2(Says(second, "cannot reach the instance", &said, 40000), said.constData());
        QTest::qWait(1000);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(Courses(), holder == "player" ? 0 : -1);
        // The second start shows the learner why until its message is closed, or it is asked to end.
        QCOMPARE(second->state(), QProcess::Running);
        second->terminate();
        QVERIFY(Ends(second, 30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // A holder that says it is ending (a restart after a reset: the new start comes while the
    // old one still saves) is waited for, longer than one that does not answer, and not ended.
    void endingHolderAwaited()
    {
        QVERIFY(QDir().mkpath(DataDir()));
        players.push_back(std::make_unique<QProcess>());
        QProcess *old = players.back().get();
        old->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        old->start(QStringLiteral("python3"), {"-c",
                                               "import fcntl, os, sys, time\n"
                                               "f = open(sys.argv[1], 'a')\n"
                                               "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                               "with open(sys.argv[2], 'w') as a:\n"
                                               "    a.write('%d ending\\n' % os.getpid())\n"
                                               "print('ending', flush=True)\n"
                                               "time.sleep(12)\n",
                                               QDir(DataDir()).filePath(QStringLiteral("instance.lock")),
                                               QDir(DataDir()).filePath(QStringLiteral("instance.address"))});
        QVERIFY(QTest::qWaitFor([&] { return old->canReadLine(); }, 20000));
        QElapsedTimer clock;
        clock.start();
        QProcess *next = Start({Package()});
        QVERIFY(old->waitForFinished(30000));
        QCOMPARE(old->exitStatus(), QProcess::NormalExit);
        QCOMPARE(old->exitCode(), 0);
        QVERIFY(clock.elapsed() > 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Courses(), 1, 30000);
        QCOMPARE(next->state(), QProcess::Running);
    }

    // Another user is neither heard nor told anything, at either end of the socket, even when
    // the folders' permissions let it through (as a mistake, or root, could). Acting as
    // another user needs root.
    void otherUserRefused_data()
    {
        QTest::addColumn<bool>("asking");
        QTest::newRow("another user asks the player") << true;
        QTest::newRow("another user holds the library and listens") << false;
    }

    void otherUserRefused()
    {
        QFETCH(bool, asking);
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        const auto chmod = [](const QString &path, mode_t mode) {
            return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
        };
        const auto nobody = [this](const QString &script, const QStringList &arguments) {
            players.push_back(std::make_unique<QProcess>());
            QProcess *p = players.back().get();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The system's interpreter: one in root's home is out of that user's reach.
            p->start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                                            "/usr/bin/python3", "-c", script} + arguments);
            return p;
        };
        QVERIFY(chmod(home->path(), 0711));
        const QString package = Package();
        if (asking) {
            const QString runtime = home->filePath(QStringLiteral("run"));
            QVERIFY(QDir().mkpath(runtime));
            QVERIFY(chmod(runtime, 0700));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            QProcess *first = Start();
            QVERIFY(Ready());
            const QString socket = Listening();
            QVERIFY(chmod(runtime, 0711) && chmod(socket, 0777));
            const QString ask = QStringLiteral(
                "import socket, struct, sys\n"
                "def text(t):\n"
                "    b = t.encode('utf-16-be')\n"
                "    return struct.pack('>I', len(b)) + b\n"
                "s = socket.socket(socket.AF_UNIX)\n"
                "s.connect(sys.argv[1])\n"
                "s.sendall(text('OsmiraPlayer/1') + text(sys.argv[2]))\n"
                "s.settimeout(5)\n"
                "try:\n"
                "    data = s.recv(16)\n"
                "except Exception:\n"
                "    data = b''\n"
                "print('answer', data.hex(), flush=True)\n");
            QProcess *stranger = nobody(ask, {socket, package});
            QVERIFY(Ends(stranger, 20000));
            QCOMPARE(stranger->readAllStandardOutput(), QByteArray("answer \n"));
            QTest::qWait(1000);
            QCOMPARE(Courses(), 0);
            QCOMPARE(first->state(), QProcess::Running);
            // The same request from this user is heard: the refusal was for the user alone.
            players.push_back(std::make_unique<QProcess>());
            QProcess *same = players.back().get();
            same->start(QStringLiteral("python3"), {"-c", ask, socket, package});
            QVERIFY(Ends(same, 20000));
            QCOMPARE(same->readAllStandardOutput(), QByteArray("answer 6f6b0a\n"));
            QTRY_COMPARE_WITH_TIMEOUT(Courses(), 1, 20000);
        } else {
            // The library's lock held, and its address written, for a socket of another user.
            for (QString dir = DataDir(); dir.startsWith(home->path()); dir = QFileInfo(dir).absolutePath())
                QVERIFY(QDir().mkpath(dir) && chmod(dir, 0711));
            const QString lock = QDir(DataDir()).filePath(QStringLiteral("instance.lock"));
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(chmod(lock, 0666));
            const QString open = home->filePath(QStringLiteral("open"));
            QVERIFY(QDir().mkpath(open) && chmod(open, 0777));
            const QString socket = QDir(open).filePath(QStringLiteral("socket"));
            QProcess *stranger = nobody(QStringLiteral("import fcntl, os, socket, sys\n"
                                                       "lock = open(sys.argv[1], 'a')\n"
                                                       "fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                                       "s = socket.socket(socket.AF_UNIX)\n"
                                                       "s.bind(sys.argv[2])\n"
                                                       "s.listen(5)\n"
                                                       "print(os.getpid(), flush=True)\n"
                                                       "while True:\n"
                                                       "    c, _ = s.accept()\n"
                                                       "    c.settimeout(2)\n"
                                                       "    try:\n"
                                                       "        data = c.recv(4096)\n"
                                                       "    except Exception:\n"
                                                       "        data = b''\n"
                                                       "    print('heard', len(data), flush=True)\n"),
                                        {lock, socket});
            QVERIFY(QTest::qWaitFor([&] { return stranger->canReadLine(); }, 20000));
            const QByteArray pid = stranger->readLine().trimmed();
            QFile address(QDir(DataDir()).filePath(QStringLiteral("instance.address")));
            QVERIFY(address.open(QIODevice::WriteOnly));
            address.write(pid + " listening " + QFile::encodeName(socket) + "\n");
            address.close();

            QProcess *second = Start({package}, true);
            QByteArray said;
            QVERIFY2(Says(second, "cannot reach the instance", &said, 40000), said.constData());
            QTest::qWait(500);
            const QByteArray heard = stranger->readAllStandardOutput();
            QVERIFY2(heard.isEmpty() || heard == "heard 0\n", heard.constData());
            QCOMPARE(stranger->state(), QProcess::Running);
            second->terminate();
            QVERIFY(Ends(second, 30000));
        }
    }

    // Asked to end by the system (the session ends, `kill`): it ends as when its window is
    // closed, and the next start takes the library at once.
    void terminatedEndsAsClosed()
    {
        QProcess *first = Start();
        QVERIFY(Ready());
        const QString socket = Listening();
        first->terminate();
        QVERIFY(Ends(first, 30000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
        Start();
        QVERIFY(Ready(20000));
    }
};

QTEST_GUILESS_MAIN(TstInstance)
#include "tst_instance.moc"
