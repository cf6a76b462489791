#pragma once
#include "ui/WPane.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>

class BButton;
class QLabel;
class QTimer;
class QVBoxLayout;
class SDownloader;
class WDownload;

// The night-download list: the queued files (table "downloads"), the daily window of whole
// hours in which they may download, and the worker that downloads one of them at a time.
// Interface thread only; the worker reports back through Update.
class SDownloads : public WPane
{
    Q_OBJECT
public:
    SDownloads();
    ~SDownloads() override;

    // The window from `from`:00 to `till`:00 (24: the midnight that ends the day); from -1
    // switches it off.
    void Set(int from, int till);
    // Decides whether now is inside the window and arms the timer for the next edge.
    void Schedule();
    // `mid` (empty: none) names a media item the caller is about to open; when the worker
    // holds its file, this returns only once the worker has let go of it.
    void Pause(bool paused, const QByteArray &mid);
    // Starts the first eligible row when downloading is allowed.
    void Next();
    void Add(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int low, qint64 size,
             const QString &name);
    void Delete(WDownload *row);
    // Makes failed rows eligible again.
    void Reset();
    // The worker's report about the current row.
    void Update(double progress, int code, int sub);

    // The one clock the window is judged by; tests set their own.
    static std::function<QDateTime()> Now;

    bool InWindow() const { return inWindow; }
    bool Paused() const { return paused; }
    int From() const { return from; }
    int Till() const { return till; }
    const QList<WDownload *> &Rows() const { return rows; }
    WDownload *Current() const { return current; }
    SDownloader *Worker() const { return worker.get(); }

    QLabel *off;   // "Downloads Off."
    QLabel *empty; // "Downloads Empty."
    BButton *reset;
    BButton *pause;
    BButton *help;
    QTimer *timer;

signals:
    // A queued file finished downloading: the lesson `mid` of course `lid`/`cid` is whole.
    void Whole(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid);

private:
    void Icon();

    QVBoxLayout *list;
    QList<WDownload *> rows;
    WDownload *current = nullptr;
    int from = 0;
    int till = 0;
    bool inWindow = false;
    bool paused = false;
    std::unique_ptr<SDownloader> worker;
};
