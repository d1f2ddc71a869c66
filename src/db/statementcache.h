#pragma once
// The prepared statements of one connection, kept by their text: a text is
// prepared once and executed many times, whichever Statement object runs
// it, in whichever transaction is current. Each entry also keeps its
// placeholders' names and its result's column names.
#include "dbbackend.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct PreparedStatement {
    QString sql;
    std::unique_ptr<DbStatement> stmt;
    // The name of each '?' of the prepared text, in order.
    std::vector<QString> paramNames;
    bool inUse = false;
    // Dropped instead of kept when its Statement lets go of it.
    bool stale = false;
    quint64 lastUse = 0;
    QStringList columns;
    // Names as callers spell them, with their index.
    std::vector<std::pair<QString, int>> lookups;
};

class StatementCache {
public:
    explicit StatementCache(int capacity = 200) : m_capacity(capacity) {}
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // An idle entry for the text, or a new one prepared on the session; it
    // stays in use until released. Two Statements running one text at once
    // get two.
    // *prepared tells whether the text had to be prepared.
    PreparedStatement *acquire(DbSession &session, const QString &sql, bool *prepared = nullptr);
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
