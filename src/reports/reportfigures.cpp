/*
 * Converts report figures into the report currency, either one side of one operation or the summed
 * sides of many rows. ConvertOperationSideAt values both the operation's currency and the report
 * currency in currency-1 units, using either stored or current rates, and divides one by the
 * other. ConvertReportSideSums chooses which precomputed sum to divide by which current rate for
 * the given currency pair. Both return nothing rather than divide by a zero rate.
 */
#include "reportfigures.h"

#include "conversion.h"
#include "dberror.h"

// Example: op 3, t 1, storedRate 40, rateFlag 0, amount 10 gives vOp 40 and vT 1, so Rate 1/40 and
// Total 10*40/1 = 400.
std::optional<ReportConversion> ConvertOperationSideAt(double amount, qint64 op, double storedRate, qint64 t,
                                                       int rateFlag, const ReportRateLookup &r)
{
    if (op == t)
        return ReportConversion{1.0, amount};
    const bool current = rateFlag == 1;
    // Base-currency value of one unit of each side. A side in 1 or 2 stores
    // currency 2's rate; currency 2 into a currency above 2 always takes the
    // current rates of both.
    double vOp = 1.0;
    if (op == 2)
        vOp = current || t > 2 ? r(2) : storedRate;
    else if (op > 2)
        vOp = current ? r(op) : storedRate;
    double vT = 1.0;
    if (t == 2)
        vT = current || op == 2 ? r(2) : (op == 1 ? storedRate : r(2));
    else if (t > 2)
        vT = r(t);
    // A missing rate reported as 0 by the lookup ends here instead of producing an infinite or NaN
    // figure.
    if (vOp == 0 || vT == 0)
        return std::nullopt;
    return ReportConversion{vT / vOp, amount * vOp / vT};
}

std::optional<double> ConvertReportSideSums(const ReportSideSums &a, qint64 currency, qint64 toCurrency,
                                            int rateMode, const ReportRateLookup &rate)
{
    if (currency == toCurrency)
        return a.Sum;
    // Any DbError that ConvertAmountOrThrow throws becomes an empty result rather than leaving
    // this function.
    if (rateMode == 1) {
        if (a.Sum == 0)
            return 0.0;
        try {
            return ConvertAmountOrThrow(currency, toCurrency, a.Sum, currency == 1 ? 1.0 : rate(currency),
                                        toCurrency == 1 ? 1.0 : rate(toCurrency));
        } catch (const DbError &) {
            return std::nullopt;
        }
    }
    double sum = a.SumTimesRate;
    double divisor = 1.0;
    bool dividesByRow = false;
    // Into currency 1 the summed amount times stored rate is already the answer, with divisor 1.
    // For example, rows of 10 at rate 40 give 400.
    if (toCurrency == 1) {
    } else if (toCurrency == 2 && currency == 1) {
        sum = a.SumByRate;
        dividesByRow = true;
    } else if (toCurrency == 2) {
        divisor = rate(2);
    } else if (currency == 1) {
        sum = a.Sum;
        divisor = rate(toCurrency);
    } else {
        divisor = rate(toCurrency);
    }
    // Currency 1 into 2 was divided row by row, so a single row without a stored rate makes the
    // whole sum unknown.
    if (dividesByRow && a.NoRate > 0)
        return std::nullopt;
    if (sum == 0)
        return 0.0;
    if (divisor == 0)
        return std::nullopt;
    return sum / divisor;
}
