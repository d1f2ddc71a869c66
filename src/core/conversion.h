#pragma once
#include <QtGlobal>

// amount x rate(from) / rate(to); currency 1 always counts at rate 1. A zero
// divisor is reported to the user and gives 0; never inf or NaN.
double ConvertAmount(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom,
                     double rateTo);
// The same rule without the report, for callers that handle the failure.
// Throws DbError on a zero divisor.
double ConvertAmountOrThrow(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom,
                            double rateTo);
