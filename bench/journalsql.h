#pragma once
// The journal's rows as one wide statement, for the benchmarks' least SQL.
#include "dmunit.h"
#include "journalquery.h"

// Every column the journal grid shows of every row of an account (0 or
// less: all accounts) under the filter, in no order.
inline TSqlText JournalQuery(const TJournalFilter &filter, qint64 accountId)
{
    TSqlText t = JournalConditions(conn().dialect(), filter, accountId);
    t.Sql.prepend(JournalSelectFrom());
    return t;
}
