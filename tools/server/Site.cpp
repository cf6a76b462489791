/*
 * Answers every HTTP request for one course package, both as the course server (binary operations
 * POSTed to "/") and as the content hosts (".dorv" media, pictures under "/img/", the update
 * check). Answer routes by method and path to Post, Media, Picture or the update text; each
 * handler fills a note, and Answer writes one log line from it. Post checks the operation and
 * protocol bytes and passes on to Refresh, ExamCheck, Viewing or Mark. Mark changes learner and
 * failedAt, which later Refresh and ExamCheck answers read. Media keeps each file it reads in a
 * cache and applies the configured faults.
 */
#include "tools/server/Site.h"

#include "server/CourseServer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>

using Test::Request;
using Test::Response;

namespace {

// Content-Type is set only when there is a body, so an empty-bodied status carries no type header.
Response Text(int status, const QByteArray &body = {}, const QByteArray &type = "text/plain; charset=utf-8")
{
    Response response(status, body);
    if (!body.isEmpty())
        response.headers.insert("Content-Type", type);
    return response;
}

// The suffix is lower-cased first, so "Photo.JPG" gets image/jpeg; an unknown suffix falls back to
// a generic byte stream.
QByteArray PictureType(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    return "application/octet-stream";
}

// Lower-case hex, the same form as the exam ids, failedAt keys and download path segments it is
// compared with.
QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Reads the first eight bytes, so callers must pass at least eight.
quint64 BigEndian64(const QByteArray &bytes)
{
    return qFromBigEndian<quint64>(bytes.constData());
}

}

// The learner is copied so that passed exams build up here without changing the package;
// faultsLeft starts at statusTimes, where -1 means no limit.
Site::Site(const Package &package, const Faults &faults, Log log)
    : package(package), faults(faults), log(std::move(log)), learner(package.learner),
      faultsLeft(faults.statusTimes)
{
}

qint64 Site::DocumentStamp() const
{
    return faults.stamp >= 0 ? faults.stamp : package.modified;
}

Response Site::Answer(const Request &request)
{
    QString note;
    Response response;
    // HEAD is handled like GET, body included.
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (request.method == "CONNECT") {
        // No TLS here: the night downloads' HTTPS attempts fail and are retried over HTTP.
        response = Text(501, "HTTPS is not served here\n");
        response.headers.insert("Connection", "close");
        note = QStringLiteral("tunnel refused");
    } else if (get && request.path.endsWith(QLatin1String(".dorv"))) {
        // Empty segments are skipped, so "//a//b.dorv" gives ["a", "b.dorv"].
        response = Media(request, request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts), note);
    } else if (request.method == "POST" && request.path == QLatin1String("/")) {
        response = Post(request, note);
    } else if (get && request.path == QLatin1String("/player/")) {
        response = Text(200, faults.update);
        note = QStringLiteral("update check");
    } else if (get && request.path.startsWith(QLatin1String("/img/"))) {
        // Strips the five characters of "/img/".
        response = Picture(request.path.mid(5), note);
    } else {
        response = Text(404, "no such address\n");
    }

    // The target of a proxied request already names its host.
    const QString target = QString::fromLatin1(request.target);
    const QString shown = request.absolute || request.method == "CONNECT" ? target : request.host + target;
    // Put together without arg(): a "%2" in a request target must stay as it came.
    QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(" #")
        + QString::number(request.connection) + QLatin1Char(' ') + QString::fromLatin1(request.method)
        + QLatin1Char(' ') + shown + QStringLiteral(" -> ") + QString::number(response.status) + QLatin1Char(' ')
        + QString::number(response.body.size()) + QLatin1Char('B');
    if (!note.isEmpty())
        line += QStringLiteral(" | ") + note;
    log(line);
    return response;
}

