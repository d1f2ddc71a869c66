#pragma once
// What Connection and Statement need from a database engine: a session (the
// attachment with its transactions) and its prepared statements. One
// implementation talks to SQLite through its C API, the other to a Firebird
// server through the client library's own interfaces.
//
// Every failure is thrown as DbError with the engine's text; a session whose
// server connection is gone says so with DbError::connectionLost().
#include "dberror.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

class DbStatement {
public:
    virtual ~DbStatement() = default;

    // Runs the statement with its positional values (null pointer: NULL).
    // A statement that returns rows is then placed before its first row.
    virtual void execute(const std::vector<const QVariant *> &params) = 0;
    // The next row; false after the last. A failing row throws.
    virtual bool fetch() = 0;
    // Ends the result set; the statement stays prepared.
    virtual void close() noexcept = 0;
    // Lets go of the engine's objects: the session is going away. Every
    // later call throws.
    virtual void drop() noexcept = 0;
    // False once dropped.
    virtual bool alive() const = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual qint64 rowsAffected() const = 0;

    // The current row's values. Text bytes stay valid until the next fetch,
    // execute or close of this statement, whatever else is read meanwhile.
    virtual bool isNull(int column) const = 0;
    virtual qint64 toInt(int column) const = 0;       // NULL reads 0
    virtual double toDouble(int column) const = 0;    // NULL reads 0
    virtual std::string_view textBytes(int column) const = 0; // UTF-8; NULL reads empty
    virtual qint32 julianDay(int column) const = 0;   // 0 for NULL or no date
    // Integers as qint64, decimals as double, text as QString, dates as
    // QDate (SQLite: as the text it stores), bytes as QByteArray, NULL as an
    // invalid QVariant.
    virtual QVariant value(int column) const = 0;

    // How the engine runs the statement: SQLite's EXPLAIN QUERY PLAN lines
    // joined by "; ", Firebird's plan. A failure throws.
    virtual QString plan() const = 0;
};

class DbSession {
public:
    virtual ~DbSession() = default;

    // The write transaction of a booking (read-write, read committed).
    virtual void beginWrite() = 0;
    // A commit that fails rolls the transaction back and throws.
    virtual void commitWrite() = 0;
    virtual void rollbackWrite() noexcept = 0;
    // The shared read transaction of statements outside a booking: begun
    // when missing (server only; SQLite reads in autocommit).
    virtual void ensureRead() = 0;
    // Commits the read transaction when there is one (rolls it back when the
    // commit is refused: nothing was written in it).
    virtual void endRead() noexcept = 0;
    virtual bool readOpen() const = 0;
    // One calculation's reads in one snapshot: a read-only concurrency
    // transaction on the server, a read transaction on SQLite. Statements
    // run in it until endSnapshot, except those of a booking begun meanwhile.
    virtual void beginSnapshot() = 0;
    virtual void endSnapshot() noexcept = 0;

    // Prepares a text whose values are '?' placeholders.
    virtual std::unique_ptr<DbStatement> prepare(const QString &sql) = 0;
    // SQLite: the key of the last row this connection inserted.
    virtual qint64 lastInsertId() const = 0;

    // Server kind: the number of the write transaction under way, as its
    // rows carry it (RDB$RECORD_VERSION); 0 when there is none.
    virtual qint64 writeTransactionNumber() { return 0; }

    // Ends the session in order: statements, transactions, attachment. After
    // a lost connection nothing waits on the network.
    virtual void close(bool lost) noexcept = 0;

    // Called from another thread than the session's own: the call under way
    // (a statement waiting for a lock or for the server, a fetch) fails soon
    // instead of running on, and so does every later one; the session is
    // then only closed, without waiting on the server.
    virtual void interrupt() noexcept = 0;
};

struct ServerParams {
    QString host, database, user, password;
    int port = -1;
    // The SQL role the session works with (empty: none).
    QString role;
};

// Why a server session could not be opened: the server cannot be reached
// (a lost connection, like any other network failure), it refused the user
// name or password, or it cannot open the database named.
enum class ServerOpenFailure { Unreachable, Login, Database };
class ServerOpenError : public DbError {
public:
    ServerOpenError(const QString &text, ServerOpenFailure why)
        : DbError(text, QString(), why == ServerOpenFailure::Unreachable), m_why(why) {}
    ServerOpenFailure why() const { return m_why; }

private:
    ServerOpenFailure m_why;
};

// Seconds a statement, fetch or commit on the server may go without an
// answer before it is cancelled as a lost connection (0: no limit).
void SetServerWaitLimit(int seconds);

// DbError when the database cannot be opened (ServerOpenError for a server).
// `interrupted`, when given, cuts short a wait for another program's lock
// already while the file is being opened (before interrupt() can reach the
// session).
std::unique_ptr<DbSession> OpenSqliteSession(const QString &path, const std::atomic<bool> *interrupted = nullptr);
// What a failure of the desktop backend says about its file.
enum class FileFailure {
    Moved,       // the file opened is no longer at its place: moved, deleted or replaced
    CannotOpen,  // the file (or its journal) cannot be opened
    Full,        // no space left on the disk
    Busy,        // another program holds the file locked
    NotWritable, // no right to write the file
    InputOutput, // the system fails to read or write it
    Damaged,     // the engine cannot read it: garbled, or no database
    Other,       // a failure that is not about the file
};
// How the desktop backend words a failure that is about its file, for the
// user: the layer that knows the interface language registers the wording.
// It returns an empty text for a failure that is not about the file.
using FileFailureWording = QString (*)(FileFailure failure, const QString &absolutePath);
void SetFileFailureWording(FileFailureWording wording);
std::unique_ptr<DbSession> OpenFirebirdSession(const ServerParams &params);
// How a write the server refused (AccessRefused) is told the user: the layer
// that knows the user and the interface language registers the wording,
// which gets the refused command's form and name (both empty when the
// refusal names none).
using AccessRefusalWording = QString (*)(const QString &form, const QString &action);
void SetAccessRefusalWording(AccessRefusalWording wording);
// The registered wording's text; the server's own text without one.
QString AccessRefusalText(const AccessRefused &refusal);
// How a key clash (KeyClash) is told the user, registered in the same way.
using KeyClashWording = QString (*)();
void SetKeyClashWording(KeyClashWording wording);
// The registered wording's text; the server's own text without one.
QString KeyClashText(const KeyClash &clash);

// Named values (":NAME", the same name possibly twice) turned into '?'
// placeholders, outside string literals, quoted names and comments. The
// names come in the order of their placeholders. PSQL bodies (schema
// statements, EXECUTE BLOCK) keep their text: their ":name" are variables.
struct PositionalSql {
    QString sql;
    std::vector<QString> names; // upper case
};
PositionalSql ToPositional(const QString &sql);

// What a bound value travels to either engine as. NULL is a null QVariant of
// any type, a null text or byte array and an invalid date: what Qt's own SQL
// layer stored as NULL.
enum class BoundKind { Null, Integer, Real, Date, DateTime, Bytes, Text };
BoundKind KindOfBound(const QVariant *v);

// Where the statement itself begins: after blanks, opening brackets and
// comments of either form.
qsizetype SqlStatementStart(const QString &sql);

// "yyyy-MM-dd" (how the desktop kind stores dates) read without the general
// parser; anything else through dateFromVariant. 0 when it is no date.
qint32 JulianDayOfText(const char *text, int length);
