#pragma once
// The least SQL of the benchmarks: statements on the databases' own C APIs
// (SQLite's sqlite3_* functions, Firebird's IMaster/IAttachment interfaces),
// with nothing of the program's data layer, nor of Qt SQL, in between. A
// benchmark compares the program's work with the same rows read or written
// here.
//
// Parameters are named as the program writes them (":NAME") or positional
// ("?"). Outside begin()/commit() a reading statement runs in one kept
// read-only, read-committed transaction (server) and a writing statement in
// a transaction of its own, committed at once. Every failure throws
// std::runtime_error with the database's message.
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class RawStatement;
class RawQuery;

class RawDb {
public:
    // Opens the database file (desktop) or the database at this path on the
    // local server, as SYSDBA with TOBRIX_FB_PASSWORD (default masterkey).
    static std::unique_ptr<RawDb> open(const QString &path, bool server);
    virtual ~RawDb() = default;

    virtual bool server() const = 0;
    // A write transaction: read-write, read committed, waiting for a
    // concurrent writer (server); BEGIN (desktop).
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual std::unique_ptr<RawStatement> prepare(const QString &sql) = 0;
    // The key of the last row inserted on this connection (desktop only;
    // the server kind reads it with RETURNING).
    virtual qint64 lastInsertRowid() const { return 0; }

    // The statement for this text, prepared on its first use and kept, as
    // the program keeps its own.
    RawQuery &query(const QString &sql);
    // How the database would run the text: SQLite's EXPLAIN QUERY PLAN
    // lines, Firebird's plan.
    virtual QString plan(const QString &sql) = 0;

protected:
    // Statements go before the connection they were prepared on.
    void dropQueries();

private:
    std::map<QString, std::unique_ptr<RawQuery>> m_queries;
};

// One prepared statement; prepared once, executed as often as wanted.
class RawQuery {
public:
    RawQuery(RawDb &db, const QString &sql);
    ~RawQuery();
    RawQuery(const RawQuery &) = delete;
    RawQuery &operator=(const RawQuery &) = delete;

    // By name without the colon, or by 0-based position.
    RawQuery &bind(const QString &name, const QVariant &value);
    RawQuery &bind(int position, const QVariant &value);

    void exec();
    // The next row; an INSERT ... RETURNING gives its one row here.
    bool next();
    int columns() const;
    bool isNull(int column) const;
    // Integers as qint64, scaled decimals and floats as double, text as
    // QString, dates as QDate, blobs as QByteArray.
    QVariant value(int column) const;
    double toDouble(int column) const;
    qint64 toInt(int column) const;
    // Appends the value as text, as a writer of a text file takes it (the
    // engine's own text where it has one; numbers with 15 significant
    // digits; nothing for NULL).
    void appendText(int column, QByteArray &out) const;
    qint64 rowsAffected() const;
    // Closes the open rows; the statement stays prepared.
    void finish();

private:
    std::unique_ptr<RawStatement> m_st;
};

// The least a reader of a list does: runs the text (kept prepared) and reads
// every value of every row. Returns the number of rows.
long RawReadAll(RawDb &db, const QString &sql, const std::vector<std::pair<QString, QVariant>> &binds = {});

// What a database's statement does; RawQuery is its handle.
class RawStatement {
public:
    virtual ~RawStatement() = default;
    virtual void bind(const QString &name, const QVariant &value) = 0;
    virtual void bind(int position, const QVariant &value) = 0;
    virtual void exec() = 0;
    virtual bool next() = 0;
    virtual int columns() const = 0;
    virtual bool isNull(int column) const = 0;
    virtual QVariant value(int column) const = 0;
    virtual double toDouble(int column) const = 0;
    virtual qint64 toInt(int column) const = 0;
    virtual void appendText(int column, QByteArray &out) const;
    virtual qint64 rowsAffected() const = 0;
    virtual void finish() = 0;
};
