/*
 * Builds the requests the player sends to the course server and turns its answers into plain
 * values. The endpoint is a function-local static filled once from the build's template; SetApi
 * overwrites it, and every address built afterwards, through the default arguments that call
 * Api(), uses the new one. Each request body is Frame's two bytes followed by its fields,
 * concatenated with no length or separator in between. The outbox codes -1 and -2 map to
 * operations 110 and 111. The reply readers give zero, empty or None for anything unexpected in a
 * status, header or JSON body.
 */
#include "server/CourseServer.h"

#include <BuildConfig.h>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace CourseServer {

namespace {

// Identifiers are 12 bytes on the wire; a shorter one is padded so the fields after it
// keep their offsets.
QByteArray Id12(const QByteArray &id)
{
    // left(12) cuts a longer id, and the append pads a shorter one with zero bytes: a 3-byte id
    // gets 9 zeros and comes out at 12 bytes either way.
    QByteArray out = id.left(12);
    out.append(12 - out.size(), '\0');
    return out;
}

void Append16(QByteArray &out, qint16 value)
{
    // The cast to quint16 keeps the two's complement bits, so -1 goes out as 0xFF 0xFF, with the
    // high byte first.
    const auto bits = quint16(value);
    out.append(char(bits >> 8));
    out.append(char(bits & 0xFF));
}

char SignedByte(int value)
{
    // Clamping before the cast keeps an out-of-range value at the nearest end instead of wrapping:
    // 300 becomes 127 and -200 becomes -128.
    return char(qBound(-128, value, 127));
}

}

QString Api(const QString &pattern)
{
    // One pass over the pattern, so a "%" inside a substituted value is never read again.
    return pattern.arg(QString::number(Protocol), QString::number(Build::Number),
                       QString::fromLatin1(Build::ProductId));
}

namespace {
QString &Endpoint()
{
    // Initialised on the first call only, from the build's server template; it is returned by
    // reference so that SetApi can replace it in place.
    static QString api = Api(QString::fromUtf8(Build::ServerUrl));
    return api;
}
}

const QString &Api()
{
    return Endpoint();
}

void SetApi(const QString &pattern)
{
    // Strings already built from the old endpoint keep it; only calls made after this one see the
    // new server.
    Endpoint() = Api(pattern);
}

QString Address(const QString &path, const QString &endpoint)
{
    // With an endpoint "x/?p=2" and path "img/a", the path goes before the "?" and the result is
    // "x/img/a?p=2".
    const int query = endpoint.indexOf('?');
    if (query < 0)
        return endpoint + path;
    return endpoint.left(query) + path + endpoint.mid(query);
}

QString UpdateAddress(const QString &endpoint)
{
    return Address(QStringLiteral("player/"), endpoint);
}

QString PictureAddress(const QString &name, const QString &endpoint)
{
    // Splitting on '/' keeps the slashes as separators, and each segment is encoded on its own.
    // The listed sub-delimiters, ':' and '@' stay as they are, while "a b?.png" becomes
    // "a%20b%3F.png".
    QStringList segments = name.split('/');
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
    return Address(QStringLiteral("img/") + segments.join('/'), endpoint);
}

