// osmira-bench-unpack: unpacks one course package file the way "Add Course" does (both
// readings, the temporary folder, the marker) and prints what it took, one "key value" per line.
//
//   osmira-bench-unpack PACKAGE
//
// The application-data folder is a fresh temporary one (the toolkit's test paths under a
// temporary HOME in TMPDIR), so the library the player uses is never touched. It is left in
// place, printed as "home", for the caller to remove: removing it is no part of the work timed.
#include "library/Library.h"
#include "library/PackageImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    home.setAutoRemove(false);
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OsmiraPlayer"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PACKAGE\n", argv[0]);
        return 2;
    }
    PackageImport import(QString::fromLocal8Bit(argv[1]), nullptr);
    int result = -1;
    QObject::connect(&import, &PackageImport::Unpacked, &app, [&](int problem) {
        result = problem;
        app.quit();
    });
    QElapsedTimer clock;
    clock.start();
    import.start();
    app.exec();
    import.wait();
    // Put in place as "Add Course" does (a rename), so the importer does not drop it at exit.
    QString backup;
    if (result == PackageImport::None && Library::Install(import.Folder(), import.Target(), import.Kept(), &backup))
        Library::Commit(backup);
    const qint64 ms = clock.elapsed();
    qint64 bytes = 0;
    if (result == PackageImport::None)
        for (const QFileInfo &file : QDir(import.Target()).entryInfoList(QDir::Files | QDir::Hidden))
            bytes += file.size();
    std::printf("result %d\nms %lld\nbytes %lld\nhome %s\n", result, ms, bytes, qPrintable(home.path()));
    if (result != PackageImport::None)
        std::printf("detail %s\n", qPrintable(import.Detail()));
    return result == PackageImport::None ? 0 : 1;
}
