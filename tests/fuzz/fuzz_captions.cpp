// Arbitrary bytes as a lesson's caption file, read as the player reads one: the first byte
// chooses the name (.srt or .vtt) and the encoding setting, the rest is the file. What is read
// goes into the model, is looked up at moments across it and written as the transcript's text.
#include "captions/CaptionReader.h"
#include "captions/Captions.h"
#include "tests/fuzz/Fuzz.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Fuzz::App();
    static QTemporaryDir folder;
    const char *const names[] = {"0123456789abcdef01234567.srt", "0123456789abcdef01234567.fa.vtt"};
    const QString path = QDir(folder.path()).filePath(QString::fromLatin1(names[data[0] & 1]));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();

    const QString charset = (data[0] & 2) ? QStringLiteral("WINDOWS-1256") : QStringLiteral("Auto");
    const CaptionRead read = CaptionReader::Read({QString(), path, -1}, QDir(folder.path()), charset);
    Captions captions;
    captions.Set(read.cues);
    for (const Cue &cue : captions.Cues()) {
        captions.Shown(cue.start);
        captions.At((cue.start + cue.end) / 2);
        cue.Html();
        for (const QString &line : cue.text.split(QLatin1Char('\n')))
            FirstStrong(line);
    }
    return 0;
}