// No redirect is followed (Qt 5's default; Qt 6 would follow one): a 3xx reply is read as the
// status it is.
QNetworkRequest PostRequest(const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QNetworkRequest GetRequest(const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QByteArray Frame(quint8 op)
{
    QByteArray out;
    // One byte for the operation and one for the protocol version; Protocol is 2, which fits a
    // byte.
    out.append(char(op));
    out.append(char(Protocol));
    return out;
}

QByteArray RefreshBody(const QByteArray &token, const QByteArray &lid, const QByteArray &cid, qint64 sync,
                       const QByteArray &stamp)
{
    // No field carries a length. Num2Buf writes sync as 8 bytes, and StampEcho always gives
    // exactly 4.
    return Frame(OpRefresh) + token + lid + cid + Num2Buf<qint64>(sync) + StampEcho(stamp);
}

QByteArray ExamCheckBody(const QByteArray &lid, const QByteArray &examId)
{
    // Only the exam id is padded or cut to 12 bytes; lid goes out as given.
    return Frame(OpExamCheck) + lid + Id12(examId);
}

int OutboxOp(int code)
{
    // Code -1 gives 110 and -2 gives 111. Code 0 would give 109 but fails the code < 0 test, and
    // -147 would give 256, which fails the op <= 255 test.
    const int op = 109 - code;
    return code < 0 && op <= 255 ? op : -1;
}

QByteArray OutboxBody(int code, const QByteArray &token, const QByteArray &lid, const QByteArray &cid,
                      const QByteArray &payload)
{
    const int op = OutboxOp(code);
    // An empty body tells the caller that the code maps to no operation.
    if (op < 0)
        return {};
    return Frame(quint8(op)) + token + lid + cid + payload;
}

QByteArray ViewingRecordBody(const QByteArray &token, const QByteArray &lid, const QByteArray &cid,
                             const QByteArray &payload)
{
    // Code -1 maps to 109 + 1, which is OpViewingRecord's 110.
    return OutboxBody(-1, token, lid, cid, payload);
}

QByteArray ExamMarkBody(const QByteArray &token, const QByteArray &lid, const QByteArray &cid,
                        const QByteArray &outcome)
{
    // Code -2 maps to 111, which is OpExamMark.
    return OutboxBody(-2, token, lid, cid, outcome);
}

bool operator==(const VView &a, const VView &b)
{
    return a.start == b.start && a.end == b.end;
}

qint16 Units(double seconds)
{
    // A NaN would pass through std::round and compare false against both bounds, so it is turned
    // into 0 before that happens.
    if (std::isnan(seconds))
        return 0;
    // std::round rounds halves away from zero.
    const double units = std::round(seconds / 5);
    // For example, 12.5 s is 2.5 units and rounds to 3, while -12.5 s rounds to -3. A value of 1e6
    // s is 200000 units and is held at 32767, and an infinity clamps the same way.
    return qint16(qBound<double>(std::numeric_limits<qint16>::min(), units, std::numeric_limits<qint16>::max()));
}

VView Span(double startSeconds, double endSeconds)
{
    return {Units(startSeconds), Units(endSeconds)};
}

QByteArray ViewingPayload(const QByteArray &mediaId, const QList<VView> &spans)
{
    QByteArray out = Id12(mediaId);
    // Each span adds 4 bytes and no count is written, so n spans make a payload of 12 + 4n bytes.
    for (const VView &span : spans) {
        Append16(out, span.start);
        Append16(out, span.end);
    }
    return out;
}

QByteArray ExamOutcome(const QByteArray &examId, int correct, const QList<Answer> &answers)
{
    QByteArray out = Id12(examId);
    // The layout is 12 bytes of exam id and one byte of count, then 13 bytes per answer: 13 + 13n
    // in all.
    out.append(SignedByte(correct));
    for (const Answer &answer : answers) {
        out.append(Id12(answer.question));
        out.append(SignedByte(answer.choice));
    }
    return out;
}

int Status(const QNetworkReply *reply)
{
    bool ok = false;
    // A reply with no status attribute (for example a connection error) fails the conversion, and
    // ok stays false.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(&ok);
    return ok ? status : 0;
}

bool Failed(const QNetworkReply *reply)
{
    // This also catches a status of 400 or above that arrives with no network error set.
    return reply->error() != QNetworkReply::NoError || Status(reply) >= 400;
}

int ErrorNumber(const QNetworkReply *reply)
{
    // A network error is returned as its QNetworkReply::NetworkError number; only when there is
    // none does the status decide.
    if (reply->error() != QNetworkReply::NoError)
        return reply->error();
    return Status(reply) >= 400 ? QNetworkReply::UnknownServerError : QNetworkReply::NoError;
}

QByteArray StampEcho(const QByteArray &stamp)
{
    // A 10-byte stamp yields 2 bytes here, and the append adds 2 zero bytes; an empty stamp gives
    // four zero bytes.
    QByteArray echo = stamp.mid(8, 4);
    echo.append(4 - echo.size(), '\0');
    return echo;
}

qint64 DocumentStamp(const QByteArray &stamp)
{
    if (stamp.size() < 8)
        return 0;
    quint64 value = 0;
    // The first 8 bytes are read big-endian and any further bytes are ignored. A first byte of
    // 0x80 or above makes the value exceed qint64's maximum, so the result is 0, as if there were
    // no stamp.
    for (int i = 0; i < 8; ++i)
        value = value << 8 | quint8(stamp[i]);
    return value > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(value);
}

RefreshReply ParseRefresh(const QByteArray &body)
{
    RefreshReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Invalid JSON or a top-level array leaves ok false and every other field at its default.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return reply;
    reply.ok = true;
    const QJsonObject root = document.object();

    const QJsonValue sec = root.value(QLatin1String("sec"));
    if (sec.isString()) {
        // With AbortOnBase64DecodingErrors, a string holding non-Base64 characters fails as a
        // whole, and decoded converts to false.
        const auto decoded = QByteArray::fromBase64Encoding(sec.toString().toUtf8(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() >= 12)
            reply.stamp = decoded.decoded.left(12);
    }
    // This runs even without a stamp, where the empty stamp gives 0.
    reply.sync = DocumentStamp(reply.stamp);

    const QJsonValue crs = root.value(QLatin1String("crs"));
    // toObject on a missing or non-object "crs" gives an empty object, so both lookups yield
    // undefined values and the check below fails.
    const QJsonValue info = crs.toObject().value(QLatin1String("info"));
    const QJsonValue data = crs.toObject().value(QLatin1String("data"));
    // A broken "crs" must not replace a stored course with nothing.
    if (info.isObject() && data.isArray()) {
        reply.course = true;
        reply.info = info.toObject();
        reply.data = data.toArray();
    }
    // Each toObject in the chain gives an empty object when its step is missing, so the learner
    // data ends up empty and never fails.
    reply.learner = root.value(QLatin1String("lcn")).toObject().value(QLatin1String("data")).toObject();
    return reply;
}

RefreshReply ReadRefresh(QNetworkReply *reply)
{
    const int status = Status(reply);
    RefreshReply refresh;
    // A 3xx or 4xx answer is not parsed, but its status is still recorded below, so the caller
    // sees, say, 304 with ok false.
    if (!Failed(reply) && status >= 200 && status < 300)
        refresh = ParseRefresh(reply->readAll());
    refresh.status = status;
    return refresh;
}

int WaitSeconds(const QByteArray &header)
{
    const QByteArray text = header.trimmed();
    bool ok = false;
    // Examples: " 30 " gives 30, "-5" is clamped to 0, and "5000000000" is clamped to INT_MAX.
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return int(qBound(qint64(0), value, qint64(std::numeric_limits<int>::max())));
    // Digits beyond 64 bits are still a wait, and a long one.
    const QByteArray digits = text.startsWith('+') ? text.mid(1) : text;
    // "99999999999999999999" overflows toLongLong but is all digits, so it gives INT_MAX. "+" and
    // "abc" give 0.
    const bool number = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    return number ? std::numeric_limits<int>::max() : 0;
}

ExamCheckReply ReadExamCheck(const QNetworkReply *reply)
{
    // An absent header reads as an empty array and gives a wait of 0; an error number of 0 is
    // QNetworkReply::NoError.
    return {ErrorNumber(reply), WaitSeconds(reply->rawHeader("x-wait"))};
}

Builds ParseBuilds(const QByteArray &body)
{
    Builds builds;
    // "120-135" gives minimum 120 and latest 135. "120" and "1-2-3" are invalid. "a-5" is valid,
    // with minimum 0.
    const QList<QByteArray> parts = body.split('-');
    if (parts.size() != 2)
        return builds;
    builds.valid = true;
    builds.minimum = parts[0].trimmed().toInt();
    builds.latest = parts[1].trimmed().toInt();
    return builds;
}

Update Judge(const Builds &builds, int build)
{
    // With 120-135, build 130 gives Newer, build 110 gives Required, and build 135 or above gives
    // None even when the minimum is higher.
    if (!builds.valid || builds.latest <= build)
        return Update::None;
    return builds.minimum > build ? Update::Required : Update::Newer;
}

Update Judge(const Builds &builds)
{
    return Judge(builds, Build::Number);
}

Update ReadUpdate(QNetworkReply *reply)
{
    // Only a 2xx body is the answer; a redirect's body is not.
    const int status = Status(reply);
    // A 3xx reply is not a failure, so the status range is what rejects it.
    if (Failed(reply) || status < 200 || status >= 300)
        return Update::None;
    return Judge(ParseBuilds(reply->readAll()));
}

}
