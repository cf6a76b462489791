#pragma once
#include "course/WPane.h"

#include <QByteArray>

// The night-download list pane. For now only its frame (title and back button) and the two
// calls the session controller makes; the list and its worker come later.
class SDownloads : public WPane
{
    Q_OBJECT
public:
    SDownloads();

    // Holds the scheduled downloads while `mid` (empty: none) is about to be played.
    void Pause(bool paused, const QByteArray &mid);
    // Queues one variant of a media item.
    void Add(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int low, qint64 size,
             const QString &name);
};
