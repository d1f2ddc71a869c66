#pragma once
// Keys of the program's tables. Table names come from the calling code and
// are checked against the fixed list (sqlnames.h).
#include <QString>

// The highest key the table has ever given, deleted rows included: on the
// server the value of the table's key generator, read without moving it; on
// the desktop kind the AUTOINCREMENT mark (or the highest ID, where the table
// keeps none). It never goes down, and costs no count. Errors reach the
// caller.
qint64 LastKeyEverGiven(const QString &table);
// The key the table's next insert takes, for a row that must carry its own
// key in another column. On the server the generator moves on, so no other
// writer gets it; on the desktop kind it is the next key of the write
// transaction the caller holds (the file admits one writer). Errors reach
// the caller.
qint64 ReserveNextKey(const QString &table);
// The document number the entry dialogs propose: the next key of OPERATION,
// so it never repeats a number given before, and equals the row count plus
// one on a journal nothing was deleted from.
QString ProposedOperationNumber();
