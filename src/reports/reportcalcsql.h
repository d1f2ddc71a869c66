#pragma once
// The pieces of the report's statements: the filters as SQL and the side
// sums a grouped statement reads.
#include "reportcalc.h"
#include "sqltext.h"

// Whether the filters match no row at all.
bool ReportMatchesNothing(const ReportFilters &f);
// The journal rows a report reads, as the FROM and WHERE of a statement
// over OPERATION: the rows of which some side moved in the period, of the
// included types and, unless planned rows count, actual, whose account,
// article, project and contragent the definition counts. A kind's keys in a
// few runs (ReportFilters::Runs) are compared with them; a kind in many is
// joined (a key of no existing row, or none, does not count) with the
// definition's exclusions as an anti-join. The journal is the outer loop of
// one pass. ReportFilterBinds gives the values it names.
QString ReportJournalRows(const ReportFilters &f);
// 1 when the side's day (SideDateColumn) lies in the period, else 0; a
// constant 1 over all time.
QString ReportSideInPeriod(const ReportFilters &f, bool income);
TBindList ReportFilterBinds(const ReportFilters &f);

// The SELECT list of a side's figures (ReportSideSums), named with the side's
// suffix (T arriving, F leaving), and where a statement that selected them
// holds them: the count is its "N", every index is looked up once. Without
// `withRates` only the plain sum is read (the rate products can overflow a
// server's decimals where nobody asked for them).
QString ReportSideSumsColumns(bool income, bool withRates);
class TRowReader;
struct ReportSideSumsAt {
    ReportSideSumsAt(const TRowReader &r, bool income, bool withRates);
    ReportSideSums read(const TRowReader &r) const;
    int Count, Sum, SumTimesRate = -1, SumByRate = -1, NoRate = -1;
};
