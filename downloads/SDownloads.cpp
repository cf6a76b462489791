#include "downloads/SDownloads.h"

#include "course/LElide.h"

SDownloads::SDownloads()
{
    title->SetText(tr("Download List"));
}

// Nothing is queued or downloading yet, so there is nothing to hold or add to.
void SDownloads::Pause(bool, const QByteArray &) {}

void SDownloads::Add(const QByteArray &, const QByteArray &, const QByteArray &, int, qint64, const QString &) {}