Response Site::Post(const Request &request, QString &note)
{
    const QByteArray &body = request.body;
    // Every request needs at least the operation byte and the protocol version byte.
    if (body.size() < 2) {
        note = QStringLiteral("request too short");
        return Text(400, "request too short\n");
    }
    // Read as unsigned so that bytes above 127 come out as 128 to 255, not negative.
    const int op = quint8(body[0]);
    const int version = quint8(body[1]);
    if (version != CourseServer::Protocol) {
        note = QStringLiteral("op %1 with protocol version %2").arg(op).arg(version);
        return Text(400, "unknown protocol version\n");
    }
    switch (op) {
    case CourseServer::OpRefresh:
        return Refresh(body, note);
    case CourseServer::OpExamCheck:
        return ExamCheck(body, note);
    case CourseServer::OpViewingRecord:
    // Both operations share one layout: operation, version, token, lid, cid, then a payload of
    // their own.
    case CourseServer::OpExamMark: {
        const int length = TokenLength(body);
        // TokenLength gives -1 when lid followed by cid appears nowhere after the first two bytes.
        if (length < 0) {
            note = QStringLiteral("op %1 for another course").arg(op);
            return Text(404, "unknown course\n");
        }
        note = QStringLiteral("op %1 %2").arg(op).arg(TokenNote(body, length));
        // A token that does not match still gets its note (with "(wrong)") before the 403.
        if (body.mid(2, length) != package.token)
            return Text(403, "access denied\n");
        // With an 8-byte token, a 12-byte lid and a 12-byte cid the payload starts at byte 34.
        const QByteArray payload = body.mid(2 + length + package.lid.size() + package.cid.size());
        QString what;
        const Response response = op == CourseServer::OpViewingRecord ? Viewing(payload, what) : Mark(payload, what);
        note += QLatin1Char(' ') + what + QStringLiteral(" payload=") + Hex(payload);
        return response;
    }
    default:
        note = QStringLiteral("unknown op %1").arg(op);
        return Text(400, "unknown operation\n");
    }
}

Response Site::Refresh(const QByteArray &body, QString &note)
{
    const int lidSize = package.lid.size();
    const int cidSize = package.cid.size();
    // The layout is operation, version, token, lid, cid, an 8-byte stamp and a 4-byte echo, so the
    // token takes whatever is left: a 70-byte body with 12-byte lid and cid has a 32-byte token.
    const int length = body.size() - 2 - lidSize - cidSize - 12; // the token has no length field
    if (length < 0) {
        note = QStringLiteral("op 11 too short");
        return Text(400, "request too short\n");
    }
    const QByteArray lid = body.mid(2 + length, lidSize);
    const QByteArray cid = body.mid(2 + length + lidSize, cidSize);
    // The stamp is the eight bytes just before the final four.
    const quint64 stamp = BigEndian64(body.mid(body.size() - 12, 8));
    const QByteArray echo = body.right(4);
    note = QStringLiteral("op 11 %1 stamp=%2 echo=%3").arg(TokenNote(body, length)).arg(stamp).arg(Hex(echo));
    // The course is checked before the token, so a wrong course gives 404 even when the token is
    // wrong too.
    if (lid != package.lid || cid != package.cid)
        return Text(404, "unknown course\n");
    if (body.mid(2, length) != package.token)
        return Text(403, "access denied\n");

    // "sec" is twelve bytes: the document stamp as a big-endian 64-bit value, then the count of
    // refreshes that got this far (from 1) as a big-endian 32-bit value, sent in base64.
    QByteArray sec(12, '\0');
    qToBigEndian<quint64>(quint64(DocumentStamp()), sec.data());
    qToBigEndian<quint32>(++refreshes, sec.data() + 8);
    // The learner includes every exam passed through Mark since the start.
    QJsonObject reply{{QStringLiteral("sec"), QString::fromLatin1(sec.toBase64())},
                      {QStringLiteral("lcn"), QJsonObject{{QStringLiteral("data"), learner}}}};
    // The course document goes out only when the player's stamp is strictly older; an equal stamp
    // counts as up to date.
    const bool send = stamp < quint64(DocumentStamp());
    if (send)
        reply.insert(QStringLiteral("crs"),
                     QJsonObject{{QStringLiteral("info"), package.info}, {QStringLiteral("data"), package.data}});
    note += send ? QStringLiteral(" -> course sent") : QStringLiteral(" -> course up to date");
    return Text(200, QJsonDocument(reply).toJson(QJsonDocument::Compact), "application/json");
}

