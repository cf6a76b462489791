#include "app/Main.h"

#include "app/Instance.h"
#include "app/Termination.h"
#include "app/Win.h"
#include "platform/Memory.h"
#include "ui/Language.h"
#include "ui/WDialog.h"

#include <BuildConfig.h>
#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QFileOpenEvent>
#include <QIcon>
#include <QPointer>
#include <QStandardPaths>
#include <QTranslator>
#include <cstdlib>

QTranslator *Prepare()
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/skin/icon")));
    QFontDatabase::addApplicationFont(QStringLiteral(":/font/fn.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/font/fb.ttf"));
    // Persian until the window has read the learner's choice. The translator is owned by the
    // application, so a caller that keeps no pointer (the tests) leaks nothing.
    return Language::Set(Language::Persian);
}

void FollowDesktopScale()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales to the screen and draws pixmaps at its density.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
    // The desktop's text scale (Xft.dpi on X11, the display's scale on macOS, QT_SCALE_FACTOR)
    // becomes the device-pixel ratio, which scales the style sheets' pixel sizes too, in whole
    // factors: every line and picture stays on whole pixels (150 % is drawn at 200 %).
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

namespace {
// macOS hands a package opened in Finder to the running program as an event, not an argument.
class Opener : public QObject
{
public:
    Win *win = nullptr;
    QStringList early; // opened while the window was being built

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FileOpen)
            return QObject::eventFilter(watched, event);
        const QString file = static_cast<QFileOpenEvent *>(event)->file();
        if (win)
            win->AddCourse(file);
        else
            early.append(file);
        return true;
    }
};

// The library is held by a process this start cannot reach: say so (and which package was not
// handed over) until the learner closes the message. The start's exit code.
int Unreachable(QApplication *app, const QString &package)
{
    QTranslator *translator = Prepare();
    Termination ending;
    QPointer<WDialog> message = new WDialog(nullptr);
    QObject::connect(message, &QObject::destroyed, app, &QCoreApplication::quit);
    QObject::connect(&ending, &Termination::Requested, app, &QCoreApplication::quit);
    message->Button(QCoreApplication::translate("WDialog", "Close"))
        ->Message(Instance::Unreachable().toHtmlEscaped() +
                  (package.isEmpty() ? QString()
                                     : QStringLiteral("<br><span dir='ltr'>") + package.toHtmlEscaped() +
                                           QStringLiteral("</span>")));
    app->exec();
    delete message;
    delete translator;
    return 1;
}

// A later start asked for the window: bring it back from the task bar and to the front.
void Front(Win *win)
{
    if (win->isMinimized())
        win->showNormal();
    win->show();
    win->raise();
    win->activateWindow();
}
}

int Main(int argc, char *argv[], const char *sampleCourse)
{
    Platform::KeepFreedMemory();
    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    QCoreApplication::setApplicationName(QStringLiteral("OsmiraPlayer"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Build::Version));
    FollowDesktopScale();
    auto *app = new QApplication(argc, argv);
    // The one argument of its own: a course package the desktop asks to open.
    const QString package = Instance::Argument(QCoreApplication::arguments());
    // One instance per library, decided before the database is touched.
    auto *instance = new Instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const Instance::Outcome outcome = instance->Claim(package);
    if (outcome != Instance::Primary) {
        int code = 0;
        if (outcome == Instance::HandedOver)
            qInfo("OsmiraPlayer is already running on this library; the request went to it.");
        else
            code = Unreachable(app, package);
        delete instance;
        delete app;
        return code;
    }
    // Asked to end (the session ends, `kill`), the program ends as when its window is closed.
    auto *ending = new Termination;
    QTranslator *translator = Prepare();
    Opener opener;
    app->installEventFilter(&opener);
    Win::SampleCourse = QString::fromUtf8(sampleCourse);
    auto *win = new Win;
    ending->Closes(win);
    QObject::connect(instance, &Instance::Requested, win, [win](const QString &path) {
        Front(win);
        if (!path.isEmpty())
            win->AddCourse(path);
    });
    if (!package.isEmpty())
        win->AddCourse(package);
    opener.win = win;
    for (const QString &file : std::exchange(opener.early, {}))
        win->AddCourse(file);
    instance->Serve();
    const int code = app->exec();
    app->removeEventFilter(&opener);
    delete win;
    delete ending;
    delete instance;
    delete translator;
    delete app;
    return code;
}
