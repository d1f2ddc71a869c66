#pragma once
// The report's figures in the report currency: a side's sums of a set of
// rows, added up in memory over any project or article, and the currency
// conversion rules, which live here once (ConvertReportSideSums for a sum of
// rows, ConvertOperationSideAt for one row).
#include <QtGlobal>
#include <functional>
#include <optional>

// One side of an operation in the report currency: the rate is how many
// units of the operation's currency make one unit of the report currency,
// the total the amount divided by it. Nothing when a rate is 0.
struct ReportConversion {
    double Rate = 0;
    double Total = 0;
};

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

// A side's sum in the target currency: rateMode 1 the current rates, any
// other value the operations' stored rates row by row (a side in currency 1
// or 2 stores the rate of currency 2, any other side its own currency's).
// Nothing when a rate it divides by is 0.
std::optional<double> ConvertReportSideSums(const ReportSideSums &sums, qint64 currency, qint64 toCurrency,
                                            int rateMode, const ReportRateLookup &rate);
