#pragma once
#include "tests/support/HttpServer.h"
#include "tools/server/Package.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

// Misbehaviour on request, to walk the player's failure paths.
struct Faults
{
    QByteArray update = "20-28"; // body of the update check
    int wait = -1;           // >= 0: every exam check answers this "x-wait"
    qint64 slow = 0;         // > 0: media bodies go out at about this many bytes a second
    int status = 0;          // > 0: media requests are answered with this status ...
    int statusTimes = -1;    // ... this many times (-1: always)
    qint64 dropAfter = -1;   // >= 0: media bodies are cut after this many bytes
    qint64 stamp = -1;       // >= 0: the document stamp, else course.json's modification time
};

// The course server and the content hosts of one package behind one address: answers each
// request and writes one log line for it. Runs on the HTTP server's thread, one request at a
// time, so its state needs no lock.
class Site
{
public:
    using Log = std::function<void(const QString &line)>;
    Site(const Package &package, const Faults &faults, Log log);

    Test::Response Answer(const Test::Request &request);
    qint64 DocumentStamp() const;

private:
    Test::Response Post(const Test::Request &request, QString &note);
    Test::Response Refresh(const QByteArray &body, QString &note);
    Test::Response ExamCheck(const QByteArray &body, QString &note);
    Test::Response Viewing(const QByteArray &payload, QString &note);
    Test::Response Mark(const QByteArray &payload, QString &note);
    Test::Response Picture(const QString &name, QString &note);
    Test::Response Media(const Test::Request &request, const QStringList &segments, QString &note);
    // Length of the token in front of lid and cid in an outbox request; -1 when they are not there.
    int TokenLength(const QByteArray &body) const;
    QString TokenNote(const QByteArray &body, int length) const;
    const QByteArray *File(const QString &name);

    Package package;
    Faults faults;
    Log log;
    QJsonObject learner;                 // the package's, plus the exams passed since the start
    QHash<QByteArray, qint64> failedAt;  // exam id hex -> seconds since 1970 of the last failure
    QHash<QString, QByteArray> files;    // media read so far
    quint32 refreshes = 0;
    int faultsLeft;
};
