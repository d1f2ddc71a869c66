/*
 * Hands out prepared statements by their text: acquire reuses an idle entry or prepares a new one,
 * release closes its result and stamps it with a rising clock, and evictIdle drops the least
 * recently used idle entries when the count reaches capacity. clear moves entries still in use to
 * m_dropped and marks them stale, so the release that follows destroys them instead of keeping
 * them.
 */
#include "statementcache.h"

#include <algorithm>

PreparedStatement *StatementCache::acquire(DbSession &session, const QString &sql, bool *prepared)
{
    if (prepared)
        *prepared = false;
    // operator[] creates an empty list for a text not seen before.
    auto &list = m_byText[sql];
    for (auto &ps : list) {
        if (!ps->inUse) {
            ps->inUse = true;
            return ps.get();
        }
    }
    // Only idle entries go, so when every entry is in use nothing is evicted and the count passes
    // capacity.
    if (m_count >= m_capacity)
        evictIdle();
    auto fresh = std::make_unique<PreparedStatement>();
    fresh->sql = sql;
    PositionalSql positional = ToPositional(sql);
    if (prepared)
        *prepared = true;
    fresh->stmt = session.prepare(positional.sql);
    fresh->paramNames = std::move(positional.names);
    const int columns = fresh->stmt->columnCount();
    for (int i = 0; i < columns; ++i)
        fresh->columns << fresh->stmt->columnName(i);
    list.push_back(std::move(fresh));
    ++m_count;
    PreparedStatement *ps = list.back().get();
    ps->inUse = true;
    return ps;
}

void StatementCache::release(PreparedStatement *ps)
{
    if (!ps)
        return;
    if (ps->stale) {
        // Destroys the entry, so the caller's pointer is dangling after this call.
        std::erase_if(m_dropped, [ps](const auto &p) { return p.get() == ps; });
        return;
    }
    // An unfinished result keeps a desktop database's read lock.
    ps->stmt->close();
    ps->inUse = false;
    // Each release ticks the clock, so a larger lastUse means more recently released.
    ps->lastUse = ++m_clock;
}

void StatementCache::clear()
{
    for (auto &[text, list] : m_byText) {
        for (auto &ps : list) {
            if (ps->inUse) {
                ps->stale = true;
                m_dropped.push_back(std::move(ps));
            }
        }
    }
    m_byText.clear();
    m_count = 0;
}

void StatementCache::evictIdle()
{
    // The least recently used tenth goes: texts built from a user's choices
    // (filters, sort orders) must not grow the cache without end.
    std::vector<std::pair<quint64, PreparedStatement *>> idle;
    for (auto &[text, list] : m_byText)
        for (auto &ps : list)
            if (!ps->inUse)
                idle.emplace_back(ps->lastUse, ps.get());
    // Pairs sort by lastUse first, so the oldest idle entries come first.
    std::sort(idle.begin(), idle.end());
    // Capacity 200 gives 20 victims; any capacity below 20 still gives 1.
    const size_t n = std::max<size_t>(1, size_t(m_capacity) / 10);
    for (size_t i = 0; i < idle.size() && i < n; ++i) {
        PreparedStatement *victim = idle[i].second;
        auto it = m_byText.find(victim->sql);
        std::erase_if(it->second, [victim](const auto &p) { return p.get() == victim; });
        if (it->second.empty())
            m_byText.erase(it);
        --m_count;
    }
}
