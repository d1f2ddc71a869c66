#pragma once
// Inside the printing layer: a long printout's rows handed from the thread
// that reads them to the one that writes the pages.
#include "printreport.h"

#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

// The rows of the records read as laid out, handed from the thread that
// reads them (the caller's: the program's data and the progress window
// stay there) to the one that lays out and paints the pages, a batch at a
// time, so that the two go on side by side. At most a few batches wait:
// memory stays flat.
class TRowFeed {
public:
    // ---- The reading side
    // Hands a row on; false when the laying out has ended (it failed):
    // nothing more is wanted.
    bool put(size_t index, TPreparedRow row)
    {
        m_filling.push_back({index, std::move(row)});
        return m_filling.size() < kBatch || hand(false);
    }
    // Every row was handed on (`whole`: the pages are to be finished), or
    // the reading stopped or failed: the laying out stops too.
    void close(bool whole)
    {
        if (whole)
            hand(true);
        const std::lock_guard lock(m_mutex);
        m_state = whole ? kWhole : kStopped;
        m_changed.notify_all();
    }
    bool abandoned() const { return m_state.load() == kAbandoned; }

    // ---- The laying-out side
    // The next row read, in the order read: its index among the body's
    // rows and its texts. TPrintStopped once the reading stopped.
    std::pair<size_t, TPreparedRow> take()
    {
        if (m_next == m_taking.size()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_batches.empty() || m_state.load() != kReading; });
            const int state = m_state.load();
            if (state == kStopped || (m_batches.empty() && state != kWhole))
                throw TPrintStopped();
            // The reading ended whole: a record asked for after it means the
            // layout and the reading disagree on which rows are records.
            if (m_batches.empty())
                throw std::logic_error("a record row asked for after the last one read");
            m_taking = std::move(m_batches.front());
            m_batches.pop_front();
            m_next = 0;
            m_changed.notify_all();
        }
        Fed &fed = m_taking[m_next++];
        return {fed.Index, std::move(fed.Row)};
    }
    // Throws TPrintStopped when the reading stopped or failed; never waits
    // (whole() waits for the verdict).
    void goOn()
    {
        if (m_state.load() == kStopped)
            throw TPrintStopped();
    }
    bool whole()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state.load() != kReading; });
        return m_state.load() == kWhole;
    }
    // Rows and texts the laying out is done with, handed back to be let go
    // on the reading side, which made them: memory freed on the thread that
    // took it goes back to that thread's own store, where it is found
    // again at once for the next rows.
    void giveBack(std::vector<TPreparedRow> &rows, QStringList &texts)
    {
        if (rows.empty() && texts.isEmpty())
            return;
        const std::lock_guard lock(m_mutex);
        std::move(rows.begin(), rows.end(), std::back_inserter(m_backRows));
        rows.clear();
        m_backTexts.append(std::move(texts));
        texts.clear();
    }
    // The laying out failed: the reading ends.
    void abandon()
    {
        const std::lock_guard lock(m_mutex);
        m_state = kAbandoned;
        m_changed.notify_all();
    }

private:
    struct Fed {
        size_t Index = 0;
        TPreparedRow Row;
    };
    bool hand(bool last)
    {
        std::vector<TPreparedRow> rows;
        QStringList texts;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_batches.size() < kWaiting || m_state.load() != kReading; });
        if (m_state.load() != kReading)
            return false;
        if (!m_filling.empty())
            m_batches.push_back(std::move(m_filling));
        m_filling = {};
        if (!last)
            m_filling.reserve(kBatch);
        m_changed.notify_all();
        rows.swap(m_backRows);
        texts.swap(m_backTexts);
        lock.unlock();
        return true; // what was handed back is let go here, outside the lock
    }
    static constexpr size_t kBatch = 64, kWaiting = 4;
    enum : int { kReading, kWhole, kStopped, kAbandoned };
    std::atomic<int> m_state{kReading};
    std::vector<Fed> m_filling; // the reading side's
    std::deque<std::vector<Fed>> m_batches;
    std::vector<Fed> m_taking; // the laying-out side's
    size_t m_next = 0;
    std::vector<TPreparedRow> m_backRows; // handed back
    QStringList m_backTexts;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
