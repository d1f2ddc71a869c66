/*
 * Builds stored conversion rows from dialog values, reads them back, and holds the rate arithmetic
 * the exchange dialogs use. ConversionRow fills one OPERATION row for both insert and update.
 * WriteSideCommission maps one side's fields onto a CommissionMoney and leaves the decision and
 * the write to WriteCommissionWhenDue. InsertConversion and UpdateConversion do all their writes
 * inside one Transaction and commit only after the last one, so a throw skips the commit.
 * RatesFromSums, RoundRate and StoredRateText touch no row; StoredRateText reads only a column's
 * decimals.
 */
#include "convertbookings.h"
#include "bookingrows.h"

#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "language.h"
#include "numbers.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"
#include "transaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Built with both a Russian and an English text; thrown for any computed rate that is not a finite
// number.
DbError RateOutOfRange()
{
    return DbError(UiText(QStringLiteral("Курс вне допустимых пределов"), QStringLiteral("The rate is out of range")));
}

// Refuses a zero divisor before dividing, and an infinite or NaN quotient after it (e.g. 1e300 /
// 1e-10); only a finite result is returned.
double Divide(double a, double b)
{
    if (b == 0.0)
        throw DbError(QStringLiteral("Division by zero"));
    const double r = a / b;
    if (!std::isfinite(r))
        throw RateOutOfRange();
    return r;
}

// A conversion row as insert and update write it alike: the shared columns,
// the commission settings and both money sides.
StoredRow ConversionRow(const ExchangeValues &v)
{
    StoredRow r(OperationTable());
    SetSharedColumns(r, v);
    SetExchangeCommissionSettings(r, v);
    r.setNumber("RATETO", v.rateTo);
    r.setNumber("RATEFROM", v.rateFrom);
    r.setInt("CURRTOID", v.currencyToId);
    r.setInt("CURRFROMID", v.currencyFromId);
    r.setNumber("SUMTO", v.sumTo);
    r.setNumber("SUMFROM", v.sumFrom);
    return r;
}

// Writes the leaving side first with firstNumber, then the arriving side with lastNumber; each
// text becomes the CommissionNumbering that WriteSideCommission takes.
void WriteBothCommissions(qint64 id, qint64 accountId, const ExchangeValues &v, const QString &firstNumber,
                          const QString &lastNumber)
{
    WriteSideCommission(true, id, accountId, v, firstNumber);
    WriteSideCommission(false, id, accountId, v, lastNumber);
}

} // namespace

// Currencies 1 and 2 share the rate of currency 2: 1 → 2, 2 → 2, 5 → 5.
qint64 RateCurrencyOf(qint64 currencyId)
{
    return currencyId == 1 || currencyId == 2 ? 2 : currencyId;
}

// Symmetric: (1, 2), (2, 1) and any equal pair are linked, while (1, 3) is not.
bool RatesLinked(qint64 c1, qint64 c2)
{
    return c1 == c2 || (c1 == 1 && c2 == 2) || (c1 == 2 && c2 == 1);
}

int RateDecimalsInUse()
{
    const int d = state().RateDecimals;
    // A setting of 0 or below falls back to 4 decimals.
    return d > 0 ? d : 4;
}

double RoundRate(double rate)
{
    if (!std::isfinite(rate))
        return rate;
    char buf[64];
    // E.g. 1.23456789012 prints as 1.23456789, and the 4-decimal rounding then gives 1.2346;
    // non-finite rates skip both steps above.
    std::snprintf(buf, sizeof buf, "%.10g", rate);
    return RoundTo(QString::fromLatin1(buf).toDouble(), RateDecimalsInUse());
}

QString FormatRate(double rate)
{
    return FormatFixed(RoundRate(rate), RateDecimalsInUse());
}

QString StoredRateText(double rate)
{
    // Static, so the column's decimals are read on the first call only and reused for the rest of
    // the program.
    static const int kept = OperationTable().column(QStringLiteral("RATEFROM")).decimals;
    const int shown = RateDecimalsInUse();
    // With 8 kept and 4 shown, 92.5 formats as 92.50000000 and is trimmed to 92.5000, never below
    // the shown count, while 92.12345678 keeps all eight.
    QString t = FormatFixed(rate, std::max(kept, shown));
    // The decimals beyond those shown go only where they are zeros.
    const qsizetype dot = t.indexOf(u'.');
    if (dot >= 0)
        while (t.size() - dot - 1 > shown && t.endsWith(u'0'))
            t.chop(1);
    return t;
}

RatesFromSumsResult RatesFromSums(qint64 c1, qint64 c2, double s, double t, double rate, double rateTo)
{
    RatesFromSumsResult r;
    r.rate = rate;
    r.rateTo = rateTo;
    // Equal currencies: rate is copied from rateTo and nothing is divided, so zero sums pass and
    // the zero check below is skipped.
    if (c1 == c2) {
        r.setRate = r.setRateTo = true;
        r.rate = rateTo;
    } else if (c1 == 1 && c2 == 2) {
        r.setRate = r.setRateTo = true;
        r.rate = r.rateTo = Divide(s, t);
    } else if (c1 == 2 && c2 == 1) {
        r.setRate = r.setRateTo = true;
        r.rate = r.rateTo = Divide(t, s);
    } else if (c1 == 1) {
        r.setRateTo = true;
        r.rateTo = Divide(s, t);
    } else if (c1 == 2) {
        r.setRateTo = true;
        r.rateTo = Divide(s, t) * rate;
    } else if (c2 == 1) {
        r.setRate = true;
        r.rate = Divide(t, s);
    } else {
        r.setRate = true;
        r.rate = Divide(t, s) * rateTo;
    }
    // Multiplying a finite quotient by the kept rate can still overflow, hence this second range
    // check.
    if (!std::isfinite(r.rate) || !std::isfinite(r.rateTo))
        throw RateOutOfRange();
    // A paid sum of 0 gives a rate of 0, which converts nothing and would
    // make every later conversion in the dialog fail: refused like a zero
    // divisor, so the rates the user had stay.
    if (c1 != c2 && ((r.setRate && r.rate == 0.0) || (r.setRateTo && r.rateTo == 0.0)))
        throw DbError(UiText(QStringLiteral("Суммы дают курс 0"), QStringLiteral("The sums give a rate of 0")));
    return r;
}

