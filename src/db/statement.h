#pragma once
// One SQL statement on a Connection. Values are always bound by name (never
// pasted into the text); every failure (prepare, execute, a row that cannot
// be fetched) is thrown as DbError. Reading converts the engines'
// differences (SQLite dates come back as text) in one place.
//
// The text is prepared once per connection and kept (StatementCache), so
// creating a Statement for a text that ran before costs no preparation. On
// the server kind a read outside a Transaction guard runs in the
// connection's read transaction; any other statement outside a guard runs
// in a write transaction of its own. A name that is not bound is NULL: the
// values of an earlier user of the same text never carry over.
#include "dberror.h"
#include "statementcache.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

class Connection;
class DbStatement;

class Statement {
public:
    Statement(Connection &conn, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binding by name, without the leading colon.
    Statement &bind(const QString &name, const QVariant &value);
    Statement &bindInt(const QString &name, qint64 v) { return bind(name, QVariant(v)); }
    Statement &bindDouble(const QString &name, double v) { return bind(name, QVariant(v)); }
    Statement &bindText(const QString &name, const QString &v) { return bind(name, QVariant(v)); }
    Statement &bindDate(const QString &name, const QDate &v);
    // Raw bytes (scrambled credentials): compared byte for byte.
    Statement &bindBytes(const QString &name, const QByteArray &v);
    Statement &bindNull(const QString &name, QMetaType::Type type = QMetaType::Int);
    // A name's place among this statement's values, found once: a writer
    // that binds the same names row after row (an import) binds by it
    // without looking each name up again. The name stays NULL until bound.
    int slot(const QString &name);
    Statement &bindAt(int slot, const QVariant &value);

    void exec();
    // Runs an INSERT and returns the key the database gave this very row
    // (SQLite: the connection's last insert rowid; Firebird: RETURNING ID).
    qint64 execInsert(const QString &table);

    bool next();
    int rowsAffected() const;

    bool isNull(const QString &column) const;
    QVariant value(const QString &column) const;
    qint64 toInt(const QString &column) const;
    double toDouble(const QString &column) const;
    QString toText(const QString &column) const;
    QDate toDate(const QString &column) const;
    QByteArray toBytes(const QString &column) const;
    QVariant value(int index) const;

    // The result's column names, as the database gives them (known after
    // exec, whether or not there are rows).
    const QStringList &columnNames() const;
    int columnCount() const { return int(columnNames().size()); }
    // The index of a result column by name, case-blind; -1 when absent.
    int columnIndex(const QString &column) const;

    // The engine's current row, for readers that take values by index
    // without a QVariant (TRowReader).
    const DbStatement &row() const { return cursor(); }

    // Ends the result set; the prepared text stays ready for its next run.
    void finish();
    const QString &sql() const { return m_sql; }

private:
    void prepareIfNeeded(const QString &sql);
    void run();
    [[noreturn]] void failed(DbError &e);
    DbStatement &cursor() const;
    int checkedIndex(const QString &column) const;
    // A value read from the current row; a failure (a lost connection while
    // a blob is read) is noted on the connection and thrown.
    template <typename F>
    auto readValue(F f) const -> decltype(f())
    {
        try {
            return f();
        } catch (DbError &e) {
            noteFailure(e);
            throw;
        }
    }
    void noteFailure(DbError &e) const;
    // Gives the prepared text back to the cache for the next user.
    void releasePrepared();
    // Tells the connection what a write inside a booking touched.
    void noteWritten();
    const PreparedStatement &executed() const;

    Connection &m_conn;
    std::shared_ptr<StatementCache> m_cache;
    QString m_sql;
    std::vector<std::pair<QString, QVariant>> m_binds;
    // For each placeholder of m_prepared, its value's index in m_binds (-1:
    // NULL), kept while neither the prepared text nor the names bound change.
    std::vector<int> m_placed;
    const PreparedStatement *m_placedFor = nullptr;
    size_t m_placedBinds = 0;
    // Held from the first run until finish() or a schema change; the cache
    // keeps it ready for the next Statement of the same text.
    PreparedStatement *m_prepared = nullptr;
    // The connection's transaction serial when the result set was opened.
    quint64 m_runSerial = 0;
};

// Whether the text only reads (SELECT or WITH, whatever comments come
// first): on the server kind such a
// statement runs in the read transaction, anything else in a write one.
bool IsReadingSql(const QString &sql);
// Whether the text changes the schema: prepared statements are dropped
// first, since they hold the objects they name and remember their columns.
bool IsSchemaSql(const QString &sql);

// A date column as a QDate, whatever form the engine returned it in
// (SQLite: text).
QDate dateFromVariant(const QVariant &v);

