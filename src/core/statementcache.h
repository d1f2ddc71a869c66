#pragma once
// The prepared statements of one connection, kept by their text: a text is
// prepared once and executed many times, whichever Statement object runs
// it. Each entry also keeps its result's column names, read once: asking
// the server driver for them makes it query the system tables about every
// decimal column.
#include <QHashFunctions>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct PreparedStatement {
    QString sql;
    QSqlQuery query;
    bool prepared = false;
    // The connection's transaction serial when it was prepared: where
    // statements do not outlive transactions it is prepared again under a
    // newer one (Connection::statementsOutliveTransactions).
    quint64 serial = 0;
    bool inUse = false;
    // Dropped instead of kept when its Statement lets go of it.
    bool stale = false;
    quint64 lastUse = 0;
    QStringList columns;
    bool columnsRead = false;
    // Names as callers spell them, with their index.
    std::vector<std::pair<QString, int>> lookups;

    PreparedStatement(const QSqlDatabase &db, const QString &text) : sql(text), query(db)
    {
        query.setForwardOnly(true);
    }
};

class StatementCache {
public:
    explicit StatementCache(int capacity = 200) : m_capacity(capacity) {}
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // An idle entry for the text, or a new unprepared one; it stays in use
    // until released. Two Statements running one text at once get two.
    PreparedStatement *acquire(const QSqlDatabase &db, const QString &sql);
    // Ends the entry's result set and keeps it for the next user of its text.
    void release(PreparedStatement *ps);
    // Forgets every entry (after a schema change, or when the connection
    // closes); entries in use go when they are released.
    void clear();
    int size() const { return m_count; }

private:
    void evictIdle();

    int m_capacity;
    int m_count = 0;
    quint64 m_clock = 0;
    struct TextHash {
        size_t operator()(const QString &s) const { return qHash(s); }
    };
    std::unordered_map<QString, std::vector<std::unique_ptr<PreparedStatement>>, TextHash> m_byText;
    std::vector<std::unique_ptr<PreparedStatement>> m_dropped; // stale ones still in use
};
