/*
 * Reads a course's "course.json" and checks every field before copying any of them into the
 * package. Read opens the file in the folder and turns away one over MaxSize; Parse repeats that
 * size check on the bytes, parses the JSON, checks the keys' hexadecimal forms and the fields'
 * types, and only then fills the package. On any failed check the package is left untouched and
 * the matching Problem is returned. Message turns a Problem into its translated text.
 */
#include "library/CoursePackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {
// With `digits` 0 the text must be non-empty, of even length and at most 64 characters; otherwise
// it must be exactly `digits` long. For example, "ab12" passes with 0 but fails with 24.
bool Hex(const QString &text, int digits)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    return (digits == 0 ? !text.isEmpty() && text.size() % 2 == 0 && text.size() <= 64 : text.size() == digits) &&
           hex.match(text).hasMatch();
}
}

CoursePackage::Problem CoursePackage::Read(const QDir &folder, CoursePackage *package)
{
    QFile file(folder.absoluteFilePath(QStringLiteral("course.json")));
    if (!file.open(QIODevice::ReadOnly))
        return NoFile;
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > MaxSize)
        return TooLarge;
    return Parse(file.readAll(), package);
}

CoursePackage::Problem CoursePackage::Parse(const QByteArray &bytes, CoursePackage *package)
{
    // Bytes may come from outside Read, such as a package file, so the limit is checked again
    // here.
    if (bytes.size() > MaxSize)
        return TooLarge;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return NotJson;
    const QJsonObject root = document.object();

    const QJsonValue lid = root.value(QStringLiteral("lid")), cid = root.value(QStringLiteral("cid"));
    // cid must be 12 bytes (24 hex digits), while lid may be any whole number of bytes up to 32.
    if (!lid.isString() || !cid.isString() || !Hex(lid.toString(), 0) || !Hex(cid.toString(), 24))
        return BadKey;
    const QJsonValue key = root.value(QStringLiteral("key"));
    if (!key.isString() || !Hex(key.toString(), 32))
        return BadKey;
    for (const char *name : {"token", "dltoken"})
        if (!root.value(QLatin1String(name)).isString())
            return BadField;
    // "learner" may be missing; in that case toObject stores an empty object.
    if (!root.value(QStringLiteral("info")).isObject() || !root.value(QStringLiteral("data")).isArray() ||
        !(root.value(QStringLiteral("learner")).isObject() || root.value(QStringLiteral("learner")).isUndefined()))
        return BadField;
    if (!root.value(QStringLiteral("info")).toObject().value(QStringLiteral("name")).isString())
        return BadField;

    package->lid = QByteArray::fromHex(lid.toString().toLatin1());
    package->cid = QByteArray::fromHex(cid.toString().toLatin1());
    package->token = root.value(QStringLiteral("token")).toString().toUtf8();
    package->key = key.toString().toLower();
    package->dltoken = root.value(QStringLiteral("dltoken")).toString();
    package->info = root.value(QStringLiteral("info")).toObject();
    package->data = root.value(QStringLiteral("data")).toArray();
    package->learner = root.value(QStringLiteral("learner")).toObject();
    return None;
}

QString CoursePackage::Message(Problem problem)
{
    switch (problem) {
    case NoFile:
        return QCoreApplication::translate("CoursePackage", "Package No File.");
    case NotJson:
        return QCoreApplication::translate("CoursePackage", "Package Not JSON.");
    case BadKey:
        return QCoreApplication::translate("CoursePackage", "Package Bad Key.");
    case BadField:
        return QCoreApplication::translate("CoursePackage", "Package Bad Field.");
    case TooLarge:
        return QCoreApplication::translate("CoursePackage", "Package Too Large.");
    case None:
        break;
    }
    // Reached for None, which has no message, and gives an empty string.
    return QString();
}
