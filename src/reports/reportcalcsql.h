#pragma once
// The pieces the report's figures are made of: the filters as SQL, the
// side sums a grouped statement reads, and the report's currency conversion
// rules, which live here once (ConvertReportSideSums for a sum of rows,
// ConvertOperationSideAt for one row).
#include "reportcalc.h"
#include "sqltext.h"

#include <functional>
#include <optional>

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

// The period row's text: "за все время работы" or "за период с .. по ..".
QString ReportPeriodCaption(const ReportFilters &f);

using ReportRateLookup = std::function<double(qint64 currency)>;

// One side of an operation in the report currency, with the current rates
// taken from `rate`.
std::optional<ReportConversion> ConvertOperationSideAt(double amount, qint64 opCurrency, double storedRate,
                                                       qint64 reportCurrency, int rateFlag,
                                                       const ReportRateLookup &rate);

// One side's figures of a set of rows in one currency, so that they can be
// added up in memory over any project or article and then converted.
struct ReportSideSums {
    qint64 Count = 0;
    double Sum = 0;          // SUM(amount)
    double SumTimesRate = 0; // SUM(amount*stored rate)
    double SumByRate = 0;    // SUM(amount/stored rate) over rates other than 0
    qint64 NoRate = 0;       // rows with an amount and a stored rate of 0 or none

    void add(const ReportSideSums &o)
    {
        Count += o.Count;
        Sum += o.Sum;
        SumTimesRate += o.SumTimesRate;
        SumByRate += o.SumByRate;
        NoRate += o.NoRate;
    }
};

// The SELECT list of those figures for a side, named with the side's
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

// A side's sum in the target currency: rateMode 1 the current rates, any
// other value the operations' stored rates row by row (a side in currency 1
// or 2 stores the rate of currency 2, any other side its own currency's).
// Nothing when a rate it divides by is 0.
std::optional<double> ConvertReportSideSums(const ReportSideSums &sums, qint64 currency, qint64 toCurrency,
                                            int rateMode, const ReportRateLookup &rate);
