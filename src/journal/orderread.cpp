#include "orderread.h"
#include "connection.h"
#include "dberror.h"
#include "errormessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#ifdef TOBRIX_HAVE_MALLOC_TRIM
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>

void ReserveOrderKeys(std::vector<qint32> &keys, long expectRows)
{
    if (expectRows > 0)
        keys.reserve(size_t(expectRows) + size_t(expectRows) / 256 + 64);
}

void FitOrderKeys(std::vector<qint32> &keys)
{
    if (keys.capacity() - keys.size() > keys.size() / 16 + 1024)
        keys.shrink_to_fit();
}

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
        std::vector<qint32> ids = keys(conn, &m_stop, n);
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

class TPendingOrder::Inbox : public QObject {
public:
    explicit Inbox(TPendingOrder &owner) : m_owner(owner) {}
    TPendingOrder &Owner() const { return m_owner; }
    static inline const QEvent::Type Start = QEvent::Type(QEvent::registerEventType());

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == Start)
            m_owner.start();
    }

private:
    TPendingOrder &m_owner;
};

TPendingOrder::TPendingOrder(TOrderedList &list, Connection &conn, QString readerName, TOrderRead::CountStep count,
                             TOrderRead::KeysStep keys, long insertRows)
    : m_list(list), m_conn(conn), m_readerName(std::move(readerName)), m_count(std::move(count)),
      m_keys(std::move(keys)), m_insertRows(std::max(1L, insertRows)), m_inbox(std::make_unique<Inbox>(*this))
{
    // Below a pending paint's priority: the first rows are on screen first.
    QCoreApplication::postEvent(m_inbox.get(), new QEvent(Inbox::Start), Qt::LowEventPriority - 1);
}

// The thread first: it posts no news after it has stopped.
TPendingOrder::~TPendingOrder()
{
    m_read.reset();
}

void TPendingOrder::Restart()
{
    if (!m_read)
        return; // not begun yet: its start is posted
    m_read.reset();
    QCoreApplication::postEvent(m_inbox.get(), new QEvent(Inbox::Start), Qt::LowEventPriority - 1);
}

void TPendingOrder::start()
{
    if (m_read || m_failed)
        return;
    Inbox *inbox = m_inbox.get();
    m_read = std::make_unique<TOrderRead>(m_conn.twin(m_readerName), m_count, m_keys, [inbox] {
        QMetaObject::invokeMethod(inbox, [inbox] { inbox->Owner().takeNews(); }, Qt::QueuedConnection);
    });
}

void TPendingOrder::takeNews()
{
    if (!m_read || m_failed)
        return;
    TOrderRead::Found found = m_read->Take();
    if (found.Failure) {
        m_failed = true;
        m_read.reset();
        // What the list does, and the message's own event loop, may end
        // this order (a reload): nothing of it is used after that.
        const QPointer<Inbox> alive(m_inbox.get());
        TOrderedList &list = m_list;
        list.DropCounted();
        if (!alive)
            return;
        ShowErrorMessage(*found.Failure);
        if (alive)
            list.OrderFailed();
        return;
    }
    if (found.Keys)
        m_found = std::move(found.Keys);
    // A read begun again after a stop counts again: the first count holds.
    if (m_target < 0 && found.Count >= 0) {
        m_target = found.Count;
        m_growing = true;
        growStep();
    } else if (!m_growing) {
        takeKeys();
    }
}

void TPendingOrder::growStep()
{
    if (m_failed)
        return;
    const long rows = std::min(m_target - m_list.RowsHeld(), m_insertRows);
    if (rows <= 0) {
        m_growing = false;
        takeKeys();
        return;
    }
    // The next step is posted first: what the list does with these rows
    // may end this order (a command that needs every row), and nothing of
    // it is used after that (what was posted goes with it).
    Inbox *inbox = m_inbox.get();
    QMetaObject::invokeMethod(inbox, [inbox] { inbox->Owner().growStep(); }, Qt::QueuedConnection);
    m_list.InsertCounted(rows);
}

namespace {
// The read's working memory (its keys, sorted, in the thread's own arena)
// goes back to the system once the order is in: glibc keeps what a thread
// freed mapped otherwise, some 10 bytes a row of the order.
void giveBackReadMemory()
{
#ifdef TOBRIX_HAVE_MALLOC_TRIM
    malloc_trim(0);
#endif
}
} // namespace

void TPendingOrder::takeKeys()
{
    if (m_failed || !m_found || m_target < 0 || m_list.RowsHeld() < m_target)
        return;
    std::vector<qint32> keys = std::move(*m_found);
    m_found.reset();
    m_list.OrderRead(std::move(keys)); // this order ends there: nothing of it is used after
    giveBackReadMemory();
}

bool TPendingOrder::Complete()
{
    if (!m_found && m_read && !m_failed)
        m_found = m_read->Finish().Keys; // the read under way has done part of the work already
    m_read.reset();
    if (!m_found) {
        try {
            m_found = m_keys(m_conn, nullptr, m_target);
        } catch (const std::exception &e) {
            m_failed = true;
            m_list.DropCounted();
            ShowErrorMessage(e);
            return false;
        }
    }
    std::vector<qint32> keys = std::move(*m_found);
    m_list.OrderRead(std::move(keys)); // this order ends there: nothing of it is used after
    giveBackReadMemory();
    return true;
}
