#pragma once

// One commit for several writes on the default connection, where the writes are made by
// different parts of the program. Begin is false where no transaction could be opened: the
// writes then go on one by one.
namespace Store::Transaction {
bool Begin();
bool Commit();
bool Rollback();
}
