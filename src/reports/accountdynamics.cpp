#include "accountdynamics.h"
#include "errormessage.h"
#include "conversion.h"
#include "dberror.h"
#include "dmunit.h"
#include "numbers.h"
#include "operationsums.h"
#include "rowreader.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"
#include "transaction.h"

#include <map>
#include <optional>

int DynamicsBarCount(const QDate &from, const QDate &to)
{
    const qint64 days = from.daysTo(to);
    return static_cast<int>(days < 0 ? 0 : days) + 1;
}

namespace {

// One side's rows of one currency: what the conversion of a running sum needs.
struct Sums {
    qint64 Count = 0;
    double Sum = 0, SumTimesRate = 0, SumByRate = 0;
    void add(const Sums &o)
    {
        Count += o.Count;
        Sum += o.Sum;
        SumTimesRate += o.SumTimesRate;
        SumByRate += o.SumByRate;
    }
};

// Side, currency and day of the rows up to the last day, one grouped pass.
using DaySums = std::map<QDate, std::map<qint64, Sums>>;

// Which sums the conversion needs: the rate products only at the stored
// rates, the quotients only into currency 2.
struct Needed {
    bool timesRate = false, byRate = false;
};

// Both sides in one grouped pass over the rows up to the last day, each
// side on the day its money moved (a debt's repayment on its pay day): the
// rows before the first day come as one group per currency, dated the day
// before it; the days of the chart one group per day and currency. A side
// of a row that moved after the last day lands after it, where no bar reads.
void ReadDaySums(qint64 accountId, const QDate &first, const QDate &last, Needed needed, DaySums sides[2])
{
    const auto side = [&needed](bool income) {
        const QString amount = income ? QStringLiteral("SUMTO") : QStringLiteral("SUMFROM");
        const QString rate = income ? QStringLiteral("RATETO") : QStringLiteral("RATEFROM");
        const QString amt = QStringLiteral("CAST(OPERATION.%1 AS DOUBLE PRECISION)").arg(amount);
        const QChar s = income ? u'T' : u'F';
        QString columns = QStringLiteral("SUM(OPERATION.%1) AS S%2").arg(amount).arg(s);
        if (needed.timesRate)
            columns += QStringLiteral(", SUM(%1*OPERATION.%2) AS SR%3").arg(amt, rate).arg(s);
        if (needed.byRate)
            columns += QStringLiteral(", SUM(%1/NULLIF(OPERATION.%2, 0)) AS SD%3").arg(amt, rate).arg(s);
        return columns;
    };
    const QString toDay = SideDateColumn(true), fromDay = SideDateColumn(false);
    // An account that holds much of the journal is read in one pass.
    const QString account =
        accountId >= 0 ? QStringLiteral(" AND %1=:ACCOUNTID")
                             .arg(JournalColumn(QStringLiteral("OPERATION.ACCOUNTID"), IndexesForAccount(accountId)))
                       : QString();
    TSqlText q{QStringLiteral("SELECT CASE WHEN %1<:FROMDATE THEN NULL ELSE %1 END AS DT, "
                              "CASE WHEN %2<:FROMDATE THEN NULL ELSE %2 END AS DF, "
                              "OPERATION.CURRTOID AS CT, OPERATION.CURRFROMID AS CF, COUNT(*) AS N, %3, %4 "
                              "FROM OPERATION WHERE (%1<=:TODATE OR %2<=:TODATE)%5 GROUP BY 1, 2, 3, 4")
                   .arg(toDay, fromDay, side(true), side(false), account),
               {{QStringLiteral("FROMDATE"), QVariant(first)}, {QStringLiteral("TODATE"), QVariant(last)}}};
    if (accountId >= 0)
        q.Binds.emplace_back(QStringLiteral("ACCOUNTID"), QVariant(accountId));
    TRowReader r(conn(), q);
    // Every column's index once, [income] as the sides are kept.
    struct At {
        int day, currency, sum, timesRate = -1, byRate = -1;
    };
    const auto at = [&r, &needed](bool income) {
        const QString s = income ? QStringLiteral("T") : QStringLiteral("F");
        At a{r.Column(QStringLiteral("D") + s), r.Column(QStringLiteral("C") + s), r.Column(QStringLiteral("S") + s)};
        if (needed.timesRate)
            a.timesRate = r.Column(QStringLiteral("SR") + s);
        if (needed.byRate)
            a.byRate = r.Column(QStringLiteral("SD") + s);
        return a;
    };
    const At sidesAt[2] = {at(false), at(true)};
    const int count = r.Column(QStringLiteral("N"));
    const QDate before = first.addDays(-1);
    while (r.Next()) {
        for (const int income : {1, 0}) {
            const At &a = sidesAt[income];
            Sums sums;
            sums.Count = r.Int(count);
            sums.Sum = r.Double(a.sum);
            if (a.timesRate >= 0)
                sums.SumTimesRate = r.Double(a.timesRate);
            if (a.byRate >= 0)
                sums.SumByRate = r.Double(a.byRate);
            const QDate d = r.Date(a.day);
            sides[income][d.isValid() ? d : before][r.Int(a.currency)].add(sums);
        }
    }
}

} // namespace

