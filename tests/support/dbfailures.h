#pragma once
// Failures a database can hand the program in the middle of its work: a
// commit it refuses once, and a server that ends the program's connection.
// Also a second connection that sees only what was committed.
#include "connection.h"

#include <QList>
#include <QVariantMap>
#include <memory>
#include <ostream>

// Rows readable in test failures: "{COLUMN=value, ...}".
void PrintTo(const QVariantMap &row, std::ostream *os);

// Which commit the database refuses next, once.
enum class Refuse {
    Writing, // the next commit of a transaction that changed OPERATION
    Any,     // the very next commit, a read transaction's included
};

// Server: a database trigger ON TRANSACTION COMMIT raises while a session
// variable asks for it, and clears the variable as it raises (context
// variables are not undone by the rollback), so exactly one commit fails.
// Desktop: temporary triggers on OPERATION leave a deferred foreign key
// violation behind, which fails COMMIT; a temporary table arms them. The
// rollback undoes the disarming a trigger could do, so the test disarms
// (CommitRefusalOver) once the refusal was seen. Refuse::Any is for the
// server's read transaction; the desktop kind reads without one.
void RefuseNextCommit(Refuse which);
// Desktop: disarms. Server: checks that the trigger fired (it disarmed
// itself). False when the refusal was never met.
bool CommitRefusalOver();

// A connection of its own to the test database of dm (same kind, same file
// or server database), which sees only what other connections committed.
std::unique_ptr<Connection> SecondConnection();
// Every OPERATION row, column by column, in key order, read on `c`.
QList<QVariantMap> OperationRowsOn(Connection &c);
// What a second connection sees of OPERATION.
QList<QVariantMap> CommittedOperations();

// Server: the attachment id of the program's connection (opens it).
qint64 ProgramAttachment();
// Server: ends the attachment from a second connection, as an administrator
// or the server's shutdown would.
void EndAttachment(qint64 attachmentId);

// Ends the process with a failure when the scope is not left within the
// bound: a hang is reported as such instead of stalling the suite.
class HangGuard {
public:
    HangGuard(const char *what, int seconds);
    ~HangGuard();
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
