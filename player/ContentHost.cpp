/*
 * Builds the hosts' request addresses, chooses the host and the timings of each retry, and maps
 * each reply to the download's next step. Take copies a reply into the caller's buffer without
 * going past the file's size.
 */
#include "player/ContentHost.h"

#include <BuildConfig.h>
#include <QNetworkReply>
#include <QtGlobal>

namespace ContentHost {

QList<int> Pairs(int mask)
{
    if (mask < 1)
        mask = 1;
    QList<int> pairs;
    for (int i = 0; i <= 9; ++i)
        if (mask & (1 << i))
            pairs.append(i);
    // A mask with bits above 9 only would name no host at all.
    if (pairs.isEmpty())
        pairs.append(0);
    return pairs;
}

QString Base(int host)
{
    return QStringLiteral("http://dl%1").arg(host);
}

int Host(const QList<int> &pairs, int attempt)
{
    const int n = pairs.size();
    // With pairs [3, 0], attempts 0 to 3 go to hosts 6, 0, 7 and 1, and then the cycle repeats.
    return 2 * pairs.at(attempt % n) + (attempt / n) % 2;
}

QUrl Stream(const QString &base, const QString &requestPath, qint64 offset, int attempt)
{
    return QUrl(base + requestPath
                + QStringLiteral("?bytes=%1&r=%2&f=%3&v=%4").arg(offset).arg(attempt).arg(Format).arg(Build::Number));
}

int TransferTimeout(int attempt, int pairs)
{
    // With 2 pairs, attempts 0 to 3 wait 500 ms and attempts 4 to 7 wait 1000 ms; from attempt 116
    // on, the 15000 cap holds.
    return qMin(500 + 500 * (attempt / (2 * pairs)), 15000);
}

int BackoffSteps(int issued, int pairs)
{
    // With 1 pair, issued 1 gives 2 steps and issued 2 or 3 gives 4; 18 or more gives the cap of
    // 20.
    return 2 * qMin(issued / (2 * pairs), 9) + 2;
}

bool Failing(int issued, int pairs)
{
    // 11 or more steps needs issued / (2 * pairs) of at least 5, that is ten requests per pair.
    return BackoffSteps(issued, pairs) >= 11;
}

Verdict Stream(int networkError, int status)
{
    // The status decides before the network error. Any other status below 500, including 4xx,
    // retries unless it is under 300 and no error came with it.
    if (status >= 300 && status <= 399)
        return Verdict::DropHost;
    if (status == 500)
        return Verdict::Restart;
    if (status > 500)
        return Verdict::Fail;
    if (networkError == 0 && status < 300)
        return Verdict::Done;
    return Verdict::Retry;
}

QUrl Scheduled(int host, const QString &requestPath, int version, int retry, qint64 offset)
{
    const QString scheme = retry % 2 ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://dl%2").arg(scheme).arg(host) + requestPath
                + QStringLiteral("?r=%1&f=%2&v=%3&bytes=%4").arg(retry).arg(version).arg(Build::Number).arg(offset));
}

Answer Scheduled(int networkError, int status)
{
    // The host number comes from the status: 302 means host 2.
    if (status >= 300 && status <= 399)
        return {Answer::Redirect, status - 300};
    if (status == 400)
        return {Answer::Restart, 0};
    if (status > 400)
        return {Answer::Fail, status};
    if (networkError != 0)
        return {Answer::Retry, 0};
    return {Answer::Done, 0};
}

int Take(QNetworkReply *reply, qint64 present, qint64 size, QByteArray &buffer)
{
    constexpr qint64 Piece = 1 << 20;
    const qint64 room = qMax<qint64>(size - present, 0);
    // The read is bounded by what the reply holds, what the file lacks and 1 MB: with 3 MB
    // available and 200 KB missing, 200 KB are read.
    const int want = int(qMin(qMin(reply->bytesAvailable(), room), Piece));
    buffer.resize(want); // a smaller size keeps the allocation
    const qint64 got = want > 0 ? reply->read(buffer.data(), want) : 0;
    buffer.resize(int(qMax<qint64>(got, 0)));
    if (present + buffer.size() >= size)
        reply->skip(reply->bytesAvailable()); // past the file's end
    // The file is whole and nothing was taken, so a reply still sending is cut off.
    if (buffer.isEmpty() && present >= size && reply->isRunning())
        reply->abort();
    return buffer.size();
}

}
