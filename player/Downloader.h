#pragma once
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>

class Decoder;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches the rest of the media file being played from the content hosts and appends it to
// the file as it arrives, on a thread of its own that lives as long as the decoder.
//
// Threads:
// - decoder thread: Start (only while not running), the getters, Stop;
// - downloader thread: everything else (requests, the chunk writer, the finisher, back-off);
// - running, stopping, ready, error, fileError and present are atomics written here and
//   polled by the decoder thread; `running` is always cleared last, so once the decoder sees
//   it cleared nothing of this download touches the file or the decoder any more.
// The file is the decoder's; every seek+write here and every seek+read there holds `lock`.
// A partial file is always a prefix of the complete one: data is only ever appended at
// `present`, and a restart empties the file first.
class Downloader : private QThread
{
    Q_OBJECT
public:
    Downloader(Decoder *decoder, QFile *file);
    ~Downloader() override;

    // Download path of the open course ("." + domain + segments + "/").
    void Path(const QString &downloadPath) { path = downloadPath; }

    // Begins a download of `name` + ".dorv" of `size` bytes from the hosts of `mask`, the
    // file being open. True when the file may be read at once. Throws
    // EX(ErrorCode::FileSpace, ...) when the volume lacks room for the rest.
    bool Start(const QString &name, qint64 size, int mask);
    // Aborts the transfer or the back-off wait; the caller polls Running().
    void Stop();

    bool Running() const { return running; }
    bool Ready() const { return ready; }
    // ErrorCode::None, FileWrite, HostUnknown when no host is left, or the host's status
    // above 500.
    int Error() const { return error; }
    // The file's error number of the failed write, for the decoder's EX.
    int FileError() const { return fileError; }
    qint64 Present() const { return present; }
    // Empty, or the download error text while downloads keep failing.
    QString Message();

    QMutex lock; // every seek+read and seek+write on the shared file

private:
    void Download();
    void Chunk(QNetworkReply *reply);
    void Finish(QNetworkReply *reply, const QString &base, int position, int pairs);
    void Backoff(int steps);
    void Fail(int code);
    void End();
    void Say(const QString &text);

    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> ready{false};
    std::atomic<int> error{0};
    std::atomic<int> fileError{0};
    std::atomic<qint64> present{0};

    // --- set by Start while not running, then downloader thread only
    qint64 size = 0;
    int requests = 0;
    QList<int> hosts; // usable host pairs, shuffled
    QSet<QString> restarted; // hosts that answered 500 since data last arrived
    QString path;
    QString requestPath;

    QMutex messageLock;
    QString message; // --- protected by messageLock

    Decoder *decoder;
    QFile *file;
    QNetworkAccessManager *manager = nullptr; // downloader thread
    QNetworkReply *reply = nullptr;           // downloader thread
    QByteArray chunk;                         // downloader thread: the piece being written
};