Response Site::ExamCheck(const QByteArray &body, QString &note)
{
    const int lidSize = package.lid.size();
    // The body must be exactly operation, version, lid and a 12-byte exam id; any other size or
    // lid gives 404.
    if (body.size() != 2 + lidSize + 12 || body.mid(2, lidSize) != package.lid) {
        note = QStringLiteral("op 50 for another course or malformed (%1 bytes)").arg(body.size());
        return Text(404, "unknown course\n");
    }
    // Hex, so it matches the keys of package.exams and failedAt.
    const QByteArray exam = body.mid(2 + lidSize).toHex();
    int wait = faults.wait;
    if (wait < 0) {
        // The retake wait runs from the last failed attempt reported here.
        const auto failed = failedAt.constFind(exam);
        // What is left is last failure plus the exam's wait in minutes minus now: failed with a
        // 10-minute wait four minutes ago gives 360 s. A never-failed exam gives 0, and so does an
        // unknown one, since value() returns an Exam with wait 0.
        const qint64 left = failed == failedAt.cend()
            ? 0
            : *failed + package.exams.value(exam).wait * 60 - QDateTime::currentSecsSinceEpoch();
        // Negative values (wait already over) become 0.
        wait = int(qMax<qint64>(0, left));
    }
    note = QStringLiteral("op 50 lid=%1 exam=%2%3 x-wait=%4")
               .arg(Hex(package.lid), QString::fromLatin1(exam),
                    package.exams.contains(exam) ? QString() : QStringLiteral(" (unknown exam)"))
               .arg(wait);
    // The answer has no body; the wait goes only in the header.
    Response response(200);
    response.headers.insert("x-wait", QByteArray::number(wait));
    return response;
}

Response Site::Viewing(const QByteArray &payload, QString &note)
{
    // Payload: a 12-byte media id, then 4-byte spans, each two big-endian signed 16-bit values
    // counted in 5-second steps; bytes 00 02 00 0A make "10s-50s".
    if (payload.size() < 12 || (payload.size() - 12) % 4) {
        note = QStringLiteral("malformed viewing record");
        return Text(400, "malformed viewing record\n");
    }
    QStringList spans;
    for (int i = 12; i < payload.size(); i += 4) {
        const int start = qFromBigEndian<qint16>(payload.constData() + i);
        const int end = qFromBigEndian<qint16>(payload.constData() + i + 2);
        spans << QStringLiteral("%1s-%2s").arg(start * 5).arg(end * 5);
    }
    note = QStringLiteral("viewing media=%1 spans=%2").arg(Hex(payload.left(12)),
                                                           spans.isEmpty() ? QStringLiteral("none") : spans.join(','));
    return Response(200);
}

