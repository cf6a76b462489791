#pragma once
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <type_traits>

class QNetworkReply;

// What the player sends to the course server and what it reads from the answers, in one
// place: the endpoint and the addresses derived from it, the request bodies, and readers for
// the replies. Everything read from a reply is untrusted and gives a defined value.
namespace CourseServer {

// Protocol version: the second byte of every request and the endpoint's "p".
inline constexpr int Protocol = 2;

enum Op : quint8 { OpRefresh = 11, OpExamCheck = 50, OpViewingRecord = 110, OpExamMark = 111 };

// ---- Addresses

// The endpoint template (with %1 protocol, %2 build number, %3 product id) filled in.
QString Api(const QString &pattern);
// The build's endpoint.
const QString &Api();
// Points the program at another server from now on (a test's local server); takes a
// template like the build setting's.
void SetApi(const QString &pattern);
// Another path on the endpoint's server with the same query: `path` goes in front of the
// first "?" (an endpoint without a query gets `path` appended).
QString Address(const QString &path, const QString &endpoint = Api());
// The update check: "player/?" in place of the "?".
QString UpdateAddress(const QString &endpoint = Api());
// A course picture: "img/" + name + "?" in place of the "?". The name's path segments are
// percent-encoded, so a name holding "?", "#", "%" or spaces still names the file it names.
QString PictureAddress(const QString &name, const QString &endpoint = Api());

// A POST of one of the operations: the only header of its own is the octet-stream type.
QNetworkRequest PostRequest(const QString &address = Api());
// A GET (update check, pictures): no header of its own.
QNetworkRequest GetRequest(const QString &address);

// ---- Request bodies: operation code, protocol version, then the fields without separators.

// Big-endian two's complement, 4 bytes for 32-bit and 8 bytes for 64-bit integers.
template <typename T> QByteArray Num2Buf(T value)
{
    static_assert(std::is_same_v<T, qint32> || std::is_same_v<T, qint64>, "32- or 64-bit integers only");
    QByteArray buffer;
    QDataStream(&buffer, QIODevice::WriteOnly) << value;
    return buffer;
}

QByteArray Frame(quint8 op);

// Operation 11. `sync` is the stored document stamp (0 when none); of the server `stamp`
// bytes 8-11 are echoed, zero bytes standing in for what is missing (all four when empty).
QByteArray RefreshBody(const QByteArray &token, const QByteArray &lid, const QByteArray &cid,
                       qint64 sync, const QByteArray &stamp);

// Operation 50: no token and no cid.
QByteArray ExamCheckBody(const QByteArray &lid, const QByteArray &examId);

// The outbox's code for a new request (-1, -2, ...) to operation 109 - code; -1 for a code
// that names no operation (0 or above, or past 255).
int OutboxOp(int code);
// A new outbox request: operation 109 - code, token, lid, cid, payload. Empty for a code
// that names no operation.
QByteArray OutboxBody(int code, const QByteArray &token, const QByteArray &lid, const QByteArray &cid,
                      const QByteArray &payload);
// Operation 110 (outbox code -1) with a payload from ViewingPayload.
QByteArray ViewingRecordBody(const QByteArray &token, const QByteArray &lid, const QByteArray &cid,
                             const QByteArray &payload);
// Operation 111 (outbox code -2) with an outcome from ExamOutcome.
QByteArray ExamMarkBody(const QByteArray &token, const QByteArray &lid, const QByteArray &cid,
                        const QByteArray &outcome);

// One watched span, in units of 5 seconds.
struct VView
{
    qint16 start = 0;
    qint16 end = 0;
};
bool operator==(const VView &a, const VView &b);

// Seconds to units of 5 seconds: nearest, halves away from zero, held to the 16-bit range
// (NaN gives 0).
qint16 Units(double seconds);
VView Span(double startSeconds, double endSeconds);
// Media id (12 bytes) then start and end of every span, 16-bit big-endian each.
QByteArray ViewingPayload(const QByteArray &mediaId, const QList<VView> &spans);

struct Answer
{
    QByteArray question; // question id
    int choice = 0;      // index into the question's "opts"; 0 is the correct one
};
// Exam id (12 bytes), the number of correct answers, then every answered question's id
// (12 bytes) and choice. Counts and choices are signed bytes, held to -128..127.
QByteArray ExamOutcome(const QByteArray &examId, int correct, const QList<Answer> &answers);

// ---- Replies

// The HTTP status, 0 when there was no HTTP answer.
int Status(const QNetworkReply *reply);
// A network error or a status of 400 and above. A 3xx reply is not a failure: no redirect
// is followed and it ends without an error.
bool Failed(const QNetworkReply *reply);
// The reply's error number; a failure by status alone counts as QNetworkReply::UnknownServerError.
int ErrorNumber(const QNetworkReply *reply);

// Bytes 8-11 of a server stamp as echoed in the next refresh (see RefreshBody).
QByteArray StampEcho(const QByteArray &stamp);
// Bytes 0-7 of a server stamp as a big-endian number; 0 when it does not fit a signed
// 64-bit integer or the stamp is shorter than 8 bytes.
qint64 DocumentStamp(const QByteArray &stamp);

// The course-refresh reply.
struct RefreshReply
{
    int status = 0;     // HTTP status, 0 without an HTTP answer
    bool ok = false;    // a 2xx answer whose body is a JSON object; nothing below is set otherwise
    QByteArray stamp;   // the first 12 bytes of Base64 "sec"; empty when it is missing, not
                        // Base64 or shorter than 12 bytes
    qint64 sync = 0;    // DocumentStamp(stamp)
    bool course = false; // "crs" with an object "info" and an array "data" (else as if absent)
    QJsonObject info;   // the course document
    QJsonArray data;    // the item list
    QJsonObject learner; // "lcn"."data"; an empty object when missing or not an object
};
// Reads the body only (`status` stays 0, `ok` tells whether it is a JSON object).
RefreshReply ParseRefresh(const QByteArray &body);
// Reads a finished reply, body included.
RefreshReply ReadRefresh(QNetworkReply *reply);

// The exam-check reply: the error number and the "x-wait" header.
struct ExamCheckReply
{
    int error = 0; // 0 when the attempt may start
    int wait = 0;  // seconds still to wait
};
// A decimal number of seconds; 0 when absent, not a number or negative, INT_MAX when larger.
int WaitSeconds(const QByteArray &header);
ExamCheckReply ReadExamCheck(const QNetworkReply *reply);

// The update-check reply "minimum-latest".
struct Builds
{
    bool valid = false; // exactly two parts around one "-"
    int minimum = 0;    // each part read as a decimal number after trimming white space,
    int latest = 0;     // 0 when it is none (or does not fit an int)
};
Builds ParseBuilds(const QByteArray &body);

enum class Update { None, Newer, Required };
// None unless a newer build exists; Required when this build is below the minimum.
Update Judge(const Builds &builds, int build);
Update Judge(const Builds &builds); // for this build
// Anything but a 2xx answer gives None.
Update ReadUpdate(QNetworkReply *reply);

}
