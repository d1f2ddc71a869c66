#include "orderread.h"
#include "connection.h"
#include "dberror.h"

TOrderRead::TOrderRead(const Connection &like, const QString &connectionName, CountStep count, KeysStep keys,
                       std::function<void()> stepped)
    : m_stepped(std::move(stepped))
{
    m_thread = std::thread(&TOrderRead::run, this, like.twin(connectionName), std::move(count), std::move(keys));
}

TOrderRead::~TOrderRead()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TOrderRead::run(std::unique_ptr<Connection> conn, CountStep count, KeysStep keys)
{
    auto found = [this](const std::function<void(Found &)> &note) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            note(m_found);
        }
        if (!m_stop)
            m_stepped();
    };
    try {
        // The count first: the grid holds all its rows long before their
        // keys are read (a server's sort waits for every row).
        const long n = count(*conn);
        if (m_stop)
            throw OrderReadStopped();
        found([n](Found &f) { f.Count = n; });
        std::vector<qint32> ids = keys(*conn, &m_stop);
        conn.reset(); // ended in the thread that used it
        found([&ids](Found &f) {
            f.Keys = std::move(ids);
            f.Ended = true;
        });
    } catch (const OrderReadStopped &) {
        conn.reset();
        found([](Found &f) { f.Ended = true; });
    } catch (const DbError &e) {
        conn.reset();
        found([&e](Found &f) {
            f.Failure = std::make_shared<DbError>(e);
            f.Ended = true;
        });
    } catch (const std::exception &e) {
        conn.reset();
        found([&e](Found &f) {
            f.Failure = std::make_shared<DbError>(QString::fromLocal8Bit(e.what()));
            f.Ended = true;
        });
    }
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
