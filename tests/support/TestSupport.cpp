#include "tests/support/TestSupport.h"

#include "app/Configs.h"
#include "app/CourseServer.h"
#include "app/Main.h"

#include <BuildConfig.h>
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QStandardPaths>

namespace Test {

Sandbox::Sandbox()
{
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QStandardPaths::setTestModeEnabled(true);
}

QString Sandbox::DataDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Sandbox::Path(const QString &name) const
{
    return QDir(DataDir()).absoluteFilePath(name);
}

void EndProgram()
{
    delete CONFS;
    CONFS = nullptr;
    QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

void NameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("OsmiraPlayer"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Build::Version));
    // Nothing in a test reaches out to the build's real server: an unused local port refuses at once.
    CourseServer::SetApi(QStringLiteral("http://127.0.0.1:9/?p=%1&v=%2&u=%3"));
}

bool FakeDecoder::Play(int state)
{
    plays.append(state);
    playingNow = state == -1 ? !playingNow : state == 1;
    return playingNow;
}

void PrepareProgram()
{
    NameApplication();
    Prepare();
    Configs::Restart = [] {};
}

}
