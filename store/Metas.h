#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

// The "metas" table: small values kept per item or exam under a numbered key. Key 0 holds a
// media item's remembered position or an exam's last attempt, and the other keys are named
// by their users (Progress::Key). Reads give nothing where the row or the table is missing.
namespace Store::Metas {
struct Row
{
    QByteArray id;
    int num = 0;
    QByteArray buf;
};

// Key 0: the media item's remembered position.
std::optional<int> Position(const QByteArray &id);
// Key 0: when the exam was last attempted.
std::optional<qint64> Attempted(const QByteArray &id);
// Key 0: the position of a media item, or the time of an exam's attempt.
bool Remember(const QByteArray &id, qint64 num);

// The row's buf, empty where there is none.
QByteArray Buf(const QByteArray &id, int key);
bool Put(const QByteArray &id, int key, int num, const QByteArray &buf);
// Writes num 1 and no buf: a marker.
void PutMarker(const QByteArray &id, int key);
// The rows of the given items under `key`, a few queries whatever their number.
QList<Row> Many(int key, const QList<QByteArray> &ids);
// Drops the rows of the given items under keys 0, `first` and `second`.
void Forget(const QList<QByteArray> &ids, int first, int second);

// Writes buf and no num.
bool PutBuf(const QByteArray &id, int key, const QByteArray &buf);
bool Remove(const QByteArray &id, int key);
// True only when the row is seen to be gone.
bool Absent(const QByteArray &id, int key);
// Every row under key 2 (pending viewing records) as id and buf; false when the read failed.
bool Pending(QList<QPair<QByteArray, QByteArray>> *rows);
bool RemovePending();
}
