/*
 * Reads a course folder's course.json into a Package, checks the ids, key, token and the shapes of
 * info and data, and returns an error text, empty on success. Load must run before DownloadPath or
 * MediaSizes, which only read the fields it fills. A failed Load can still have changed folder,
 * key and token, since those are set before the checks.
 */
#include "tools/server/Package.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// The pattern takes only whole pairs of lower-case hex digits, so empty or odd-length text fails;
// a non-negative digits also fixes the length, e.g. 24 digits for 12 bytes.
bool Hex(const QString &text, int digits = -1)
{
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-f]{2})+$"));
    return hex.match(text).hasMatch() && (digits < 0 || text.size() == digits);
}

}

QString Package::Load(const QString &path)
{
    folder = QDir(path);
    QFile file(folder.filePath(QStringLiteral("course.json")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        return QStringLiteral("%1 is no JSON object: %2").arg(file.fileName(), error.errorString());
    const QJsonObject root = document.object();

    const QString lidHex = root.value(QLatin1String("lid")).toString();
    const QString cidHex = root.value(QLatin1String("cid")).toString();
    key = root.value(QLatin1String("key")).toString();
    token = root.value(QLatin1String("token")).toString().toUtf8();
    if (!Hex(lidHex))
        return QStringLiteral("\"lid\" must be lower-case hex");
    if (!Hex(cidHex, 24))
        return QStringLiteral("\"cid\" must be 24 lower-case hex digits");
    if (!Hex(key, 32))
        return QStringLiteral("\"key\" must be 32 lower-case hex digits");
    if (token.isEmpty())
        return QStringLiteral("\"token\" is missing");
    if (!root.value(QLatin1String("info")).isObject() || !root.value(QLatin1String("data")).isArray())
        return QStringLiteral("\"info\" must be an object and \"data\" an array");
    // Decoding comes after every check has passed, so fromHex only ever sees valid digit pairs.
    lid = QByteArray::fromHex(lidHex.toLatin1());
    cid = QByteArray::fromHex(cidHex.toLatin1());
    info = root.value(QLatin1String("info")).toObject();
    data = root.value(QLatin1String("data")).toArray();
    learner = root.value(QLatin1String("learner")).toObject();
    modified = QFileInfo(file).lastModified().toMSecsSinceEpoch();

    // The exam index is rebuilt on each Load. A missing mark or wait reads as 0, and a second item
    // with the same _id replaces the first.
    exams.clear();
    for (const QJsonValue &value : data) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("exm"))
            continue;
        const QJsonObject settings = item.value(QLatin1String("exam")).toObject();
        Exam exam;
        exam.questions = item.value(QLatin1String("items")).toArray().size();
        exam.mark = settings.value(QLatin1String("mark")).toInt();
        exam.wait = settings.value(QLatin1String("wait")).toInt();
        exams.insert(item.value(QLatin1String("_id")).toString().toLatin1(), exam);
    }
    return {};
}

QString Package::DownloadPath() const
{
    // Re-encoding gives lower-case hex, the same form the checks required, e.g. lid/key/cid/ with
    // a trailing slash.
    return QString::fromLatin1(lid.toHex()) + QLatin1Char('/') + key + QLatin1Char('/')
        + QString::fromLatin1(cid.toHex()) + QLatin1Char('/');
}

QHash<QString, qint64> Package::MediaSizes() const
{
    QHash<QString, qint64> sizes;
    for (const QJsonValue &value : data) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if (type != QLatin1String("vid") && type != QLatin1String("aud"))
            continue;
        const QString id = item.value(QLatin1String("_id")).toString();
        const QJsonArray size = item.value(QLatin1String("size")).toArray();
        // The first size entry is for the main file. The second, if positive, is for the "L" file.
        // Absent entries read as 0.
        sizes.insert(id + QStringLiteral(".dorv"), qint64(size.at(0).toDouble()));
        if (size.at(1).toDouble() > 0)
            sizes.insert(id + QStringLiteral("L.dorv"), qint64(size.at(1).toDouble()));
    }
    return sizes;
}
