#pragma once
// A watcher of the data layer's work: every text the engine prepares, every
// run of a statement and every transaction begun on a server. The program
// installs none; the tests and the benchmarks install one to count what a
// calculation costs in statements and to read how the engine runs a text.
#include <atomic>

class DbStatement;

class DbObserver {
public:
    virtual ~DbObserver() = default;
    // A text became a statement of the engine (not one the cache had ready).
    virtual void prepared(const DbStatement &statement) = 0;
    // The statement is about to run with its values bound.
    virtual void executed(const DbStatement &statement) = 0;
    // The statement has run without an error (a test books from another
    // client between two reads of a calculation).
    virtual void ran(const DbStatement &) {}
    virtual void serverTransactionBegun() = 0;
};

// The watcher of the process, or none. It is called from whichever thread
// works with a connection.
inline std::atomic<DbObserver *> TheDbObserver{nullptr};
