#pragma once
// Conversions: one OPERATION row that holds both money sides of an exchange
// on one account, with up to two commission rows. Also the arithmetic the
// conversion and transfer dialogs share (rates from sums, the rate currency
// of a side, the rounding of rates), so it can be checked without a window.
//
// Every writer is all or nothing: the conversion row and its commission rows
// are written in one transaction. Errors are thrown as DbError; the command
// layer (exchangecommands.h) catches and shows them.
#include "numbers.h"
#include "operationbookings.h"

#include <QPair>

// What the conversion and transfer dialogs hand back. The paying side is the
// leaving side (…From), the receiving side the arriving side (…To).
struct ExchangeValues : BookingHeader {
    qint64 currencyFromId = 1;
    qint64 currencyToId = 2;
    double sumFrom = 0;
    double rateFrom = 0;
    double sumTo = 0;
    double rateTo = 0;
    double commission = 0;    // percent of the leaving side
    double commissionSum = 0; // amount of the leaving side; 0 writes no row
    bool isSign = false;
    double commissionTo = 0;    // percent of the arriving side
    double commissionSumTo = 0; // amount of the arriving side; 0 writes no row
    bool isSignTo = false;
    qint64 destinationAccountId = 0; // transfers only
};

// ---- the dialogs' arithmetic ------------------------------------------------

// The currency whose stored rate and unit label a side shows: currency 2 for
// the base currency 1 and for 2 itself, the currency's own otherwise.
qint64 RateCurrencyOf(qint64 currencyId);
// The two rates are one and the same number: the same currency on both
// sides, or the base currency against currency 2.
bool RatesLinked(qint64 c1, qint64 c2);

// Decimals of the rates of conversions and transfer legs (4, or 8).
int RateDecimalsInUse();
// A rate as shown and stored: at most 10 significant digits, then
// RateDecimalsInUse() decimals, so the stored value equals the shown one.
double RoundRate(double rate);
QString FormatRate(double rate);
// A stored rate (a currency's, or a booked row's) as a window proposes it:
// whole, as its column holds it, with RateDecimalsInUse() decimals or the
// more it has, so that a rate booked unchanged is the rate that was stored.
QString StoredRateText(double rate);
// Amounts, percents, commission percents and fines: 2 decimals.
inline double StoredAmount(double amount) { return RoundTo(amount, 2); }

// The rates that follow from the paid sum S and the received sum T. The
// fields a case does not set keep the current values (rate, rateTo), so the
// result always holds the two rates to convert with. Throws DbError when a
// divisor is 0, a computed rate is 0 (a paid sum of 0) or out of range;
// nothing is then to be changed.
struct RatesFromSumsResult {
    bool setRate = false;
    bool setRateTo = false;
    double rate = 0;
    double rateTo = 0;
};
RatesFromSumsResult RatesFromSums(qint64 c1, qint64 c2, double s, double t, double rate, double rateTo);

// ---- rows ---------------------------------------------------------------------

// A conversion or transfer leg as stored. For a transfer leg only the side
// of the leg is filled from the row (see transferbookings.h for both legs).
struct StoredExchange : StoredRowHead {
    ExchangeValues values; // description decoded, leading blanks removed
};
// Throws DbError when the row does not exist.
StoredExchange ReadStoredExchange(qint64 id);

// The commission row of one side of a conversion or transfer, when that
// side's commission amount is not 0. The leaving side books against the
// leaving direction unless `isSign`; the arriving side along the arriving
// direction unless `isSignTo`. Runs inside the caller's transaction; true
// when a row was written.
bool WriteSideCommission(bool leavingSide, qint64 parentId, qint64 accountId, const ExchangeValues &v,
                         const CommissionNumbering &number);

// The number as a conversion or transfer stores it.
QString StoredExchangeNumber(const QString &number);

class StoredRow;
// Sets the commission settings of both sides a conversion row or transfer
// leg keeps (ISSIGN, ISSIGNTO, COMMISSION, COMMISSIONTO, COMMISSIONSUM,
// COMMISSIONSUMTO).
void SetExchangeCommissionSettings(StoredRow &row, const ExchangeValues &v);

// New conversion (also what a copy writes) on the account, with its
// commission rows; returns the conversion's id.
qint64 InsertConversion(qint64 accountId, const ExchangeValues &v);

// Rewrites a conversion in place (account, type and author stay) and
// regenerates its commission rows, numbered as the old ones were: the
// leaving side takes the number of the first old commission row, the
// arriving side that of the last one (empty when there was none).
void UpdateConversion(qint64 id, const ExchangeValues &v);

// The numbers of the first and the last row whose OPERID is the id, in key
// order; empty texts when there is none.
QPair<QString, QString> FirstAndLastNumberBelongingTo(qint64 id);
