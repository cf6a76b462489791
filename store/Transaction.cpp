/*
 * Thin wrappers over the default connection's transaction calls, each returning whether the driver
 * succeeded.
 */
#include "store/Transaction.h"

#include <QSqlDatabase>

namespace Store::Transaction {
bool Begin()
{
    return QSqlDatabase::database().transaction();
}

bool Commit()
{
    return QSqlDatabase::database().commit();
}

bool Rollback()
{
    return QSqlDatabase::database().rollback();
}
}
