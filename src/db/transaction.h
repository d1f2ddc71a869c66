#pragma once
// Scoped transaction: rolls back unless commit() was reached. Nested guards
// share the outermost transaction; an inner failure dooms the whole of it.
#include "connection.h"

class Transaction {
public:
    explicit Transaction(Connection &c) : m_conn(c) { m_conn.beginTransaction(); }
    ~Transaction()
    {
        if (!m_done)
            m_conn.rollbackTransaction();
    }
    void commit()
    {
        m_done = true;
        m_conn.commitTransaction();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Connection &m_conn;
    bool m_done = false;
};

// One calculation (a report, a state, the dynamics, a set of totals) reads
// in one snapshot, so a booking another client commits meanwhile is in all
// of its figures or in none. Read-only on the server: the idle program
// still holds no long transaction.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection &c) : m_conn(c) { m_conn.beginSnapshot(); }
    ~ReadSnapshot() { m_conn.endSnapshot(); }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Connection &m_conn;
};
