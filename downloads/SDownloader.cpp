#include "downloads/SDownloader.h"

#include "downloads/SDownloads.h"
#include "platform/FreeSpace.h"
#include "player/ContentHost.h"
#include "player/ErrorCodes.h"
#include "player/MediaFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

SDownloader::SDownloader(SDownloads *owner) : list(owner)
{
    moveToThread(this);
    start(QThread::InheritPriority);
    QMetaObject::invokeMethod(
        this,
        [this] {
            manager = new QNetworkAccessManager;
            manager->setTransferTimeout(30000);
            file = new QFile;
        },
        Qt::QueuedConnection);
}

SDownloader::~SDownloader()
{
    Stop(false);
    // The manager, its replies and the file belong to the worker thread; they end there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (reply) {
                reply->disconnect(this);
                reply->abort();
                reply->deleteLater();
            }
            reply = nullptr;
            delete manager;
            manager = nullptr;
            if (file->isOpen())
                Close();
            delete file;
            file = nullptr;
        },
        Qt::BlockingQueuedConnection);
    quit();
    wait();
}

void SDownloader::Start(const QString &localPath, const QString &where, qint64 bytes)
{
    busy = true;
    going = true;
    const int n = ++job;
    QMetaObject::invokeMethod(
        this, [this, localPath, where, bytes, n] { Begin(localPath, where, bytes, n); }, Qt::QueuedConnection);
}

void SDownloader::Stop(bool keepGoing)
{
    going = keepGoing;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (reply)
                reply->abort();
        },
        Qt::QueuedConnection);
}

QUrl SDownloader::Address() const
{
    QMutexLocker hold(&addressLock);
    return lastAddress;
}

double SDownloader::Progress() const
{
    return size > 0 ? double(present) / double(size) : 1.0;
}

void SDownloader::Report(double progress, int code, int sub)
{
    const int n = number;
    QMetaObject::invokeMethod(
        list,
        [this, n, progress, code, sub] {
            // A report of a job the list has already replaced concerns no row it shows.
            if (n == job)
                list->Update(progress, code, sub);
        },
        Qt::QueuedConnection);
}

void SDownloader::Begin(const QString &localPath, const QString &where, qint64 bytes, int n)
{
    number = n;
    error = JobCode::Interrupted;
    writeError = 0;
    address = where;
    file->setFileName(localPath);
    size = bytes;
    // A playback session writes this file itself: the row waits until the session is over.
    if (!MediaFiles::Take(localPath, MediaFiles::Worker)) {
        present = QFileInfo(localPath).size();
        busy = false;
        return Report(Progress(), JobCode::Interrupted, 0);
    }
    // Unbuffered: a failed write shows at once, and what reached the disk is what we count.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        const int sub = int(file->error());
        Close();
        return Report(0, JobCode::FileOpen, sub);
    }
    present = file->size();
    if (present >= size) {
        Close();
        return Report(1.0, JobCode::None, 0);
    }
    if (!file->seek(present)) {
        const int sub = int(file->error());
        Close();
        return Report(Progress(), JobCode::FileOpen, sub);
    }
    // Unknown free space (the file system cannot say) lets the transfer try; a write then tells.
    const qint64 free = Platform::FreeBytes(localPath);
    if (free < 0 || free >= size - present) {
        Report(Progress(), JobCode::None, 0);
        return Download(ContentHost::Format, 0, 0);
    }
    Close();
    Report(Progress(), JobCode::FileSpace, 0);
}

void SDownloader::Close()
{
    file->close();
    MediaFiles::Release(file->fileName(), MediaFiles::Worker);
    busy = false;
}

void SDownloader::Download(int version, int host, int retry)
{
    const QUrl url = ContentHost::Scheduled(host, address, version, retry, present);
    {
        QMutexLocker hold(&addressLock);
        lastAddress = url;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *r = manager->get(request);
    r->setReadBufferSize(ContentHost::ReadBuffer);
    reply = r;
    const qint64 before = present;
    connect(r, &QNetworkReply::readyRead, this, [this, r] { Chunk(r); });
    connect(r, &QNetworkReply::finished, this,
            [this, r, version, host, retry, before] { Finish(r, version, host, retry, before); });
    // A stop that came before the request existed had nothing to abort.
    if (!going)
        r->abort();
}

void SDownloader::Chunk(QNetworkReply *r)
{
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!going || r->error() != QNetworkReply::NoError || status > 299) {
        r->readAll(); // an error body, or data nobody wants any more
        return;
    }
    const qint64 before = present;
    while (going && ContentHost::Take(r, present, size, chunk) > 0) {
        const qint64 written = file->write(chunk);
        if (written != chunk.size()) {
            // Part of it may have reached the disk; the file's real end is where the next
            // request continues, so the file stays a prefix of the real one.
            error = JobCode::FileWrite;
            writeError = file->error() != QFileDevice::NoError ? int(file->error()) : int(QFileDevice::WriteError);
            present = file->size();
            file->seek(present);
            r->abort();
            return;
        }
        present += written;
    }
    if (present == before)
        return;
    Report(Progress(), JobCode::None, 0);
    if (present >= size && r->isRunning())
        r->abort();
}

void SDownloader::Finish(QNetworkReply *r, int version, int host, int retry, qint64 before)
{
    const int failure = int(r->error());
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure == 0 && r->bytesAvailable() > 0)
        Chunk(r);
    r->deleteLater();
    if (reply == r)
        reply = nullptr;
    // A whole file ends the job, however its transfer ended.
    if (!going || present >= size)
        return End();

    const ContentHost::Answer answer = ContentHost::Scheduled(failure, status);
    switch (answer.kind) {
    case ContentHost::Answer::Redirect:
        // Qt finishes a 3xx without an error, so this is decided on the status alone.
        return Download(version, answer.value, 0);
    case ContentHost::Answer::Retry:
        return Hold(waitSteps, version, host, retry);
    case ContentHost::Answer::Restart:
        if (file->resize(0) && file->seek(0)) {
            present = 0;
            return Download(0, 0, 0);
        }
        error = status;
        break;
    case ContentHost::Answer::Fail:
        error = answer.value;
        break;
    case ContentHost::Answer::Done:
        // A host that ends normally without sending a byte of a short file would otherwise
        // be asked again at once, over and over: give it the pause of a failed attempt.
        if (present < size && present == before)
            return Hold(waitSteps, version, host, retry);
        break;
    }
    End();
}

void SDownloader::Hold(int steps, int version, int host, int retry)
{
    if (!going)
        return End();
    if (steps <= 0)
        return Download(version, host, retry + 1);
    QTimer::singleShot(100, this, [this, steps, version, host, retry] { Hold(steps - 1, version, host, retry); });
}

void SDownloader::End()
{
    const double progress = Progress();
    // Seeking past a failed write clears the file's error; the one noted then still counts.
    const int sub = file->error() != QFileDevice::NoError ? int(file->error()) : error == JobCode::FileWrite ? writeError : 0;
    Close();
    Report(progress, error, sub);
}