static double ConvertedRunningSum(qint64 currencyId, qint64 toCurrencyId, int rateMode, qint64 count, double sum,
                           double sumTimesRate, double sumByRate, const std::function<double(qint64)> &rate)
{
    if (count == 0)
        return 0.0; // no row: no figure, whatever the rates
    if (rateMode == 1)
        return ConvertAmountOrThrow(currencyId, toCurrencyId, sum, rate(currencyId), rate(toCurrencyId));
    if (rateMode != 0)
        return 0.0;
    const qint64 c = currencyId, r = toCurrencyId;
    if (c == r)
        return sum;
    if (r == 1 && c > 1)
        return sumTimesRate;
    if (r == 2 && c == 1)
        return sumByRate;
    if (r < 2 || c < 1)
        throw DbError(QStringLiteral("No conversion from currency %1 into currency %2").arg(c).arg(r));
    const double target = rate(r);
    if (target == 0)
        return 0.0; // every row divides by nothing: no figure
    return (c == 1 ? sum : sumTimesRate) / target;
}

std::vector<TDynamicPoint> ComputeDynamics(qint64 accountId, qint64 toCurrencyId, int rateMode, const QDate &from,
                                           const QDate &to, const std::function<void(int)> &progress)
{
    ReadSnapshot snapshot(conn());
    // Every currency counts, not only the one the chart is drawn in.
    std::vector<qint64> currencies;
    std::map<qint64, double> rates;
    {
        TRowReader r(conn(), StoredSelectSql(CurrencyTable(), {QStringLiteral("ID"), QStringLiteral("RATE")}, {},
                                             {QStringLiteral("DESCRIPTION")}));
        while (r.Next()) {
            currencies.push_back(r.Int(0));
            rates[currencies.back()] = r.Double(1);
        }
    }
    const auto rate = [&rates](qint64 c) {
        const auto it = rates.find(c);
        return it == rates.end() ? 0.0 : it->second;
    };
    const int bars = DynamicsBarCount(from, to);
    const QDate last = from.addDays(bars - 1);
    // Both sides from one grouped pass each. A failure throws: no bars are
    // better than bars of 0 that look computed.
    DaySums sides[2];
    {
        const Needed needed{rateMode == 0, rateMode == 0 && toCurrencyId == 2};
        ReadDaySums(accountId, from, last, needed, sides);
    }
    std::optional<DbError> conversionFailure;
    std::map<qint64, Sums> running[2];
    DaySums::const_iterator next[2] = {sides[0].cbegin(), sides[1].cbegin()};
    std::vector<TDynamicPoint> points;
    points.reserve(bars);
    // A side's converted balance changes only on a day some of its rows
    // moved: on the other days the one before stands.
    double balance[2] = {0, 0}; // [0] departures, [1] arrivals
    QDate day = from;
    for (int i = 1; i <= bars; ++i) {
        for (int s = 0; s < 2; ++s) {
            bool moved = false;
            for (; next[s] != sides[s].cend() && next[s]->first <= day; ++next[s]) {
                for (const auto &[currency, sums] : next[s]->second)
                    running[s][currency].add(sums);
                moved = true;
            }
            if (!moved)
                continue;
            balance[s] = 0;
            for (qint64 c : currencies) {
                const auto it = running[s].find(c);
                if (it == running[s].end())
                    continue;
                // A currency that cannot be converted (a rate of 0) is told
                // once and left out; the figures read are real.
                try {
                    balance[s] += ConvertedRunningSum(c, toCurrencyId, rateMode, it->second.Count, it->second.Sum,
                                                      it->second.SumTimesRate, it->second.SumByRate, rate);
                } catch (const DbError &e) {
                    if (!conversionFailure)
                        conversionFailure = e;
                }
            }
        }
        TDynamicPoint p;
        p.Day = day;
        p.Balance = RoundTo(balance[1] - balance[0], 2);
        // A balance that rounds to zero is no debt: green.
        p.Color = p.Balance < 0 ? DynamicsRed : DynamicsGreen;
        if (p.Balance == 0)
            p.Balance = 0; // no "-0"
        points.push_back(p);
        day = day.addDays(1);
        if (progress)
            progress(i);
    }
    if (conversionFailure)
        ShowErrorMessage(*conversionFailure);
    return points;
}
QString DynamicsTitle(const QString &accountName, const QString &fromText, const QString &toText, Language language)
{
    QString name = accountName;
    for (QChar &ch : name)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - 'a' + 'A');
    if (language == Language::English)
        return QStringLiteral("Account dynamic: ") + name + QStringLiteral(" for period from: ") + fromText +
               QStringLiteral(" to: ") + toText;
    return QStringLiteral("Динамика счета: ") + name + QStringLiteral(" за период с: ") + fromText +
           QStringLiteral(" по: ") + toText;
}
