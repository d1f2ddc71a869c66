#pragma once
// The journal grid's order: the keys of the rows a filter keeps, in the
// order of a sort name (ties by key in the same direction), read where an
// index gives it or sorted in memory; its last rows alone; the count of
// its rows (what the grid's pending order reads on a thread of its own,
// orderread.h, while it shows the last rows).
#include "journalquery.h"
#include "orderread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class DbError;

// The text as the grid shows it: without the blanks it starts with.
QString WithoutLeadingBlanks(const QString &s);

// Thrown by a read of the order told to stop.
using JournalOrderStopped = OrderReadStopped;

// The keys the filter keeps in the grid's order. A read given `stop`
// throws JournalOrderStopped soon after it is set (from another thread).
// `expectRows`: the rows counted before, when known.
std::vector<qint32> ReadJournalOrder(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                     const QString &sortField, bool ascending,
                                     const std::atomic<bool> *stop = nullptr, long expectRows = -1);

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
