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

// An order's keys are held for the list's life, millions of them: read with
// the count known, they get room for it (and a few rows written since)
// instead of doubling their room, and holding the old room beside the new,
// as they grow; what is left over goes back once they are read.
void ReserveOrderKeys(std::vector<qint32> &keys, long expectRows);
void FitOrderKeys(std::vector<qint32> &keys);

// Thrown by a read of an order told to stop.
struct OrderReadStopped {};

class TOrderRead {
public:
    using CountStep = std::function<long(Connection &)>;
    // Throws OrderReadStopped soon after `stop` is set. `expectRows`: the
    // count read before (-1: not known).
    using KeysStep =
        std::function<std::vector<qint32>(Connection &, const std::atomic<bool> *stop, long expectRows)>;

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
// key, and the rows that go in a turn while the rest of its order arrives.
struct TListSteps {
    int BatchRows = 128;
    long InsertRows = 1L << 17;
};

// What a list does with the rest of its order as it comes, on the list's
// own thread (the list's grid model).
class TOrderedList {
public:
    // The rows the list holds, counted rows included.
    virtual long RowsHeld() const = 0;
    // Counted rows go in, empty until their keys come, where the list keeps
    // the rows in sight where they are.
    virtual void InsertCounted(long rows) = 0;
    // The read failed: the counted rows go out again, and the list keeps
    // the rows it opened with until a command reads the order whole.
    virtual void DropCounted() = 0;
    // The read on its thread failed, and the failure was shown.
    virtual void OrderFailed() = 0;
    // Every counted row is in and the keys are read: the list ends its
    // pending order (destroying it) and takes the keys. Any of these may
    // end the pending order.
    virtual void OrderRead(std::vector<qint32> keys) = 0;

protected:
    ~TOrderedList() = default;
};

// The rest of a list's order, after the rows the list opened with, from the
// load until its keys are in the list: read on a thread of its own once the
// message loop turns (after the first rows are painted), its counted rows
// put in a step a turn, the keys once all are in, on a turn of their own
// (the inserts and the keys are each a turn's work at millions of rows).
class TPendingOrder {
public:
    // The thread reads on a twin of `conn` (named `readerName`); `keys`
    // also serves a command that needs the whole order at once, on `conn`.
    TPendingOrder(TOrderedList &list, Connection &conn, QString readerName, TOrderRead::CountStep count,
                  TOrderRead::KeysStep keys, long insertRows);
    ~TPendingOrder();
    TPendingOrder(const TPendingOrder &) = delete;
    TPendingOrder &operator=(const TPendingOrder &) = delete;

    // The read under way stops, cut short, and begins again once the
    // message loop turns: a new load of the list reads first (should it
    // fail, the list keeps this order).
    void Restart();
    // The read failed (and was shown).
    bool Failed() const { return m_failed; }

    // The whole order now, for a command that needs every row: the keys
    // read, or those of the read under way (waited for), or read at once,
    // go to the list, which ends this order. False when that read fails
    // (shown, and the counted rows out again).
    bool Complete();

private:
    class Inbox;
    void start();
    void takeNews();
    void growStep();
    void takeKeys();

    TOrderedList &m_list;
    Connection &m_conn;
    QString m_readerName;
    TOrderRead::CountStep m_count;
    TOrderRead::KeysStep m_keys;
    long m_insertRows;
    // Receives the start and the thread's news on the list's thread; gone
    // with the order, and what was posted to it with it.
    std::unique_ptr<Inbox> m_inbox;
    std::unique_ptr<TOrderRead> m_read; // none until the message loop turns
    std::optional<std::vector<qint32>> m_found; // read, for when every row is in
    long m_target = -1;                          // the count, once read
    bool m_growing = false;
    bool m_failed = false;
};
