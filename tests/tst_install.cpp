#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The Debian package as a learner gets it: made by CPack from this build, unpacked into a
// temporary root, its desktop files checked by the desktop's own validators, and the
// installed program started until its window is on the screen.
class TstInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    QString deb;
    QString root;
    const QString id = QStringLiteral("example.osmira.OsmiraPlayer");

    // Runs a command; its standard output, or a failure naming the command and its errors.
    static QByteArray Run(const QString &program, const QStringList &arguments, bool *ok,
                          const QString &dir = {}, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        if (!dir.isEmpty())
            p.setWorkingDirectory(dir);
        p.start(program, arguments);
        *ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QByteArray out = p.readAllStandardOutput();
        if (!*ok)
            qWarning().noquote() << program << arguments.join(' ') << "failed:" << out << p.readAllStandardError();
        return out;
    }

    QString Share(const QString &path) const { return root + QStringLiteral("/usr/share/") + path; }

    // The first bytes of an archive whose first entry is `name`.
    static QByteArray Zip(const QByteArray &name)
    {
        QByteArray zip("PK\x03\x04", 4);
        zip += QByteArray(22, '\0');
        zip += char(name.size());
        zip += QByteArray(3, '\0');
        return zip + name + "{}";
    }
    static QByteArray Tar(const QByteArray &name)
    {
        QByteArray tar(1024, '\0');
        tar.replace(0, name.size(), name);
        tar.replace(257, 6, QByteArray("ustar\0", 6));
        return tar;
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"cpack", "dpkg-deb", "desktop-file-validate", "appstreamcli", "update-mime-database"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/common.sh installs it)").arg(QLatin1String(tool))));
        bool ok = false;
        // Quicker to compress; the contents are what scripts/package puts in.
        Run(QStringLiteral("cpack"),
            {"-G", "DEB", "--config", OSMIRA_BUILD_DIR "/CPackConfig.cmake", "-B", work.filePath("deb"),
             "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"},
            &ok, work.path());
        QVERIFY(ok);
        const QStringList debs = QDir(work.filePath("deb")).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        deb = work.filePath("deb/" + debs.first());
        root = work.filePath("root");
        Run(QStringLiteral("dpkg-deb"), {"-x", deb, root}, &ok);
        QVERIFY(ok);
    }

    void fileList()
    {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(root.size()));
        files.sort();
        QStringList expected = {
            "/usr/bin/OsmiraPlayer",
            "/usr/share/applications/" + id + ".desktop",
            "/usr/share/metainfo/" + id + ".metainfo.xml",
            "/usr/share/mime/packages/" + id + ".xml",
            "/usr/share/icons/hicolor/scalable/apps/" + id + ".svg",
        };
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
            expected.append(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/").arg(size) + id + ".png");
        expected.sort();
        QCOMPARE(files, expected);
        QVERIFY(QFileInfo(root + "/usr/bin/OsmiraPlayer").isExecutable());
        // Each PNG is the size its folder names.
        for (int size : {16, 48, 256, 512}) {
            const QImage icon(Share(QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size) + id + ".png"));
            QCOMPARE(icon.size(), QSize(size, size));
        }
    }

    // The libraries come from the binary; the two run-time plugins are named.
    void dependencies()
    {
        bool ok = false;
        const QString depends = QString::fromUtf8(Run(QStringLiteral("dpkg-deb"), {"-f", deb, "Depends"}, &ok)).trimmed();
        QVERIFY(ok);
        for (const char *package : {"libqt5widgets5", "libqt5sql5", "libavcodec59", "libavformat59", "libqt5sql5-sqlite",
                                    "libqt5multimedia5-plugins", "libc6"})
            QVERIFY2(depends.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QLatin1String(package)))),
                     qPrintable(depends));
    }

    void validators()
    {
        bool ok = false;
        Run(QStringLiteral("desktop-file-validate"), {Share("applications/" + id + ".desktop")}, &ok);
        QVERIFY(ok);
        Run(QStringLiteral("appstreamcli"), {"validate", "--no-net", Share("metainfo/" + id + ".metainfo.xml")}, &ok);
        QVERIFY(ok);
    }

    // Course package files are known by their extension and, renamed, by their contents.
    void mimeType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QString course = QStringLiteral("application/x-osmira-course");
        QTest::newRow("by name") << QString::fromUtf8("دوره من.osmira") << QByteArray() << course;
        QTest::newRow("zip, course first") << "a.zip" << Zip("course.json") << course;
        QTest::newRow("zip, inside a folder") << "b.zip" << Zip("my course/course.json") << course;
        QTest::newRow("tar, course first") << "c.tar" << Tar("course.json") << course;
        QTest::newRow("another zip") << "d.zip" << Zip("readme.txtx") << "application/zip";
        QTest::newRow("another tar") << "e.tar" << Tar("readme.txt") << "application/x-tar";
    }

    void mimeType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // One database from the system's types and the package's, as update-mime-database
        // makes it on an installed system.
        static const bool made = [this] {
            const QString mime = work.filePath("share/mime");
            QDir().mkpath(mime + "/packages");
            for (const QString &dir : {QStringLiteral("/usr/share/mime/packages"), Share("mime/packages")})
                for (const QFileInfo &xml : QDir(dir).entryInfoList({"*.xml"}, QDir::Files))
                    QFile::copy(xml.filePath(), mime + "/packages/" + xml.fileName());
            bool ok = false;
            Run(QStringLiteral("update-mime-database"), {mime}, &ok);
            qputenv("XDG_DATA_DIRS", work.filePath("share").toUtf8());
            return ok;
        }();
        QVERIFY(made);
        QMimeDatabase db;
        if (bytes.isEmpty()) {
            QCOMPARE(db.mimeTypeForFile("/nowhere/" + name, QMimeDatabase::MatchExtension).name(), expected);
            return;
        }
        // Renamed, so that only the contents can tell.
        QFile file(work.filePath(name + ".renamed"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(db.mimeTypeForFile(file.fileName(), QMimeDatabase::MatchContent).name(), expected);
    }

    // The installed program opens its window: the screen changes where it paints.
    void installedProgramPaints()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QImage before = screen->grabWindow(0).toImage();
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        QProcess player;
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(root + QStringLiteral("/usr/bin/OsmiraPlayer"), QStringList());
        QVERIFY(player.waitForStarted());
        auto changed = [&] {
            const QImage now = screen->grabWindow(0).toImage();
            if (now.size() != before.size())
                return false;
            int differ = 0;
            for (int y = 0; y < now.height(); y += 8)
                for (int x = 0; x < now.width(); x += 8)
                    differ += now.pixel(x, y) != before.pixel(x, y);
            // The window is 900 × 600 on a 1280 × 800 screen; its player area may be as dark as
            // the screen was, but the side bar is not.
            return differ * 64 > now.width() * now.height() / 20;
        };
        const bool painted = QTest::qWaitFor(changed, 60000);
        player.terminate();
        if (!player.waitForFinished(10000))
            player.kill();
        QVERIFY2(painted, "the installed program's window did not appear");
    }
};

QTEST_MAIN(TstInstall)
#include "tst_install.moc"
