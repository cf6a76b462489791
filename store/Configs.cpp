/*
 * Loads every row of the configs table into the members once, when a Configs is built, and writes
 * each later change back as a key with a text value. Keys are matched by name: unknown keys are
 * skipped, and members with no row keep their defaults. Each setter sets the member first and then
 * calls Update, which reuses one prepared REPLACE statement. The string members are only read or
 * written under the strings mutex. Reset deletes the database files and then calls Restart.
 */
#include "store/Configs.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QVariant>

// Stays null until a Configs is assigned to it; every reader must run after that.
Configs *CONFS = nullptr;

std::function<void()> Configs::Restart = [] {
    // The new process runs the same executable with no arguments and is detached, so it outlives
    // this one once quit ends the event loop.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    QCoreApplication::quit();
};

namespace {
int ToInt(const QVariant &value)
{
    // Update stores every value as text, so reading through toString matches what was written:
    // "42" gives 42.
    return value.toString().toInt(); // text that is no number gives 0
}
}

Configs::Configs()
{
    // The member query is tied to the default connection when it is constructed, so that
    // connection must be open before a Configs is built.
    query.prepare(QStringLiteral("REPLACE INTO configs (key, val) VALUES (?, ?)"));

    // Column 0 is taken as the key and column 1 as the value, so the table's columns must be in
    // that order.
    QSqlQuery rows(QStringLiteral("SELECT * FROM configs"));
    while (rows.next()) {
        const QString key = rows.value(0).toString();
        const QVariant val = rows.value(1);
        if (key == QLatin1String("ppause")) {
            pause = ToInt(val) != 0;
        } else if (key == QLatin1String("pcont")) {
            cont = ToInt(val) != 0;
        } else if (key == QLatin1String("prate")) {
            rate = ToInt(val);
        } else if (key == QLatin1String("pratea")) {
            ratea = ToInt(val) != 0;
        } else if (key == QLatin1String("pgain")) {
            gain = ToInt(val);
        } else if (key == QLatin1String("pcache")) {
            // A stored 0 loads as 1 and 250 as 100; the Cache setter stores its value without
            // clamping.
            cache = qBound(1, ToInt(val), 100);
        } else if (key == QLatin1String("dlfrom")) {
            dlfrom = ToInt(val);
        } else if (key == QLatin1String("dltill")) {
            dltill = ToInt(val);
        } else if (key == QLatin1String("vlow")) {
            low = ToInt(val) != 0;
        } else if (key == QLatin1String("vhwd")) {
            hardware = ToInt(val) != 0;
        } else if (key == QLatin1String("vgpu")) {
            gpu = ToInt(val) != 0;
            // painter is always set to the opposite of gpu, here and in Gpu.
            painter = !gpu;
        } else if (key == QLatin1String("vapi")) {
            QMutexLocker lock(&strings);
            vapi = val.toString();
        } else if (key == QLatin1String("vquality")) {
            // A stored 0 loads as 1 and 9 as 3.
            quality = qBound(1, ToInt(val), 3);
        } else if (key == QLatin1String("adevice")) {
            QMutexLocker lock(&strings);
            adevice = val.toString();
        } else if (key == QLatin1String("arate")) {
            arate = ToInt(val);
        } else if (key == QLatin1String("asample")) {
            QMutexLocker lock(&strings);
            asample = val.toString();
        } else if (key == QLatin1String("amono")) {
            amono = ToInt(val);
        } else if (key == QLatin1String("npause")) {
            notePause = ToInt(val) != 0;
        } else if (key == QLatin1String("ncapt")) {
            noteCaptions = ToInt(val) != 0;
        } else if (key == QLatin1String("csize")) {
            // A stored 5 loads as 2 (large) and -1 as 0 (small).
            captionSize = qBound(0, ToInt(val), 2);
        } else if (key == QLatin1String("ilang")) {
            // A language this build does not know falls back to Persian.
            const int value = ToInt(val);
            lang = value == 1 ? 1 : 0;
        } else if (key == QLatin1String("ccharset")) {
            QMutexLocker lock(&strings);
            ccharset = val.toString();
        }
    }
}

QString Configs::VApi() const
{
    QMutexLocker lock(&strings);
    return vapi;
}

