#pragma once
// The journal grid's order: the keys of the rows a filter keeps, in the
// order of a sort name (ties by key in the same direction), read where an
// index gives it or sorted in memory; its last rows alone; the count of
// its rows; and the whole order read on a thread of its own while the grid
// shows the last rows.
#include "journalquery.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class Connection;
class DbError;

// The text as the grid shows it: without the blanks it starts with.
QString WithoutLeadingBlanks(const QString &s);

// Thrown by a read of the order told to stop.
struct JournalOrderStopped {};

// The keys the filter keeps in the grid's order. A read given `stop`
// throws JournalOrderStopped soon after it is set (from another thread).
std::vector<qint32> ReadJournalOrder(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                     const QString &sortField, bool ascending,
                                     const std::atomic<bool> *stop = nullptr);

// The keys of the last `rows` rows in the grid's order, read from the far
// end of the index that gives it, without counting the rows before them.
// Complete when the filter keeps no more rows than these. None where no
// index gives the order, or where the rows read break it.
struct TJournalTail {
    bool Complete = false;
    std::vector<qint32> Ids;
};
std::optional<TJournalTail> ReadJournalTail(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                            const QString &sortField, bool ascending, int rows);

// How many rows the filter keeps.
long CountJournalRows(Connection &conn, const TJournalFilter &filter, qint64 accountId);

// The whole order read on a thread of its own, on the connection it is
// handed (opened like the list's, not yet open: a connection serves one
// thread): first the number of its rows, then its keys. After each step
// `stepped` is called on that thread; it hands the news to the thread that
// waits for them. Destroyed, it stops the read, cutting short the statement
// under way (a server that stopped answering, another program's lock) instead
// of waiting for it, and joins the thread.
class TJournalOrderRead {
public:
    TJournalOrderRead(std::unique_ptr<Connection> conn, const TJournalFilter &filter, qint64 accountId,
                      const QString &sortField, bool ascending, std::function<void()> stepped);
    ~TJournalOrderRead();
    TJournalOrderRead(const TJournalOrderRead &) = delete;
    TJournalOrderRead &operator=(const TJournalOrderRead &) = delete;

    // What the read has found so far: the count (-1 before), the keys once
    // read, the failure that ended it.
    struct Found {
        long Count = -1;
        std::optional<std::vector<qint32>> Keys;
        std::shared_ptr<DbError> Failure;
        bool Ended = false;
    };
    // A copy of the count and whether it ended; the keys are taken.
    Found Take();
    // Waits until the read has ended, then takes what it found.
    Found Finish();

private:
    void run(TJournalFilter filter, qint64 accountId, QString sortField, bool ascending);

    std::unique_ptr<Connection> m_conn; // used by the thread alone, but for interrupt()
    std::function<void()> m_stepped;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_threadDone = false;
    Found m_found;
    std::thread m_thread;
};
