/*
 * Builds, checks and finds the caption file names of a lesson, and copies a chosen caption file in
 * under such a name. Name and Language decide which names are allowed; Sidecars lists the folder,
 * keeps only allowed names that Inside confirms are real files inside the folder, and leaves one
 * track per language. Copy takes the extension from the source, builds the target name with Name
 * and writes it through QSaveFile, so a half-written file never carries the lesson's name.
 */
#include "captions/CaptionFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {
const QRegularExpression &Tag()
{
    // Anchored at both ends: "pt-BR" matches, while "p" or "pt_BR" do not, and neither do more
    // than three parts after the first.
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8}){0,3}$"));
    return tag;
}

bool Extension(const QString &extension)
{
    return extension == QLatin1String("vtt") || extension == QLatin1String("srt");
}
}

bool CaptionFiles::Language(const QString &tag)
{
    return Tag().match(tag).hasMatch();
}

QString CaptionFiles::Name(const QString &hex, const QString &language, const QString &extension)
{
    // The item id must be exactly 24 lowercase hex digits; an uppercase id gives no name at all.
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{24}$"));
    if (!id.match(hex).hasMatch() || !Extension(extension) || (!language.isEmpty() && !Language(language)))
        return QString();
    return language.isEmpty() ? hex + QLatin1Char('.') + extension
                              : hex + QLatin1Char('.') + language + QLatin1Char('.') + extension;
}

QString CaptionFiles::Inside(const QDir &folder, const QString &name)
{
    // A bare name only: any separator, "." or ".." could point outside the folder, so these are
    // refused before the path is built.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // canonicalFilePath is empty when the path does not exist, which the check below turns into an
    // empty result.
    const QString root = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QFileInfo file(folder.absoluteFilePath(name));
    const QString real = file.canonicalFilePath(); // every link on the way resolved
    if (root.isEmpty() || real.isEmpty() || !QFileInfo(real).isFile())
        return QString();
    // Directly in the folder, or through links that stay below it.
    if (!real.startsWith(root + QLatin1Char('/')))
        return QString();
    return real;
}

QVector<CaptionTrack> CaptionFiles::Sidecars(const QDir &folder, const QString &hex)
{
    QVector<CaptionTrack> tracks;
    // The hex is checked through Name first, so a bad id never reaches the wildcard pattern below.
    if (Name(hex, QString(), QStringLiteral("vtt")).isEmpty())
        return tracks;
    // Hidden and system files are listed too, and sorting by name gives the stable sort below its
    // tie order.
    const QStringList names = folder.entryList({hex + QStringLiteral(".*")}, QDir::Files | QDir::System | QDir::Hidden,
                                               QDir::Name);
    for (const QString &name : names) {
        // "<hex>.<ext>" or "<hex>.<language>.<ext>", nothing else.
        const QStringList parts = name.mid(hex.size() + 1).split(QLatin1Char('.'));
        if (parts.size() > 2 || parts.isEmpty())
            continue;
        // Lowercased, so ".VTT" and ".Srt" are taken as well.
        const QString extension = parts.last().toLower();
        const QString language = parts.size() == 2 ? parts.first() : QString();
        if (!Extension(extension) || (parts.size() == 2 && !Language(language)))
            continue;
        const QString path = Inside(folder, name);
        if (path.isEmpty())
            continue;
        // The folder path is stored, not the canonical one Inside returned; the stream index is -1
        // for a file.
        tracks.append({language, folder.absoluteFilePath(name), -1});
    }
    // One file per language: a .vtt is preferred over a .srt of the same language.
    std::stable_sort(tracks.begin(), tracks.end(), [](const CaptionTrack &a, const CaptionTrack &b) {
        if (a.language.toLower() != b.language.toLower())
            return a.language.isEmpty() || (!b.language.isEmpty() && a.language.toLower() < b.language.toLower());
        return a.path.endsWith(QLatin1String(".vtt"), Qt::CaseInsensitive) &&
               !b.path.endsWith(QLatin1String(".vtt"), Qt::CaseInsensitive);
    });
    // Equal languages sit next to each other after the sort, so keeping the first of each run
    // keeps the preferred file.
    QVector<CaptionTrack> unique;
    for (const CaptionTrack &track : std::as_const(tracks))
        if (unique.isEmpty() || unique.last().language.toLower() != track.language.toLower())
            unique.append(track);
    return unique;
}

CaptionFiles::Copied CaptionFiles::Copy(const QString &source, const QDir &folder, const QString &hex,
                                        const QString &language, QString *written)
{
    // The extension is lowercased, so "a.SRT" is written under a ".srt" name.
    const QString extension = QFileInfo(source).suffix().toLower();
    const QString name = Name(hex, language, extension);
    if (name.isEmpty())
        return BadName;
    QFile in(source);
    if (!QFileInfo(source).isFile())
        return Missing;
    // The reported size is checked before reading, and at most MaxBytes + 1 bytes are read, so a
    // file that grows after this check is still caught below.
    if (in.size() > MaxBytes)
        return TooLarge;
    if (!in.open(QIODevice::ReadOnly))
        return Unreadable;
    const QByteArray bytes = in.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        return TooLarge;
    // A link of that name in the folder is replaced, never written through.
    const QString target = QDir(folder.absolutePath()).absoluteFilePath(name);
    // If the link cannot be removed, the copy stops here rather than writing through it.
    if (QFileInfo(target).isSymLink() && !QFile::remove(target))
        return Unwritable;
    QSaveFile out(target); // a temporary name beside it, renamed once whole
    // A short write or a failed commit leaves any earlier file of that name as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return Unwritable;
    if (written)
        *written = target;
    return Done;
}
