#pragma once
// The one database connection of the program (ZConnection of the data module).
// Wraps a QSqlDatabase, opens lazily on first use, and keeps the keys that
// this very connection's inserts were given, so GetLastID never answers with
// another client's key.
#include <QHash>
#include <QSqlDatabase>
#include <QString>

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
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    int transactionDepth() const { return m_depth; }

    void rememberInsert(const QString &table, qint64 id) { m_lastIds[table.toUpper()] = id; }
    qint64 lastInsertId(const QString &table) const { return m_lastIds.value(table.toUpper(), 0); }

    const QString &name() const { return m_name; }

private:
    QString m_name;
    DbKind m_kind = DbKind::SQLite;
    QString m_host, m_database, m_user, m_password;
    int m_port = -1;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    QHash<QString, qint64> m_lastIds;
    QSqlDatabase m_db;
};
