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

    // The zip a packager writes: course.json first.
    static QByteArray ZipWithCourseFirst()
    {
        QByteArray zip("PK\x03\x04", 4);
        zip += QByteArray(22, '\0');
        zip += char(11);
        zip += QByteArray(3, '\0');
        zip += "course.json{}";
        return zip;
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
    void mimeType()
    {
        bool ok = false;
        const QString mimeDir = Share("mime");
        Run(QStringLiteral("update-mime-database"), {mimeDir}, &ok);
        QVERIFY(ok);
        // The toolkit reads the database of the first folder that has one.
        qputenv("XDG_DATA_DIRS", Share(QString()).toUtf8() + ":/usr/share");
        QMimeDatabase db;
        QCOMPARE(db.mimeTypeForFile(QStringLiteral("/nowhere/دوره.osmira"), QMimeDatabase::MatchExtension).name(),
                 QStringLiteral("application/x-osmira-course"));

        QFile file(work.filePath("renamed.zip"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ZipWithCourseFirst());
        file.close();
        QCOMPARE(db.mimeTypeForFile(file.fileName(), QMimeDatabase::MatchContent).name(),
                 QStringLiteral("application/x-osmira-course"));
        // Another zip stays a zip.
        QFile other(work.filePath("other.zip"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QByteArray zip = ZipWithCourseFirst();
        zip.replace("course.json", "readme.txtx");
        other.write(zip);
        other.close();
        QCOMPARE(db.mimeTypeForFile(other.fileName(), QMimeDatabase::MatchContent).name(), QStringLiteral("application/zip"));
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
        player.start(root + QStringLiteral("/usr/bin/OsmiraPlayer"), {});
        QVERIFY(player.waitForStarted());
        auto changed = [&] {
            const QImage now = screen->grabWindow(0).toImage();
            if (now.size() != before.size())
                return false;
            int differ = 0;
            for (int y = 0; y < now.height(); y += 8)
                for (int x = 0; x < now.width(); x += 8)
                    differ += now.pixel(x, y) != before.pixel(x, y);
            // The window is 900 × 600: about half of the samples on a 1280 × 800 screen.
            return differ * 64 > now.width() * now.height() / 4;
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