Response Site::Mark(const QByteArray &payload, QString &note)
{
    // Payload: a 12-byte exam id, a signed correct-answer count, then 13-byte entries, each one
    // counted as answered; 39 bytes give two answered.
    if (payload.size() < 13 || (payload.size() - 13) % 13) {
        note = QStringLiteral("malformed exam mark");
        return Text(400, "malformed exam mark\n");
    }
    const QByteArray exam = payload.left(12).toHex();
    const int correct = qint8(payload[12]);
    const int answered = (payload.size() - 13) / 13;
    const auto found = package.exams.constFind(exam);
    // An unknown exam is logged and accepted but changes no state.
    if (found == package.exams.cend()) {
        note = QStringLiteral("mark exam=%1 (unknown exam) correct=%2 answered=%3")
                   .arg(QString::fromLatin1(exam)).arg(correct).arg(answered);
        return Response(200);
    }
    // Graded as the player grades: the rounded share of correct answers against the pass mark.
    const int percent = found->questions ? int(std::lround(correct * 100.0 / found->questions)) : 0;
    const bool passed = percent >= found->mark;
    if (passed) {
        // A passed exam is added to the learner's "exams" once, and its failure time is dropped so
        // ExamCheck reports no wait for it.
        QJsonArray exams = learner.value(QStringLiteral("exams")).toArray();
        if (!exams.contains(QString::fromLatin1(exam)))
            exams.append(QString::fromLatin1(exam));
        learner.insert(QStringLiteral("exams"), exams);
        failedAt.remove(exam);
    } else {
        // Each failure overwrites the previous time, so the retake wait starts again from now.
        failedAt.insert(exam, QDateTime::currentSecsSinceEpoch());
    }
    note = QStringLiteral("mark exam=%1 correct=%2/%3 answered=%4 %5%/%6% %7")
               .arg(QString::fromLatin1(exam))
               .arg(correct)
               .arg(found->questions)
               .arg(answered)
               .arg(percent)
               .arg(found->mark)
               .arg(passed ? QStringLiteral("passed") : QStringLiteral("failed"));
    return Response(200);
}

Response Site::Picture(const QString &name, QString &note)
{
    note = QStringLiteral("picture ") + name;
    const QStringList parts = name.split(QLatin1Char('/'));
    // The name must be non-empty, have no backslash, and have no empty, "." or ".." segment, so
    // "a/../x.png" and "a//x.png" are refused.
    const bool plain = !name.isEmpty() && !name.contains(QLatin1Char('\\'))
        && std::none_of(parts.begin(), parts.end(), [](const QString &part) {
               return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
           });
    const QDir data(package.folder.filePath(QStringLiteral("data")));
    // canonicalFilePath resolves links and is empty for a path that does not exist; a name that
    // exists but resolves outside the data folder is refused, and a missing one goes on to 404.
    const QString root = QFileInfo(data.absolutePath()).canonicalFilePath();
    const QString path = QFileInfo(data.filePath(name)).canonicalFilePath();
    if (!plain || (!path.isEmpty() && !path.startsWith(root + QLatin1Char('/')))) {
        note += QStringLiteral(" (refused: outside the data folder)");
        return Text(403, "refused\n");
    }
    QFile file(path);
    // Missing, a directory, or unreadable all give the same 404.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return Text(404, "no such picture\n");
    // The type comes from the name as requested, not from where a link led.
    return Text(200, file.readAll(), PictureType(name));
}

