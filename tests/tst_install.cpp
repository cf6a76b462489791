#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The Debian package as a learner gets it: made by CPack from this build, checked by lintian
// as Debian checks its own, unpacked into a temporary root, its desktop files checked by the
// desktop's own validators, and the installed program started until its window is on the
// screen.
class TstInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    QString deb;
    QString root;
    const QString id = QStringLiteral("org.osmiraplayer.OsmiraPlayer");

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

    // A checker's whole report, both channels; `ok` says whether it ran to its end.
    static QString Report(const QString &program, const QStringList &arguments, bool *ok)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        *ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit;
        return QString::fromUtf8(p.readAll());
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
        for (const char *tool : {"cpack", "dpkg-deb", "desktop-file-validate", "appstreamcli", "update-mime-database",
                                 "lintian", "hardening-check", "gzip"})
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
            "/usr/share/doc/osmiraplayer/copyright",
            "/usr/share/doc/osmiraplayer/changelog.gz",
            "/usr/share/man/man1/OsmiraPlayer.1.gz",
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

    // The Debian package that holds a file; empty when none does. Files under /lib are
    // registered under /usr/lib on merged systems, and the other way round on older ones.
    static QString Owner(const QString &path)
    {
        QStringList candidates{path, QFileInfo(path).canonicalFilePath()};
        if (path.startsWith(QLatin1String("/usr/")))
            candidates << path.mid(4);
        else
            candidates << QStringLiteral("/usr") + path;
        for (const QString &candidate : candidates) {
            QProcess p;
            p.start(QStringLiteral("dpkg-query"), {"-S", candidate});
            if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char(':'), 0, 0).trimmed();
        }
        return {};
    }

    // The libraries come from the binary; the run-time plugins are named. The expected names
    // are read from this system, since they change between Debian releases (libavcodec59 here,
    // libavcodec61 or libqt5widgets5t64 on the next) and with the toolkit.
    void dependencies()
    {
        bool ok = false;
        const QString depends = QString::fromUtf8(Run(QStringLiteral("dpkg-deb"), {"-f", deb, "Depends"}, &ok)).trimmed();
        QVERIFY(ok);
        QStringList packages;
        // The packages of the libraries the installed program loads.
        const QString linked = QString::fromUtf8(Run(QStringLiteral("ldd"), {root + "/usr/bin/OsmiraPlayer"}, &ok));
        QVERIFY(ok);
        const QString qt = QStringLiteral("libQt%1").arg(QT_VERSION_MAJOR);
        QStringList libraries{qt + "Widgets.so", qt + "Sql.so", "libavcodec.so", "libavformat.so", "libc.so"};
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // Qt 6's sound output is in its multimedia library.
        libraries << qt + "Multimedia.so";
#endif
        for (const QString &library : std::as_const(libraries)) {
            const QRegularExpressionMatch found =
                QRegularExpression(QStringLiteral("^\\s*%1\\S* => (\\S+)").arg(QRegularExpression::escape(library)),
                                   QRegularExpression::MultilineOption)
                    .match(linked);
            QVERIFY2(found.hasMatch(), qPrintable(QStringLiteral("%1 not linked:\n%2").arg(library, linked)));
            packages << Owner(found.captured(1));
        }
        // The plugins the toolkit loads at run time: the SQLite driver, the SVG icon engine and
        // image format (a package of their own from Debian 13 on) and, with Qt 5, the sound output.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
#else
        const QString plugins = QLibraryInfo::location(QLibraryInfo::PluginsPath);
#endif
        packages << Owner(plugins + "/sqldrivers/libqsqlite.so");
        packages << Owner(plugins + "/iconengines/libqsvgicon.so") << Owner(plugins + "/imageformats/libqsvg.so");
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        const QFileInfoList audio = QDir(plugins + "/audio").entryInfoList({"*.so"}, QDir::Files);
        QVERIFY(!audio.isEmpty());
        packages << Owner(audio.first().filePath());
#endif
        for (const QString &package : std::as_const(packages)) {
            QVERIFY2(!package.isEmpty(), qPrintable(packages.join(' ')));
            QVERIFY2(depends.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QRegularExpression::escape(package)))),
                     qPrintable(package + " not in: " + depends));
        }
        // HTTPS needs the system's certificate authorities, the help links xdg-open; a minimal
        // system has neither.
        const QString recommends = QString::fromUtf8(Run(QStringLiteral("dpkg-deb"), {"-f", deb, "Recommends"}, &ok)).trimmed();
        QVERIFY(ok);
        QCOMPARE(recommends, QStringLiteral("ca-certificates, xdg-utils"));
    }

    // Debian's own checker: no error and no warning (the information and pedantic levels are
    // printed for the record only).
    void lintian()
    {
        bool ok = false;
        const QString report = Report(QStringLiteral("lintian"),
                                      {"--fail-on", "none", "--display-info", "--pedantic", "--tag-display-limit", "0", deb}, &ok);
        QVERIFY2(ok, qPrintable(report));
        qInfo().noquote() << report.trimmed();
        const QStringList faults = report.split('\n').filter(QRegularExpression(QStringLiteral("^[EW]: ")));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The program is built with Debian's hardening: position independent, stack protector,
    // read-only relocations bound at start, fortified libc calls.
    void hardening()
    {
        if (!OSMIRA_HARDENED)
            QSKIP("a build for the sanitizers (or without dpkg-buildflags) is not hardened as Debian's");
        bool ok = false;
        const QString report = Report(QStringLiteral("hardening-check"), {"--verbose", root + "/usr/bin/OsmiraPlayer"}, &ok);
        QVERIFY2(ok, qPrintable(report));
        auto feature = [&](const QString &name) {
            const QRegularExpressionMatch m = QRegularExpression("^ " + QRegularExpression::escape(name) + ": (.*)$",
                                                                 QRegularExpression::MultilineOption).match(report);
            return m.hasMatch() ? m.captured(1) : QStringLiteral("(not reported)");
        };
        for (const char *name : {"Position Independent Executable", "Stack protected", "Read-only relocations", "Immediate binding"})
            QVERIFY2(feature(QLatin1String(name)).startsWith("yes"), qPrintable(report));
        // A fortified build calls the checking variant wherever the compiler knows a buffer's
        // size. Where it knows none, only the plain calls remain, and for memcpy, memset and
        // memmove that is the rule, not a sign (lintian leaves them out for this reason). The
        // signal watcher's read into a buffer of its own size is proved safe the same way; any
        // other plain call of a function that has a checking variant means no fortification.
        const QString fortify = feature(QStringLiteral("Fortify Source functions"));
        if (!fortify.startsWith("yes") && !fortify.startsWith("unknown")) {
            QVERIFY2(fortify.startsWith("no, only unprotected functions found"), qPrintable(report));
            const QRegularExpression plain(QStringLiteral("^\\s+unprotected: (\\S+)$"), QRegularExpression::MultilineOption);
            for (auto it = plain.globalMatch(report); it.hasNext();)
                QVERIFY2(QRegularExpression(QStringLiteral("^(w?mem(cpy|set|move)|read)$")).match(it.next().captured(1)).hasMatch(),
                         qPrintable(report));
        }
    }

    // The change log starts at the package's own version, so that a new version without its
    // entry is caught; the manual page is that version's too.
    void documents()
    {
        bool ok = false;
        const QString version = QString::fromUtf8(Run(QStringLiteral("dpkg-deb"), {"-f", deb, "Version"}, &ok)).trimmed();
        QVERIFY(ok);
        QCOMPARE(version, QStringLiteral(OSMIRA_VERSION));
        const QString changelog = QString::fromUtf8(Run(QStringLiteral("gzip"), {"-dc", Share("doc/osmiraplayer/changelog.gz")}, &ok));
        QVERIFY(ok);
        QCOMPARE(changelog.section('\n', 0, 0), QStringLiteral("osmiraplayer (%1) unstable; urgency=medium").arg(version));
        const QString manual = QString::fromUtf8(Run(QStringLiteral("gzip"), {"-dc", Share("man/man1/OsmiraPlayer.1.gz")}, &ok));
        QVERIFY(ok);
        QVERIFY2(manual.contains(QStringLiteral("\n.TH OSMIRAPLAYER 1 ")) && manual.contains("\"OsmiraPlayer " + version + '"'),
                 qPrintable(manual.left(300)));
    }

    // Every upstream licence kept beside a third-party resource in the source is in the
    // package's copyright file, word for word, under a paragraph for that resource's folder.
    void copyright()
    {
        QFile file(Share("doc/osmiraplayer/copyright"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString copyright = QString::fromUtf8(file.readAll());
        // The file's own layout aside (continuation lines, " ." for an empty line), only words.
        auto words = [](QString text) {
            text.replace(QRegularExpression(QStringLiteral("(^|\n) \\.(?=\n|$)")), QStringLiteral("\n"));
            return text.simplified();
        };
        const QString all = words(copyright);
        int licences = 0;
        for (const QString &top : {QStringLiteral("resources"), QStringLiteral("tools")}) {
            QDirIterator it(QStringLiteral(OSMIRA_SOURCE_DIR "/") + top, {"LICENSE*", "LICENCE*", "COPYING*", "OFL*"},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile licence(it.next());
                QVERIFY(licence.open(QIODevice::ReadOnly | QIODevice::Text));
                // Its copyright notices are said in the Copyright field.
                const QString text = QString::fromUtf8(licence.readAll())
                                         .remove(QRegularExpression(QStringLiteral("^Copyright [^\n]*\n"),
                                                                    QRegularExpression::MultilineOption));
                QVERIFY2(all.contains(words(text)), qPrintable(it.filePath()));
                const QString folder = QFileInfo(it.filePath()).dir().path().mid(int(strlen(OSMIRA_SOURCE_DIR)) + 1);
                QVERIFY2(copyright.contains("\nFiles: " + folder + "/*\n"), qPrintable(folder));
                ++licences;
            }
        }
        QVERIFY(licences >= 2); // the fonts' and the icons'
        QVERIFY(copyright.startsWith(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
        QVERIFY(copyright.contains(QStringLiteral("\nFiles: *\nCopyright: ")));
    }

    // Not a hint from either validator: two main categories or an id that is no reverse
    // domain name pass their exit status but are reported.
    void validators()
    {
        bool ok = false;
        QString report = Report(QStringLiteral("desktop-file-validate"), {Share("applications/" + id + ".desktop")}, &ok);
        QVERIFY2(ok && report.trimmed().isEmpty(), qPrintable(report));
        report = Report(QStringLiteral("appstreamcli"), {"validate", "--no-net", Share("metainfo/" + id + ".metainfo.xml")}, &ok);
        QVERIFY2(ok && report.contains(QStringLiteral("Validation was successful")), qPrintable(report));
        QVERIFY2(!report.contains(QRegularExpression(QStringLiteral("^[EWI]: "), QRegularExpression::MultilineOption)),
                 qPrintable(report));
    }

    // One application id names every file the desktop finds the program by.
    void applicationId()
    {
        QFile desktop(Share("applications/" + id + ".desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(desktop.readAll());
        QVERIFY(entry.contains("\nIcon=" + id + '\n'));
        QVERIFY(entry.contains(QStringLiteral("\nCategories=Education;\n")));
        QFile metainfo(Share("metainfo/" + id + ".metainfo.xml"));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        const QString component = QString::fromUtf8(metainfo.readAll());
        QVERIFY(component.contains("<id>" + id + "</id>"));
        QVERIFY(component.contains("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"));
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
