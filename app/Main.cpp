#include "app/Main.h"

#include "app/Win.h"
#include "platform/Memory.h"

#include <BuildConfig.h>
#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QIcon>
#include <QTranslator>
#include <cstdlib>

QTranslator *Prepare()
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/skin/icon")));
    QFontDatabase::addApplicationFont(QStringLiteral(":/font/fn.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/font/fb.ttf"));
    // Owned by the application, so a caller that keeps no pointer (the tests) leaks nothing.
    auto *translator = new QTranslator(QCoreApplication::instance());
    translator->load(QStringLiteral(":/qm/fa.qm"));
    QCoreApplication::installTranslator(translator);
    return translator;
}

int Main(int argc, char *argv[])
{
    Platform::KeepFreedMemory();
    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    QCoreApplication::setApplicationName(QStringLiteral("OsmiraPlayer"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Build::Version));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);

    auto *app = new QApplication(argc, argv);
    QTranslator *translator = Prepare();
    auto *win = new Win;
    const int code = app->exec();
    delete win;
    delete translator;
    delete app;
    return code;
}