StoredExchange ReadStoredExchange(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE OPERATION.ID = :ID"));
    st.bindInt("ID", id);
    st.exec();
    if (!st.next())
        throw DbError(QStringLiteral("Operation %1 does not exist").arg(id));
    StoredExchange r;
    ReadSharedColumns(st, id, r);
    ExchangeValues &v = r.values;
    v.currencyFromId = st.toInt("CURRFROMID");
    v.currencyToId = st.toInt("CURRTOID");
    v.sumFrom = st.toDouble("SUMFROM");
    v.rateFrom = st.toDouble("RATEFROM");
    v.sumTo = st.toDouble("SUMTO");
    v.rateTo = st.toDouble("RATETO");
    v.commissionTo = st.toDouble("COMMISSIONTO");
    v.commissionSumTo = st.toDouble("COMMISSIONSUMTO");
    v.isSignTo = st.toInt("ISSIGNTO") == 1;
    v.destinationAccountId = st.toInt("TACCOUNTID");
    return r;
}

QString StoredExchangeNumber(const QString &number)
{
    return StoredOperationNumber(number);
}

void SetExchangeCommissionSettings(StoredRow &row, const ExchangeValues &v)
{
    row.setInt("ISSIGN", v.isSign ? 1 : 0);
    row.setInt("ISSIGNTO", v.isSignTo ? 1 : 0);
    row.setNumber("COMMISSION", v.commission);
    row.setNumber("COMMISSIONTO", v.commissionTo);
    row.setNumber("COMMISSIONSUM", v.commissionSum);
    row.setNumber("COMMISSIONSUMTO", v.commissionSumTo);
}

bool WriteSideCommission(bool leavingSide, qint64 parentId, qint64 accountId, const ExchangeValues &v,
                         const CommissionNumbering &number)
{
    CommissionMoney m;
    m.rowType = leavingSide ? CommissionRowType(false, v.isSign) : CommissionRowType(true, v.isSignTo);
    m.currencyId = leavingSide ? v.currencyFromId : v.currencyToId;
    m.rate = leavingSide ? v.rateFrom : v.rateTo;
    m.amount = leavingSide ? v.commissionSum : v.commissionSumTo;
    m.percent = leavingSide ? v.commission : v.commissionTo;
    m.base = leavingSide ? v.sumFrom : v.sumTo;
    return WriteCommissionWhenDue(m, parentId, accountId, number, v);
}

qint64 InsertConversion(qint64 accountId, const ExchangeValues &v)
{
    StoredRow r = ConversionRow(v);
    r.setInt("ISCOMMISSION", 0);
    r.setInt("OPERTYPE", OperConvert);
    r.setInt("ACCOUNTID", accountId);
    r.stampCreated();
    const QString number = StoredExchangeNumber(v.number);
    // The commission rows need the id the insert returns, so the main row is inserted first, all
    // under this one transaction.
    Transaction tr(conn());
    const qint64 id = r.insert();
    // Each number is counted right before its row, so the arriving side's
    // count includes the leaving side's row.
    WriteSideCommission(true, id, accountId, v, NewCommissionNumber(number));
    WriteSideCommission(false, id, accountId, v, NewCommissionNumber(number));
    tr.commit();
    return id;
}

QPair<QString, QString> FirstAndLastNumberBelongingTo(qint64 id)
{
    // Ordered by ID, so a single row gives the same number as first and last.
    StoredSelect st(OperationTable(), {QStringLiteral("OPERNUMBER")}, {{QStringLiteral("OPERID"), id}},
                    {QStringLiteral("ID")});
    QPair<QString, QString> r;
    bool first = true;
    while (st.next()) {
        const QString n = st.toText("OPERNUMBER");
        if (first)
            r.first = n;
        r.second = n;
        first = false;
    }
    return r;
}

void UpdateConversion(qint64 id, const ExchangeValues &v)
{
    // Every value is checked before anything is written.
    const StoredRow r = ConversionRow(v);
    Transaction tr(conn());
    const StoredExchange before = ReadStoredExchange(id);
    // Only a conversion's own main row is rewritten; any other type, or a commission row, throws
    // before anything is written.
    if (before.operType != OperConvert || before.isCommission)
        throw DbError(QStringLiteral("Operation %1 is not a conversion").arg(id));
    // Read before DeleteRowsBelongingTo removes the old commission rows and their numbers with
    // them; with a single old row, both sides get its number.
    const QPair<QString, QString> numbers = FirstAndLastNumberBelongingTo(id);

    r.update(id);
    DeleteRowsBelongingTo(id);

    // The commission rows stay on the conversion's own account, whatever
    // account the journal shows.
    WriteBothCommissions(id, before.accountId, v, numbers.first, numbers.second);
    tr.commit();
}
