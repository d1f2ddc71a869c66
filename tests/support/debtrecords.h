#pragma once
// Every record a debt list statement gives, in its order, held at once: the
// plain read the tests compare the pages' windowed reads and the exports
// with. The program itself walks such lists a record at a time.
#include "debtmodel.h"

#include <vector>

inline std::vector<TDebtRecord> ReadDebtRecords(Connection &conn, const TSqlText &query, bool ours)
{
    std::vector<TDebtRecord> rows;
    TDebtRecordReader reader(conn, query, ours);
    while (reader.Next(rows.emplace_back()))
        ;
    rows.pop_back();
    return rows;
}
