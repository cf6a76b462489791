#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>

// The "uploads" table: the outbox of reports for the course server, each kept until the
// server has taken it.
namespace Store::Uploads {
// The new row's id, or -1 where it could not be stored.
qint64 Add(const QByteArray &body);
void Remove(qint64 id);
// Every row as id and body, in the table's order.
QList<QPair<int, QByteArray>> All();
// Whether a waiting body starts with `prefix`.
bool Holds(const QByteArray &prefix);
}
