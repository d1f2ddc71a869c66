/*
 * Converts an amount between currencies as amount × rate(from) / rate(to). The first function
 * throws DbError when the rates or the result cannot be used; the wrapper shows that error to the
 * user and gives 0.
 */
#include "conversion.h"
#include "dberror.h"
#include "errormessage.h"
#include "language.h"

#include <cmath>

double ConvertAmountOrThrow(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom,
                            double rateTo)
{
    // The same currency returns the amount untouched, even when both rates are 0.
    if (fromCurrency == toCurrency)
        return amount;
    // Currency 1 ignores the rate passed for it: 100 from currency 2 at rate 2.5 into currency 1
    // gives 100 × 2.5 / 1 = 250.
    const double rf = fromCurrency == 1 ? 1.0 : rateFrom;
    const double rt = toCurrency == 1 ? 1.0 : rateTo;
    if (rt == 0.0 || !std::isfinite(rt) || !std::isfinite(rf))
        throw DbError(UiText(QStringLiteral("Деление на ноль: курс валюты, в которую пересчитывается сумма, равен 0"),
                             QStringLiteral("Division by zero: the rate of the target currency is 0")));
    const double r = amount * rf / rt;
    // Finite inputs can still overflow: 1e308 × 10 / 1 gives infinity.
    if (!std::isfinite(r))
        throw DbError(UiText(QStringLiteral("Пересчитанная сумма вне допустимых пределов"),
                             QStringLiteral("The converted amount is out of range")));
    return r;
}

double ConvertAmount(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom, double rateTo)
{
    try {
        return ConvertAmountOrThrow(fromCurrency, toCurrency, amount, rateFrom, rateTo);
    } catch (const DbError &e) {
        ShowErrorMessage(e);
        return 0.0;
    }
}
