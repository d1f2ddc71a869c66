#pragma once
// The one database connection of the program (ZConnection of the data module).
// Wraps a QSqlDatabase, opens lazily on first use, and keeps the keys that
// this very connection's inserts were given, so GetLastID never answers with
// another client's key.
#include "statementcache.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <memory>

enum class DbKind { SQLite, FireBird };

class Connection {
public:
    explicit Connection(const QString &connectionName = QStringLiteral("tobrix"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Properties as the data module's connection knows them.
    void setKind(DbKind kind) { m_kind = kind; }
    DbKind kind() const { return m_kind; }
    bool isServer() const { return m_kind == DbKind::FireBird; }
    void setHostName(const QString &h) { m_host = h; }
    void setDatabase(const QString &d) { m_database = d; }
    void setUser(const QString &u) { m_user = u; }
    void setPassword(const QString &p) { m_password = p; }
    void setPort(int port) { m_port = port; }
    const QString &database() const { return m_database; }

    // Opens on first use; throws DbError when it cannot.
    QSqlDatabase &db();
    bool isOpen() const;
    void close();

    // Transaction nesting: only the outermost level talks to the database.
    // On the server kind the outermost level is a read-write, read-committed
    // transaction.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    int transactionDepth() const { return m_depth; }

    // Server kind: reads outside a Transaction guard share one read-only,
    // read-committed transaction, begun by the first of them and committed
    // when a write transaction begins or the connection closes. Does nothing
    // on the desktop kind, inside a guard, or when one is already open.
    void beginReadIfNeeded();
    // Whether server reads outside a guard get fresh data only by being
    // prepared again at every execution (no read transaction could be had).
    bool readsPrepareEachTime() const { return isServer() && !m_readMode; }

    // Changes whenever the server transaction that statements run in ends
    // (never on the desktop kind): a result set opened under an older serial
    // can no longer be fetched.
    quint64 transactionSerial() const { return m_serial; }
    // Whether a statement prepared in an ended transaction can run in the
    // present one. The server driver keeps the handle of the transaction a
    // statement was prepared in; only the program's client library
    // functions (transactionmode.h) let it run on, otherwise it is prepared
    // again.
    bool statementsOutliveTransactions() const { return !isServer() || m_followsTransactions; }

    StatementCache &statements() { return *m_statements; }
    std::shared_ptr<StatementCache> sharedStatements() { return m_statements; }

    void rememberInsert(const QString &table, qint64 id) { m_lastIds[table.toUpper()] = id; }
    qint64 lastInsertId(const QString &table) const { return m_lastIds.value(table.toUpper(), 0); }

    const QString &name() const { return m_name; }

    // Not empty: the database may be read but not written; every write is
    // refused with this text before it reaches the database.
    void setWriteRefusal(const QString &message) { m_writeRefusal = message; }
    QString writeRefusal() const { return m_writeRefusal; }

private:
    void endRead();
    void transactionEnded();

    QString m_name;
    DbKind m_kind = DbKind::SQLite;
    QString m_host, m_database, m_user, m_password;
    int m_port = -1;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_readOpen = false;
    bool m_readMode = true; // cleared when the driver ignored the read mode
    bool m_followsTransactions = false;
    quint64 m_serial = 1;
    QHash<QString, qint64> m_lastIds;
    std::shared_ptr<StatementCache> m_statements = std::make_shared<StatementCache>();
    QSqlDatabase m_db;
    QString m_writeRefusal;
};
