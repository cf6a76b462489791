#pragma once
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>
#include <atomic>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class SDownloads;

// Downloads one queued media file at a time for the download list, on a thread of its own,
// continuing at the end of whatever part of the file is already on disk.
//
// Threads:
// - interface thread: Start (only while not busy), Stop, Busy, Job, Address, RetryWait;
// - worker thread: everything else (the file, the network manager, the current reply).
// busy and going are the flags the two sides share: Start sets both, Stop clears going,
// the worker clears busy once it has closed the file and before it posts the job's final
// report, so the list may start the next job, or let the player open the file, at once.
// Reports go to the list as queued calls, tagged with their job so a late one is dropped.
// A partial file is always a prefix of the complete one: data is only appended at its end,
// never past the expected size, and a restart empties the file first.
class SDownloader : private QThread
{
    Q_OBJECT
public:
    explicit SDownloader(SDownloads *list);
    ~SDownloader() override;

    // Begins a job: `address` is the file's path on the content hosts ("." + domain +
    // "/" ... file name), to which each request puts its scheme and host in front.
    void Start(const QString &localPath, const QString &address, qint64 size);
    // Sets the keep-going flag (the list always clears it) and aborts the current request.
    void Stop(bool keepGoing);

    bool Busy() const { return busy; }
    // Number of the latest job started; reports of earlier jobs are stale.
    int Job() const { return job; }
    // The address of the last request sent.
    QUrl Address() const;
    // The pause between retries, in steps of 100 ms (150 by default: 15 s).
    void RetryWait(int steps) { waitSteps = steps; }

private:
    void Begin(const QString &localPath, const QString &address, qint64 size, int number);
    void Download(int version, int host, int retry);
    void Chunk(QNetworkReply *reply);
    void Finish(QNetworkReply *reply, int version, int host, int retry, qint64 before);
    void Hold(int steps, int version, int host, int retry);
    void End();
    // Closes the file, lets go of it and clears busy.
    void Close();
    void Report(double progress, int code, int sub);
    double Progress() const;

    std::atomic<bool> busy{false};
    std::atomic<bool> going{false};
    std::atomic<int> job{0};
    std::atomic<int> waitSteps{150};

    SDownloads *list;

    // --- worker thread only
    int number = 0;     // the job being run
    qint64 size = 0;    // expected size of the complete file
    qint64 present = 0; // bytes on disk, the file's end
    int error = -1;     // -1, 3 after a failed write, or the host's refusing status
    int writeError = 0; // the file's error number of that failed write
    QString address;
    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr;
    QFile *file = nullptr;
    QByteArray chunk; // the piece being written

    mutable QMutex addressLock;
    QUrl lastAddress; // --- protected by addressLock
};
