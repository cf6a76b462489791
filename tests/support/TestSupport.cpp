#include "tests/support/TestSupport.h"

#include "app/Main.h"
#include "server/CourseServer.h"
#include "store/Configs.h"
#include "store/Schema.h"

#include <BuildConfig.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>

#include <unistd.h>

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

bool Library(const QString &path, const QString &connection)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    Store::Schema::Create(db);
    Store::Schema::Extras(false, db);
    const QStringList tables = db.tables();
    for (const char *table : {"courses", "downloads", "uploads", "metas", "configs", "course_extras"})
        if (!tables.contains(QLatin1String(table)))
            return false;
    return true;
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


namespace {
// Runs in a fresh mount namespace: a tmpfs holds the chroot, so everything made for it goes
// when the namespace ends and nothing has to be removed from outside (where a bound /usr would
// look like a folder of ours). Exit 77: the system refused a step of the set-up.
const char ChrootScript[] = R"sh(set -e
holder=$1; shift
mount -t tmpfs -o mode=0755 osmira-chroot "$holder" || exit 77
root=$holder/root
mkdir "$root" "$root/confined"
for d in usr bin sbin lib lib32 lib64 libx32 etc dev proc sys run; do
  if [ -L "/$d" ]; then ln -s "$(readlink "/$d")" "$root/$d"
  elif [ -d "/$d" ]; then mkdir "$root/$d"; mount --rbind "/$d" "$root/$d" || exit 77
  fi
done
while [ "$1" != "--" ]; do
  if [ -d "$1" ]; then mkdir -p "$root$1"; mount --rbind "$1" "$root$1" || exit 77; fi
  shift
done
shift
exec chroot "$root" /usr/bin/env TMPDIR=/confined HOME=/confined OSMIRA_CONFINED=1 "$@"
)sh";
}

ConfinedRun RunConfined(const QStringList &functions)
{
    ConfinedRun run;
    QTemporaryDir holder;
    if (!holder.isValid())
        return run;
    QStringList args;
    if (::geteuid() != 0)
        args << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    // Private: no mount made for the chroot may show outside the namespace.
    args << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
         << QStringLiteral("sh") << QStringLiteral("-c") << QString::fromLatin1(ChrootScript) << QStringLiteral("sh")
         << holder.path();
    // The program and its build folder, the sources (sanitizer suppressions), the X server's
    // socket and the key it asks for.
    const QString program = QCoreApplication::applicationFilePath();
    args << QFileInfo(QCoreApplication::applicationDirPath()).path() << QStringLiteral(OSMIRA_SOURCE_DIR)
         << QStringLiteral("/tmp/.X11-unix");
    if (qEnvironmentVariableIsSet("XAUTHORITY"))
        args << QFileInfo(qEnvironmentVariable("XAUTHORITY")).absolutePath();
    args << QStringLiteral("--") << program << functions;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), args);
    if (!child.waitForStarted(10000))
        return run;
    const bool finished = child.waitForFinished(600000);
    run.output = child.readAll();
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
        run.started = true;
        run.output += "\n(still running after 10 minutes)";
        return run;
    }
    // unshare itself says 1 when the system allows no namespace; the child's own tests say 0
    // or the number of failures (which exec leaves as the exit code).
    const bool normal = child.exitStatus() == QProcess::NormalExit;
    const bool refused = normal && (child.exitCode() == 77 || (child.exitCode() == 1 && run.output.startsWith("unshare:")));
    run.started = !refused;
    run.passed = normal && child.exitCode() == 0;
    return run;
}

bool Confined()
{
    return qEnvironmentVariableIsSet("OSMIRA_CONFINED");
}

}
