#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// What the player asks the content hosts and how it reads their answers, kept in one place
// for the progressive download (Downloader) and the scheduled download worker.
//
// Hosts are numbered: host n is "dl<n>" in front of the content domain. A media variant's
// host mask names the host pairs that hold its file: bit i stands for hosts 2i and 2i + 1.
// A file's path on the hosts ("request path") is the course's download path, which starts
// with the domain, followed by the file name.
//
// Qt 5.15 follows no redirect: a 3xx reply finishes without a network error and only its
// status attribute tells it apart, so every rule here looks at the status as well as the
// network error.
class QNetworkReply;

namespace ContentHost {

// Format version of the files the player asks for.
constexpr int Format = 3;

// Host pair indices of a mask, ascending; bits above 9 are ignored and a mask below 1
// counts as pair 0 only.
QList<int> Pairs(int mask);

// "http://dl<host>", the part of an address in front of the request path. Also the
// host's name in the download error message.
QString Base(int host);

// --- progressive download, while an item plays

// Host number of request `attempt` (0-based) over the shuffled pairs: the pairs are used
// in turn, the even host of each pair in even passes over the list, the odd one in odd passes.
int Host(const QList<int> &pairs, int attempt);

// base + request path + "?bytes=<offset>&r=<attempt>&f=3&v=<build>".
QUrl Stream(const QString &base, const QString &requestPath, qint64 offset, int attempt);

// Milliseconds without data after which a transfer is given up: 500 in the first two passes
// over the pairs, 500 more every two passes, at most 15 s. `attempt` is the request's
// 0-based number.
int TransferTimeout(int attempt, int pairs);

// After a failed request, with `issued` requests made so far (the failed one included):
// the back-off in 50 ms steps (2 to 20 steps, that is 100 ms growing to 1 s) ...
int BackoffSteps(int issued, int pairs);
// ... and whether the loading overlay should show the download error, which happens once
// ten requests per usable pair have been made.
bool Failing(int issued, int pairs);

enum class Verdict {
    Done,     // the transfer ended normally
    DropHost, // 3xx: this host is not to be used
    Restart,  // 500: the file must be fetched again from byte 0
    Fail,     // above 500: the status is the session's error code (580-584 carry reasons)
    Retry,    // network failure, cut-off transfer or any other status: back off, try again
};
Verdict Stream(int networkError, int status);

// --- scheduled download worker

// "http[s]://dl<host>" + request path + "?r=<retry>&f=<version>&v=<build>&bytes=<offset>",
// HTTPS on odd retries.
QUrl Scheduled(int host, const QString &requestPath, int version, int retry, qint64 offset);

struct Answer {
    enum Kind {
        Done,     // the transfer ended normally (the file may still be short)
        Redirect, // 3xx: next request on host status - 300 (in `value`), retry 0
        Retry,    // no HTTP answer, or cut off: wait and retry
        Restart,  // 400: empty the file and start over
        Fail,     // 400 and above (498, 499 carry reasons): `value` is the job's error code
    } kind;
    int value;
};
Answer Scheduled(int networkError, int status);

// --- both

// How much of an answer the network library may hold before the download has read it.
// Without a bound its reading thread runs tens of megabytes ahead on a fast link, into fresh
// memory that the download then copies back out of main memory; a quarter megabyte stays in
// the processors' cache between the two threads (on loopback: 250 -> 590 MB/s).
constexpr qint64 ReadBuffer = 256 * 1024;

// Reads what arrived of a file that holds `present` of its `size` bytes into `buffer`, at most
// a megabyte at a time and without anything past its size: a host's extra bytes are not part
// of the file. Once the file is whole, a host that goes on sending (or never ends its body) is
// cut off. Returns the bytes now in `buffer`, 0 when nothing is to be written.
// The caller keeps the buffer from chunk to chunk: a fresh array for every chunk cost a page
// fault per 4 KB and took half of a fast download's time.
int Take(QNetworkReply *reply, qint64 present, qint64 size, QByteArray &buffer);

}
