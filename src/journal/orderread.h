#pragma once
// A grid's order read on a thread of its own while the grid shows the rows
// it already holds: first the number of its rows, then its keys, each by a
// step the list gives. The thread works on the connection it is handed,
// opened like the list's and not yet open (a connection serves one thread).
// What the list does with them (the counted rows going in a step a turn,
// the keys once all are in) is its pending order.
#include <QString>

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

// Thrown by a read of an order told to stop.
struct OrderReadStopped {};

class TOrderRead {
public:
    using CountStep = std::function<long(Connection &)>;
    // Throws OrderReadStopped soon after `stop` is set.
    using KeysStep = std::function<std::vector<qint32>(Connection &, const std::atomic<bool> *stop)>;

    // After each step `stepped` is called on the reading thread; it hands
    // the news to the thread that waits for them. Destroyed, it stops the
    // read, cutting short the statement under way (a server that stopped
    // answering, another program's lock) instead of waiting for it, and
    // joins the thread.
    TOrderRead(std::unique_ptr<Connection> conn, CountStep count, KeysStep keys, std::function<void()> stepped);
    ~TOrderRead();
    TOrderRead(const TOrderRead &) = delete;
    TOrderRead &operator=(const TOrderRead &) = delete;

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
    void run(CountStep count, KeysStep keys);

    std::unique_ptr<Connection> m_conn; // used by the thread alone, but for interrupt()
    std::function<void()> m_stepped;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_threadDone = false;
    Found m_found;
    std::thread m_thread;
};

// How a list of many rows reads and grows: the rows one statement reads by
// key, and the rows that go in a turn while the rest of its order arrives
// (the view's work for an insert grows with its rows, and an insert of
// millions would hold the message loop for a long turn).
struct TListSteps {
    int BatchRows = 128;
    long InsertRows = 1L << 17;
};

// The rest of a list's order, after the rows the list opened with, from the
// load until its keys are in the list: the reading thread, the count the
// list's rows grow to a step a turn, and the keys kept until every counted
// row is in.
class TPendingOrder {
public:
    // The count and keys steps the thread runs; the keys step also serves
    // a command that needs the whole order at once, on the list's own
    // connection.
    TPendingOrder(TOrderRead::CountStep count, TOrderRead::KeysStep keys, long insertRows);

    // Not begun yet (the message loop has not turned since the load), or
    // stopped, and not failed.
    bool CanStart() const { return !m_read && !m_failed; }
    // `stepped` is called on the reading thread after each step (see
    // TOrderRead).
    void Start(std::unique_ptr<Connection> conn, std::function<void()> stepped);
    // The read under way stops, cut short; Start begins it again.
    void Stop() { m_read.reset(); }
    // The read failed (and the list showed it): the list keeps the rows it
    // opened with until a command reads the order whole.
    bool Failed() const { return m_failed; }

    // What the thread found since the last look, taken on the list's
    // thread: the failure that ended the read (now Failed()), or whether
    // its count came with this look (the rows to grow to are known).
    struct News {
        std::shared_ptr<DbError> Failure;
        bool Counted = false;
    };
    News Take();
    // The rows of the next step for a list that holds `rows`: none before
    // the count and once the list holds as many.
    long NextStep(long rows) const;
    // The keys once read and every counted row is in the list (taken).
    std::optional<std::vector<qint32>> TakeKeys(long rows);

    // The whole order now, for a command that needs every row: the keys
    // read, or those of the read under way (waited for), or read at once
    // on `conn`. What that read throws is thrown, and the order has
    // failed.
    std::vector<qint32> Complete(Connection &conn);

private:
    TOrderRead::CountStep m_count;
    TOrderRead::KeysStep m_keys;
    long m_insertRows;
    std::unique_ptr<TOrderRead> m_read; // none until the message loop turns
    std::optional<std::vector<qint32>> m_found; // read, for when every row is in
    long m_target = -1;                          // the count, once read
    bool m_failed = false;
};
