#include "orderread.h"
#include "connection.h"
#include "dberror.h"

#include <algorithm>
#include <chrono>

TOrderRead::TOrderRead(std::unique_ptr<Connection> conn, CountStep count, KeysStep keys, std::function<void()> stepped)
    : m_conn(std::move(conn)), m_stepped(std::move(stepped))
{
    m_thread = std::thread(&TOrderRead::run, this, std::move(count), std::move(keys));
}

TOrderRead::~TOrderRead()
{
    {
        // No news after this: the one who waited for them is going away.
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    if (!m_thread.joinable())
        return;
    // The statement under way is cut short. An interrupt that came between
    // two statements of the desktop kind is not remembered by the engine,
    // so it is repeated until the thread has ended.
    std::unique_lock<std::mutex> g(m_lock);
    while (!m_threadDone) {
        m_conn->interrupt();
        m_ended.wait_for(g, std::chrono::milliseconds(20));
    }
    g.unlock();
    m_thread.join();
}

void TOrderRead::run(CountStep count, KeysStep keys)
{
    Connection &conn = *m_conn;
    auto found = [this](const std::function<void(Found &)> &note) {
        std::lock_guard<std::mutex> g(m_lock);
        note(m_found);
        if (!m_stop)
            m_stepped();
    };
    try {
        // The count first: the grid holds all its rows long before their
        // keys are read (a server's sort waits for every row).
        const long n = count(conn);
        if (m_stop)
            throw OrderReadStopped();
        found([n](Found &f) { f.Count = n; });
        std::vector<qint32> ids = keys(conn, &m_stop);
        conn.close(); // ended in the thread that used it
        found([&ids](Found &f) {
            f.Keys = std::move(ids);
            f.Ended = true;
        });
    } catch (const OrderReadStopped &) {
        conn.close();
        found([](Found &f) { f.Ended = true; });
    } catch (const DbError &e) {
        conn.close();
        found([&e](Found &f) {
            f.Failure = std::make_shared<DbError>(e);
            f.Ended = true;
        });
    } catch (const std::exception &e) {
        conn.close();
        found([&e](Found &f) {
            f.Failure = std::make_shared<DbError>(QString::fromLocal8Bit(e.what()));
            f.Ended = true;
        });
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_threadDone = true;
    m_ended.notify_all();
}

TOrderRead::Found TOrderRead::Take()
{
    std::lock_guard<std::mutex> g(m_lock);
    Found f;
    f.Count = m_found.Count;
    f.Keys = std::move(m_found.Keys);
    m_found.Keys.reset();
    f.Failure = m_found.Failure;
    f.Ended = m_found.Ended;
    return f;
}

TOrderRead::Found TOrderRead::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
    return Take();
}

TPendingOrder::TPendingOrder(TOrderRead::CountStep count, TOrderRead::KeysStep keys, long insertRows)
    : m_count(std::move(count)), m_keys(std::move(keys)), m_insertRows(std::max(1L, insertRows))
{
}

void TPendingOrder::Start(std::unique_ptr<Connection> conn, std::function<void()> stepped)
{
    if (CanStart())
        m_read = std::make_unique<TOrderRead>(std::move(conn), m_count, m_keys, std::move(stepped));
}

TPendingOrder::News TPendingOrder::Take()
{
    News news;
    if (!m_read || m_failed)
        return news;
    TOrderRead::Found found = m_read->Take();
    if (found.Failure) {
        m_failed = true;
        m_read.reset();
        news.Failure = std::move(found.Failure);
        return news;
    }
    if (found.Keys)
        m_found = std::move(found.Keys);
    // A read begun again after a stop counts again: the first count holds.
    if (m_target < 0 && found.Count >= 0) {
        m_target = found.Count;
        news.Counted = true;
    }
    return news;
}

long TPendingOrder::NextStep(long rows) const
{
    return m_failed || rows >= m_target ? 0 : std::min(m_target - rows, m_insertRows);
}

std::optional<std::vector<qint32>> TPendingOrder::TakeKeys(long rows)
{
    if (m_failed || !m_found || m_target < 0 || rows < m_target)
        return std::nullopt;
    std::optional<std::vector<qint32>> keys = std::move(m_found);
    m_found.reset();
    return keys;
}

std::vector<qint32> TPendingOrder::Complete(Connection &conn)
{
    if (!m_found && m_read && !m_failed)
        m_found = m_read->Finish().Keys; // the read under way has done part of the work already
    m_read.reset();
    if (!m_found) {
        try {
            m_found = m_keys(conn, nullptr);
        } catch (...) {
            m_failed = true;
            throw;
        }
    }
    std::vector<qint32> keys = std::move(*m_found);
    m_found.reset();
    return keys;
}