Response Site::Media(const Request &request, const QStringList &segments, QString &note)
{
    // Used only for the note; every host is served the same.
    static const QRegularExpression hostNumber(QStringLiteral("^dl(\\d+)\\."));
    // Only 24 lower-case hex digits with an optional "L" before ".dorv" are ever looked up on
    // disk.
    static const QRegularExpression fileName(QStringLiteral("^[0-9a-f]{24}L?\\.dorv$"));
    const QRegularExpressionMatch host = hostNumber.match(request.host);
    const QString name = segments.isEmpty() ? QString() : segments.last();
    // "bytes" is the offset in the file to start from.
    const QString from = request.query.queryItemValue(QStringLiteral("bytes"));
    note = QStringLiteral("media %1 %2 bytes=%3 r=%4 f=%5 v=%6")
               .arg(host.hasMatch() ? QStringLiteral("dl") + host.captured(1) : QStringLiteral("host ") + request.host,
                    name, from.isEmpty() ? QStringLiteral("-") : from,
                    request.query.queryItemValue(QStringLiteral("r")), request.query.queryItemValue(QStringLiteral("f")),
                    request.query.queryItemValue(QStringLiteral("v")));

    // The last four segments: lid, content key, cid, file; anything in front is the domain's own path.
    const int n = segments.size();
    // Only the last four segments are compared, so any path the domain puts in front is accepted;
    // a mismatch gives 584.
    if (n < 4 || segments[n - 4] != Hex(package.lid) || segments[n - 3] != package.key
        || segments[n - 2] != Hex(package.cid)) {
        note += QStringLiteral(" (not this course's download path)");
        return Text(584, "access restricted\n");
    }
    // Faults come after the path check but before the file lookup, so they also hit unknown files.
    // With faultsLeft at -1 they never run out; a positive count goes down to 0, and 0 means no
    // faults.
    if (faults.status > 0 && faultsLeft != 0) {
        if (faultsLeft > 0)
            --faultsLeft;
        note += QStringLiteral(" (fault)");
        return Text(faults.status, "fault on request\n");
    }
    const QByteArray *content = fileName.match(name).hasMatch() ? File(name) : nullptr;
    if (!content) {
        note += QStringLiteral(" (unknown file)");
        return Text(580, "unknown file\n");
    }
    bool ok = true;
    // An offset equal to the file size is allowed and gives an empty 200 body; a value that is not
    // a number gives 416.
    const qint64 offset = from.isEmpty() ? 0 : from.toLongLong(&ok);
    if (!ok || offset < 0 || offset > content->size()) {
        note += QStringLiteral(" (outside the file of %1 bytes)").arg(content->size());
        return Text(416, "range not satisfiable\n");
    }

    Response response(200, content->mid(int(offset)));
    response.headers.insert("Content-Type", "application/octet-stream");
    if (faults.slow > 0) {
        // Ten pieces a second; below ten bytes a second, one byte at a time.
        response.chunkBytes = int(qMax<qint64>(1, faults.slow / 10));
        response.chunkDelayMs = faults.slow >= 10 ? 100 : int(1000 / faults.slow);
        note += QStringLiteral(" (slow %1 B/s)").arg(faults.slow);
    }
    // The cut counts bytes of the body from the requested offset; a limit at or past its end is
    // not applied.
    if (faults.dropAfter >= 0 && faults.dropAfter < response.body.size()) {
        response.closeAfter = faults.dropAfter;
        note += QStringLiteral(" (cut after %1 bytes)").arg(faults.dropAfter);
    }
    return response;
}

// The expected token is tried first so that it is measured by its own length even if lid and cid
// bytes occur inside it. Otherwise the first lid and cid after byte 2 marks the end: a 10-byte
// token sent where 8 were expected gives 10.
int Site::TokenLength(const QByteArray &body) const
{
    const QByteArray course = package.lid + package.cid;
    if (body.mid(2).startsWith(package.token + course))
        return package.token.size();
    const int at = body.indexOf(course, 2);
    return at < 0 ? -1 : at - 2;
}

// lid and cid are read from where they sit after a token of this length, so a wrong length shows
// up as odd ids.
QString Site::TokenNote(const QByteArray &body, int length) const
{
    // Never the token itself: logs get pasted into issues.
    const bool same = body.mid(2, length) == package.token;
    return QStringLiteral("token=%1B%2 lid=%3 cid=%4")
        .arg(length)
        .arg(same ? QString() : QStringLiteral(" (wrong)"))
        .arg(Hex(body.mid(2 + length, package.lid.size())),
             Hex(body.mid(2 + length + package.lid.size(), package.cid.size())));
}

// Each file is read whole on first use and kept for later requests; a file that cannot be opened
// is not kept, so it is tried again next time.
const QByteArray *Site::File(const QString &name)
{
    auto found = files.find(name);
    if (found == files.end()) {
        QFile file(package.folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        found = files.insert(name, file.readAll());
    }
    return &*found;
}
