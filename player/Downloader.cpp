#include "player/Downloader.h"

#include "platform/FreeSpace.h"
#include "player/ContentHost.h"
#include "player/Decoder.h"
#include "player/ErrorCodes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTimer>

Downloader::Downloader(Decoder *owner, QFile *media) : decoder(owner), file(media)
{
    moveToThread(this);
    start(QThread::InheritPriority);
    QMetaObject::invokeMethod(
        this,
        [this] {
            manager = new QNetworkAccessManager;
            manager->setAutoDeleteReplies(true);
        },
        Qt::QueuedConnection);
}

Downloader::~Downloader()
{
    Stop();
    // The manager and its replies belong to the downloader thread; they go there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (reply)
                reply->disconnect(this);
            reply = nullptr;
            delete manager;
            manager = nullptr;
        },
        Qt::BlockingQueuedConnection);
    quit();
    wait();
}

QString Downloader::Message()
{
    QMutexLocker hold(&messageLock);
    return message;
}

void Downloader::Say(const QString &text)
{
    QMutexLocker hold(&messageLock);
    message = text;
}

bool Downloader::Start(const QString &name, qint64 bytes, int mask)
{
    error = ErrorCode::None;
    fileError = 0;
    requests = 0;
    restarted.clear();
    stopping = false;
    ready = false;
    Say(QString());
    size = bytes;
    {
        QMutexLocker hold(&lock);
        present = file->size();
    }
    if (present >= size) {
        ready = true;
        return true;
    }

    // Unknown free space (the file system cannot say) lets the transfer try; a write then tells.
    const qint64 free = Platform::FreeBytes(file->fileName());
    const qint64 missing = free < 0 ? 0 : size - present - free;
    if (missing > 0) {
        // Rounded up: telling the learner to free 0 MB for a shortfall under 1 MB helps nobody.
        const int megabytes = int(qMin<qint64>((missing + 1048575) / 1048576, INT_MAX));
        // A volume the mount table does not list (a chroot, a container) is named by the folder.
        const QStorageInfo volume(file->fileName());
        const QString name = volume.isValid() ? volume.displayName() : QFileInfo(file->fileName()).absolutePath();
        throw EX(ErrorCode::FileSpace, megabytes, name + QChar(0x200E));
    }

    hosts = ContentHost::Pairs(mask);
    for (int j = hosts.size() - 1; j > 0; --j)
        hosts.swapItemsAt(j, QRandomGenerator::global()->bounded(j + 1));

    requestPath = path + name + QLatin1String(".dorv");
    running = true;
    QMetaObject::invokeMethod(this, [this] { Download(); }, Qt::QueuedConnection);
    if (present > 0)
        ready = true;
    return ready;
}

void Downloader::Stop()
{
    stopping = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (reply)
                reply->abort();
        },
        Qt::QueuedConnection);
}

void Downloader::Download()
{
    const int pairs = hosts.size();
    if (pairs == 0)
        return Fail(ErrorCode::HostUnknown);
    const int k = requests;
    const QString base = ContentHost::Base(ContentHost::Host(hosts, k));
    QNetworkRequest request(ContentHost::Stream(base, requestPath, present, k));
    request.setTransferTimeout(ContentHost::TransferTimeout(k, pairs));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *r = manager->get(request);
    r->setReadBufferSize(ContentHost::ReadBuffer);
    reply = r;
    ++requests;
    const int position = k % pairs;
    connect(r, &QNetworkReply::readyRead, this, [this, r] { Chunk(r); });
    connect(r, &QNetworkReply::finished, this, [this, r, base, position, pairs] { Finish(r, base, position, pairs); });
    if (stopping)
        r->abort();
}

void Downloader::Chunk(QNetworkReply *r)
{
    if (stopping) {
        r->abort();
        return;
    }
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() != QNetworkReply::NoError || status > 299) {
        r->readAll(); // an error body
        return;
    }
    Say(QString());
    while (!stopping && ContentHost::Take(r, present, size, chunk) > 0) {
        bool written;
        {
            QMutexLocker hold(&lock);
            written = file->seek(present) && file->write(chunk) == chunk.size();
            if (written)
                present += chunk.size();
            // A short write (the disk filled up in the middle of it) sets no error of its own.
            else
                fileError = file->error() != QFileDevice::NoError ? int(file->error()) : int(QFileDevice::WriteError);
        }
        if (!written) {
            stopping = true;
            error = ErrorCode::FileWrite;
            r->abort();
            return;
        }
        ready = true;
        restarted.clear();
        decoder->DownloadedNow();
    }
    if (present >= size && r->isRunning())
        r->abort();
}

void Downloader::Finish(QNetworkReply *r, const QString &base, int position, int pairs)
{
    const int failure = int(r->error());
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!stopping && failure == 0 && r->bytesAvailable() > 0)
        Chunk(r);
    reply = nullptr;
    // A whole file ends the download, however its transfer ended.
    if (stopping || present >= size)
        return End();

    switch (ContentHost::Stream(failure, status)) {
    case ContentHost::Verdict::Done:
        if (present >= size)
            return End();
        // The host closed normally before the end of the file: ask for the rest.
        break;
    case ContentHost::Verdict::DropHost:
        if (position < hosts.size())
            hosts.removeAt(position);
        // Every host redirected: nothing is left to ask.
        if (hosts.isEmpty())
            return Fail(ErrorCode::HostUnknown);
        return Download();
    case ContentHost::Verdict::Restart: {
        bool emptied;
        {
            QMutexLocker hold(&lock);
            present = 0;
            emptied = file->resize(0);
            if (!emptied)
                fileError = int(file->error());
        }
        if (!emptied)
            return Fail(ErrorCode::FileWrite);
        // A host may ask once to start over; one that keeps asking is in trouble and gets
        // the pauses of any other failure, or every player would hammer it.
        if (!restarted.contains(base)) {
            restarted.insert(base);
            return Download();
        }
        break;
    }
    case ContentHost::Verdict::Fail:
        return Fail(status);
    case ContentHost::Verdict::Retry:
        break;
    }

    if (ContentHost::Failing(requests, pairs))
        Say(QObject::tr("Error %1 while downloading from %2").arg(failure).arg(base));
    Backoff(ContentHost::BackoffSteps(requests, pairs));
}

void Downloader::Backoff(int steps)
{
    if (stopping)
        return End();
    if (steps == 0)
        return Download();
    QTimer::singleShot(50, this, [this, steps] { Backoff(steps - 1); });
}

void Downloader::Fail(int code)
{
    error = code;
    End();
}

void Downloader::End()
{
    running = false;
}
