#pragma once
// A grid's order read on a thread of its own while the grid shows the rows
// it already holds: first the number of its rows, then its keys, each by a
// step the list gives. The thread works on the connection it is handed,
// opened like the list's and not yet open (a connection serves one thread).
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
