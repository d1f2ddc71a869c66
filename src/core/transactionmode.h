#pragma once
// The kind of transaction a server connection begins. Qt's Firebird driver
// begins every transaction with the server's defaults (a read-write
// snapshot); these modes are what the program asks for instead.
#include <QSqlDatabase>

enum class ServerTransactionMode {
    // Read-only, read committed: every statement sees what is committed when
    // it runs, never waits for a writer, and does not hold back the server's
    // clean-up of old row versions however long it stays open.
    Read,
    // Read-write, read committed, waiting for a concurrent writer of the same
    // row rather than failing at once.
    Write,
};

// Begins the driver's transaction on the server connection `db` in `mode`.
// From then on, a statement prepared in an earlier transaction of the same
// connection runs in this one (see transactionmode.cpp). Returns false when
// the driver could not begin one (its lastError() says why). *applied tells
// whether the program's client library functions are in use; when they are
// not, the transaction has the server's defaults and a statement stays tied
// to the transaction it was prepared in.
bool BeginServerTransaction(QSqlDatabase &db, ServerTransactionMode mode, bool *applied);

// How many transactions this process has begun on any server connection,
// the driver's own ones included: benchmarks print it per operation.
qint64 ServerTransactionsBegun();
