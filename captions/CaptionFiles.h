#pragma once
#include "captions/Captions.h"

#include <QDir>
#include <QString>
#include <QVector>

// The caption files of a lesson beside its media in the course folder: "<item id>.vtt" or
// "<item id>.srt", or with a language, "<item id>.<language>.vtt" ("fa", "en", "pt-BR").
// A file is taken only where it really is inside the folder: a link that leads out of it is
// refused, and no name made here can leave it. No widgets; any thread.
namespace CaptionFiles {

// Larger caption files are refused: a lesson's captions take a few hundred kilobytes, and
// the demuxer keeps the whole file in memory while it reads it.
constexpr qint64 MaxBytes = 10 * 1024 * 1024;

// A language tag a file name may carry: two or three letters, then optional parts of
// letters and digits after '-' ("fa", "eng", "pt-BR", "zh-Hant").
bool Language(const QString &tag);
// "<hex>.<language>.<extension>", or "<hex>.<extension>" without a language; empty when a
// part is not what a name allows.
QString Name(const QString &hex, const QString &language, const QString &extension);

// The real path of `name` inside `folder` when it is a file there, reached through no link
// that leads out of the folder; empty otherwise.
QString Inside(const QDir &folder, const QString &name);

// The lesson's caption files, without a language first, then by language.
QVector<CaptionTrack> Sidecars(const QDir &folder, const QString &hex);

// Why a caption file could not be taken into the course folder.
enum Copied { Done, BadName, Missing, TooLarge, Unreadable, Unwritable };
// Copies a caption file chosen by the learner into the folder under the lesson's name: the
// extension of the source (.vtt or .srt), with `language` when it is not empty. It is written
// to a temporary name and renamed once whole; an earlier file of that name is replaced.
// `written` gets the path.
Copied Copy(const QString &source, const QDir &folder, const QString &hex, const QString &language,
            QString *written = nullptr);

}