QString Configs::ADevice() const
{
    QMutexLocker lock(&strings);
    return adevice;
}

QString Configs::ASample() const
{
    QMutexLocker lock(&strings);
    return asample;
}

void Configs::Cont(bool value)
{
    cont = value;
    // A bool reaches the int overload of Update by promotion, so it is stored as "1" or "0", which
    // the constructor reads back through ToInt.
    Update(QStringLiteral("pcont"), value);
}

void Configs::NotePause(bool value)
{
    notePause = value;
    Update(QStringLiteral("npause"), value);
}

void Configs::NoteCaptions(bool value)
{
    noteCaptions = value;
    Update(QStringLiteral("ncapt"), value);
}

void Configs::Lang(int value)
{
    lang = value == 1 ? 1 : 0;
    // The normalized value is what gets stored: Lang(7) writes "0".
    Update(QStringLiteral("ilang"), lang.load());
}

void Configs::CaptionSize(int value)
{
    captionSize = qBound(0, value, 2);
    // The clamped value is what gets stored: CaptionSize(-3) writes "0".
    Update(QStringLiteral("csize"), captionSize.load());
}

QString Configs::CaptionCharset() const
{
    QMutexLocker lock(&strings);
    return ccharset;
}

void Configs::CaptionCharset(const QString &value)
{
    {
        QMutexLocker lock(&strings);
        ccharset = value;
    }
    // The lock is released before the database write, so threads reading the strings do not wait
    // on it.
    Update(QStringLiteral("ccharset"), value);
}

void Configs::Pause(bool value)
{
    pause = value;
    Update(QStringLiteral("ppause"), value);
}

void Configs::Rate(int value)
{
    rate = value;
    Update(QStringLiteral("prate"), value);
}

void Configs::RateAlert(bool value)
{
    ratea = value;
    Update(QStringLiteral("pratea"), value ? 1 : 0);
}

void Configs::Gain(int value)
{
    gain = value;
    Update(QStringLiteral("pgain"), value);
}

void Configs::DlFrom(int value)
{
    dlfrom = value;
    Update(QStringLiteral("dlfrom"), value);
}

void Configs::DlTill(int value)
{
    dltill = value;
    Update(QStringLiteral("dltill"), value);
}

void Configs::Cache(int value)
{
    cache = value;
    Update(QStringLiteral("pcache"), value);
}

void Configs::Low(bool value)
{
    low = value;
    Update(QStringLiteral("vlow"), value);
}

void Configs::Gpu(bool value)
{
    gpu = value;
    painter = !value;
    Update(QStringLiteral("vgpu"), value);
}

void Configs::Quality(int value)
{
    quality = value;
    Update(QStringLiteral("vquality"), value);
}

void Configs::ADevice(const QString &value)
{
    {
        QMutexLocker lock(&strings);
        adevice = value;
    }
    Update(QStringLiteral("adevice"), value);
}

void Configs::ASample(const QString &value)
{
    {
        QMutexLocker lock(&strings);
        asample = value;
    }
    Update(QStringLiteral("asample"), value);
}

void Configs::ARate(int value)
{
    arate = value;
    Update(QStringLiteral("arate"), value);
}

void Configs::AMono(int value)
{
    amono = value;
    Update(QStringLiteral("amono"), value);
}

void Configs::Update(const QString &key, const QString &value)
{
    // The shared query takes exactly two values per call, in the order of its placeholders: key,
    // then val.
    query.addBindValue(key);
    query.addBindValue(value);
    query.exec(); // a failed write keeps the in-memory value for this run
}

void Configs::Update(const QString &key, int value)
{
    // Numbers are stored as decimal text, so 42 becomes "42".
    Update(key, QString::number(value));
}

void Configs::Reset()
{
    {
        // The handle is fetched without opening a connection, and the block ends it before the
        // files are removed, so the database is not held open while they are deleted.
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
    }
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QFile::remove(QDir(dir).absoluteFilePath(QStringLiteral("dv5.db")));
    // The SQLite rollback journal goes too, so nothing from the old database is left beside a new
    // one.
    QFile::remove(QDir(dir).absoluteFilePath(QStringLiteral("dv5.db-journal")));
    // An empty Restart leaves the program running with its database removed.
    if (Restart)
        Restart();
}
