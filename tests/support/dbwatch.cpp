#include "dbwatch.h"

#include "dbbackend.h"
#include "dberror.h"
#include "dbobserver.h"
#include "dmunit.h"
#include "statement.h"

#include <thread>

namespace {

// Passes everything on to the watcher it replaced.
class ChainedWatcher : public DbObserver {
public:
    ChainedWatcher() : m_next(TheDbObserver.exchange(this)) {}
    ~ChainedWatcher() override { TheDbObserver.store(m_next); }
    ChainedWatcher(const ChainedWatcher &) = delete;
    ChainedWatcher &operator=(const ChainedWatcher &) = delete;

    void prepared(const DbStatement &statement) override
    {
        if (m_next)
            m_next->prepared(statement);
    }
    void executed(const DbStatement &statement) override
    {
        if (m_next)
            m_next->executed(statement);
    }
    void ran(const DbStatement &statement) override
    {
        if (m_next)
            m_next->ran(statement);
    }
    void serverTransactionBegun() override
    {
        if (m_next)
            m_next->serverTransactionBegun();
    }

private:
    DbObserver *m_next;
};

class Counter : public ChainedWatcher {
public:
    std::atomic<qint64> Prepared{0}, Executed{0};

    void prepared(const DbStatement &statement) override
    {
        ++Prepared;
        ChainedWatcher::prepared(statement);
    }
    void executed(const DbStatement &statement) override
    {
        ++Executed;
        ChainedWatcher::executed(statement);
    }
};

Counter &TheCounter()
{
    static Counter counter;
    return counter;
}

// The plan of the first statement this thread runs: a reader on a thread of
// its own (the journal's order) may run statements meanwhile.
class PlanCatcher : public ChainedWatcher {
public:
    QString Plan;
    bool Caught = false;

    void executed(const DbStatement &statement) override
    {
        if (!Caught && std::this_thread::get_id() == m_thread) {
            Plan = statement.plan();
            Caught = true;
        }
        ChainedWatcher::executed(statement);
    }

private:
    const std::thread::id m_thread = std::this_thread::get_id();
};

} // namespace

qint64 StatementsExecuted()
{
    return TheCounter().Executed.load();
}

qint64 StatementsPrepared()
{
    return TheCounter().Prepared.load();
}

QString PlanOf(Statement &st)
{
    PlanCatcher catcher;
    st.exec();
    st.finish();
    return catcher.Plan;
}

QString PlanOf(const QString &sql)
{
    Statement st(conn(), sql);
    return PlanOf(st);
}

namespace {

// Calls the function after each statement its thread runs, but for those
// the function runs itself.
class AfterEach : public ChainedWatcher {
public:
    explicit AfterEach(std::function<void()> f) : m_f(std::move(f)) {}
    void ran(const DbStatement &statement) override
    {
        if (!m_inside && std::this_thread::get_id() == m_thread) {
            m_inside = true;
            try {
                m_f();
            } catch (...) {
                m_inside = false;
                throw;
            }
            m_inside = false;
        }
        ChainedWatcher::ran(statement);
    }

private:
    std::function<void()> m_f;
    bool m_inside = false;
    const std::thread::id m_thread = std::this_thread::get_id();
};

} // namespace

AfterEachStatement::AfterEachStatement(std::function<void()> f)
{
    // The counter stays installed for the process: put it below this one,
    // so that this one is the last installed when it goes.
    TheCounter();
    m_watcher = std::make_unique<AfterEach>(std::move(f));
}

AfterEachStatement::~AfterEachStatement() = default;

PageCacheOff::PageCacheOff()
{
    if (conn().dialect().isServer())
        return;
    Statement size(conn(), QStringLiteral("PRAGMA cache_size"));
    size.exec();
    if (!size.next())
        return;
    m_size = size.value(0).toLongLong();
    Statement(conn(), QStringLiteral("PRAGMA cache_size=0")).exec();
}

PageCacheOff::~PageCacheOff()
{
    if (!m_size)
        return;
    // A connection lost meanwhile fails the test by itself; ending the
    // whole run here would hide which.
    try {
        Statement(conn(), QStringLiteral("PRAGMA cache_size=%1").arg(*m_size)).exec();
    } catch (const DbError &) {
    }
}
