// The one-statement-per-figure references; see sumsreference.h.
#include "sumsreference.h"

#include "common.h"
#include "errormessage.h"
#include "dberror.h"
#include "debtquery.h"
#include "dmunit.h"
#include "sqltext.h"
#include "statement.h"
#include "textutil.h"
#include "userparam.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// One side of an operation row: the OPERATION columns of its currency, amount and stored rate.
struct Side {
    const char *currency;
    const char *amount;
    const char *rate;
};
const Side kArriving{"CURRTOID", "SUMTO", "RATETO"};
const Side kLeaving{"CURRFROMID", "SUMFROM", "RATEFROM"};
// The income side is the arriving one with the TO columns; the other side is the leaving one with
// the FROM columns.
const Side &SideOf(bool isIncome) { return isIncome ? kArriving : kLeaving; }

// The rules below are written out here, apart from the program's own
// pieces, so that a fault in those shows as a difference.

QString PlanName()
{
    // The planned-operation flag column is OPLAN on the server and PLAN on the desktop.
    return conn().isServer() ? QStringLiteral("OPLAN") : QStringLiteral("PLAN");
}

// A currency's current rate; currency 1 is the base, worth 1 whatever its
// row holds (only the conversions below ask).
double RateOf(qint64 currency)
{
    // A missing currency row gives 0. As a target, that makes AtCurrentRates return nothing; as a
    // source, it turns the amount into 0.
    Statement st(conn(), QStringLiteral("SELECT RATE FROM OCURRENCY WHERE OCURRENCY.ID = :ID"));
    st.bindInt(QStringLiteral("ID"), currency).exec();
    return st.next() ? st.toDouble(QStringLiteral("RATE")) : 0.0;
}

// amount in `from` expressed in `to` at current rates: through the base
// currency, whose rate is 1. A target rate of 0 converts nothing.
std::optional<double> AtCurrentRates(qint64 from, qint64 to, double amount)
{
    if (from == to)
        return amount;
    // For example, 100 of currency 3 at rate 40 into currency 4 at rate 80 gives 100*40/80 = 50,
    // and into currency 1 it gives 4000.
    const double rf = from == 1 ? 1.0 : RateOf(from);
    const double rt = to == 1 ? 1.0 : RateOf(to);
    if (rt == 0.0 || !std::isfinite(rt) || !std::isfinite(rf))
        return std::nullopt;
    const double r = amount * rf / rt;
    if (!std::isfinite(r))
        return std::nullopt;
    return r;
}

QDate DateArg(const QString &text)
{
    // Text that DateFromText cannot read throws a DbError, which a Guarded frame turns into a
    // shown message and a 0 result.
    const QDate d = DateFromText(text.trimmed());
    if (!d.isValid())
        throw DbError(QStringLiteral("'%1' is not a valid date").arg(text));
    return d;
}

// The binds a statement needs, kept beside its text so that a parameter is
// bound only when its clause is in the statement.
struct Query {
    // Callers set each optional together with the clause that uses its parameter. bindAll then
    // binds only those, so a statement never gets a parameter it does not name.
    QStringList lines;
    std::optional<qint64> currency, account;
    std::optional<QDate> from, to;
    std::optional<double> rate;

    QString sql() const { return lines.join(u'\n'); }
    void bindAll(Statement &st) const
    {
        if (currency)
            st.bindInt(QStringLiteral("CURRENCYID"), *currency);
        if (account)
            st.bindInt(QStringLiteral("ACCOUNTID"), *account);
        if (to)
            st.bindDate(QStringLiteral("TODATE"), *to);
        if (from)
            st.bindDate(QStringLiteral("FROMDATE"), *from);
        if (rate)
            st.bindDouble(QStringLiteral("RATE"), *rate);
    }
};

// Runs a sum statement: nothing when it gives no row, else TOTAL with NULL as 0.
std::optional<double> RunSum(const Query &q)
{
    Statement st(conn(), q.sql());
    q.bindAll(st);
    st.exec();
    // With GROUP BY, a statement that matches no rows returns no row at all; this is told apart
    // from a group whose SUM is NULL.
    if (!st.next())
        return std::nullopt;
    return st.isNull(QStringLiteral("TOTAL")) ? 0.0 : st.toDouble(QStringLiteral("TOTAL"));
}

// The common frame: any failure is shown and counts as 0.
template <typename T> T Guarded(T fallback, const std::function<T()> &body)
{
    try {
        // Any std::exception, including the DbError thrown for a bad date or id list, gives the
        // fallback after the message is shown.
        return body();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return fallback;
    }
}

QString PlainSumLine(const Side &s)
{
    return QStringLiteral("SELECT %1, SUM(%2) AS TOTAL FROM OPERATION").arg(QLatin1String(s.currency), QLatin1String(s.amount));
}

// Lines 3 to 9 of the filtered statements.
void AddFilterLines(Query &q, const QString &dateColumn, bool allTime, const QString &fromDate, const QString &toDate,
                    const QString &accountIds, const QString &articleIds, const QString &projectIds,
                    const QString &contragentIds, bool includePlanned, const QString &operTypes)
{
    // Both bounds are inclusive and test the side's day. DateArg throws before any statement runs
    // when either date is bad.
    if (!allTime) {
        q.lines << QStringLiteral("AND (%1<=:TODATE)").arg(dateColumn)
                << QStringLiteral("AND (%1>=:FROMDATE)").arg(dateColumn);
        q.to = DateArg(toDate);
        q.from = DateArg(fromDate);
    }
    // Without planned rows, only rows whose flag equals 0 count; a NULL flag does not equal 0
    // here.
    if (!includePlanned)
        q.lines << QStringLiteral("AND (OPERATION.%1=0)").arg(PlanName());
    // Every list goes through InClause, so all five clauses are always present, and an empty list
    // adds (1=0), which matches nothing.
    q.lines << QStringLiteral("AND ") + InClause(QStringLiteral("ACCOUNTID"), accountIds)
            << QStringLiteral("AND ") + InClause(QStringLiteral("ARTICLEID"), articleIds)
            << QStringLiteral("AND ") + InClause(QStringLiteral("PROJECTID"), projectIds)
            << QStringLiteral("AND ") + InClause(QStringLiteral("CONTRAGENTID"), contragentIds)
            << QStringLiteral("AND ") + InClause(QStringLiteral("OPERTYPE"), operTypes);
}

Query FilteredQuery(const QString &line1, qint64 currencyId, bool isIncome, bool allTime,
                    const QString &fromDate, const QString &toDate, const QString &accountIds,
                    const QString &articleIds, const QString &projectIds, const QString &contragentIds,
                    bool includePlanned, const QString &operTypes)
{
    const Side &s = SideOf(isIncome);
    Query q;
    q.lines << line1 << QStringLiteral("WHERE (OPERATION.%1=:CURRENCYID)").arg(QLatin1String(s.currency));
    q.currency = currencyId;
    AddFilterLines(q, ReferenceSideDay(isIncome), allTime, fromDate, toDate, accountIds, articleIds, projectIds,
                   contragentIds, includePlanned, operTypes);
    // Grouping by the single currency value gives at most one row, so RunSum reads one total.
    q.lines << QStringLiteral("GROUP BY %1").arg(QLatin1String(s.currency));
    return q;
}

// Runs a sum to be converted by the rate mode. Mode 1 converts the plain sum
// at the current rates (rates are looked up only when there is a row); mode
// 0 converts every row inside the sum.
double ConvertedSum(Query q, const QString &plainLine, qint64 currencyId, qint64 toCurrencyId, bool isIncome,
                    int rateMode)
{
    // Mode 1 takes the plain sum in the source currency and converts it once at current rates. No
    // matching rows gives 0 without any rate being read.
    if (rateMode == 1) {
        q.lines.prepend(plainLine);
        const std::optional<double> total = RunSum(q);
        if (!total)
            return 0.0;
        const std::optional<double> converted = AtCurrentRates(currencyId, toCurrencyId, *total);
        // A zero or non-finite rate throws, so Guarded shows the message before returning 0.
        if (!converted)
            throw DbError(QStringLiteral("No conversion from currency %1 into currency %2 at a rate of 0")
                              .arg(currencyId)
                              .arg(toCurrencyId));
        return *converted;
    }
    // Any mode other than 0 or 1 gives 0 without running a statement.
    if (rateMode != 0)
        return 0.0;
    bool needsRate = false;
    // ConvertedSumLine reports whether it used :RATE; the target's current rate is read and bound
    // only then.
    q.lines.prepend(ConvertedSumLine(currencyId, toCurrencyId, isIncome, &needsRate));
    if (needsRate)
        q.rate = RateOf(toCurrencyId);
    return RunSum(q).value_or(0.0);
}

} // namespace

std::vector<qint64> ParseIdList(const QString &text)
{
    std::vector<qint64> ids;
    // Blank text is an empty list, and anything else must be integers separated by commas: "1, 2"
    // gives {1, 2}, while "1,,2" or "1,a" throws.
    if (text.trimmed().isEmpty())
        return ids;
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        const qint64 v = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid list of values").arg(text));
        ids.push_back(v);
    }
    return ids;
}

QString InClause(const QString &column, const QString &idList)
{
    const std::vector<qint64> ids = ParseIdList(idList);
    // (1=0) is false for every row, so an empty list selects nothing rather than everything.
    if (ids.empty())
        return QStringLiteral("(1=0)");
    QStringList parts;
    // Ids are written back from the parsed numbers rather than the caller's text, so only integers
    // reach the statement.
    for (qint64 id : ids)
        parts << QString::number(id);
    return QStringLiteral("(OPERATION.%1 IN (%2))").arg(column, parts.join(QStringLiteral(", ")));
}

QString ConvertedSumLine(qint64 c, qint64 r, bool isIncome, bool *needsRate)
{
    const Side &s = SideOf(isIncome);
    const QString cur = QLatin1String(s.currency);
    // Amounts go through double precision so a server's fixed-point columns
    // cannot overflow in the products, and every divisor through NULLIF so a
    // zero rate leaves its row out on both kinds (SQLite's own behaviour).
    const QString amt = QStringLiteral("CAST(%1 AS DOUBLE PRECISION)").arg(QLatin1String(s.amount));
    const QString rowRate = QLatin1String(s.rate);
    const QString target = QStringLiteral("NULLIF(CAST(:RATE AS DOUBLE PRECISION), 0)");
    QString expr;
    bool rate = false;
    // By source c and target r, the same currency sums the raw amount. Into 1, each amount is
    // multiplied by its row rate; from 1 into 2, each is divided by its row rate. From 1 into a
    // currency above 2, each is divided by the target rate. Any other pair goes through the row
    // rate and then the target rate, e.g. 200 at row rate 40 with target rate 80 gives 200*40/80 =
    // 100.
    if (c == r) {
        expr = QLatin1String(s.amount);
    } else if (r == 1 && c > 1) {
        expr = amt + u'*' + rowRate;
    } else if (r == 2 && c == 1) {
        expr = amt + QStringLiteral("/NULLIF(%1, 0)").arg(rowRate);
    } else if (r == 2 && c > 2) {
        expr = amt + u'*' + rowRate + u'/' + target;
        rate = true;
    } else if (r > 2 && c == 1) {
        expr = amt + u'/' + target;
        rate = true;
    } else if (r > 2 && c >= 2) {
        expr = amt + u'*' + rowRate + u'/' + target;
        rate = true;
    } else {
        // Only reached when either id is below 1, since every pair of positive ids matches a case
        // above.
        throw DbError(QStringLiteral("No conversion from currency %1 into currency %2").arg(c).arg(r));
    }
    // needsRate may be null when the caller does not need to know.
    if (needsRate)
        *needsRate = rate;
    return QStringLiteral("SELECT %1, SUM(%2) AS TOTAL FROM OPERATION").arg(cur, expr);
}

double GetAccountTotalSum(qint64 accountId, qint64 currencyId, bool isIncome, const QString &toDate)
{
    return Guarded<double>(0.0, [&] {
        const Side &s = SideOf(isIncome);
        Query q;
        q.lines << PlainSumLine(s) << QStringLiteral("WHERE");
        QStringList conds;
        // A negative account id means all accounts, so both the account clause and its bind are
        // left out.
        if (accountId >= 0) {
            conds << QStringLiteral("(OPERATION.ACCOUNTID=:ACCOUNTID)");
            q.account = accountId;
        }
        conds << QStringLiteral("(OPERATION.%1=:CURRENCYID)").arg(QLatin1String(s.currency))
              << QStringLiteral("(%1<=:TODATE)").arg(ReferenceSideDay(isIncome));
        // The conditions are appended to the WHERE line itself, giving one line "WHERE a AND b AND
        // c".
        q.lines.last() += u' ' + conds.join(QStringLiteral(" AND "));
        q.lines << QStringLiteral("GROUP BY %1").arg(QLatin1String(s.currency));
        q.currency = currencyId;
        // There is only an upper bound, so the total covers every operation up to and including
        // toDate.
        q.to = DateArg(toDate);
        return RunSum(q).value_or(0.0);
    });
}

double GetAccountPeriodSum(qint64 accountId, qint64 currencyId, bool isIncome, const QString &fromDate,
                           const QString &toDate)
{
    return Guarded<double>(0.0, [&] {
        const Side &s = SideOf(isIncome);
        Query q;
        QStringList conds;
        if (accountId >= 0) {
            conds << QStringLiteral("(OPERATION.ACCOUNTID=:ACCOUNTID)");
            q.account = accountId;
        }
        conds << QStringLiteral("(OPERATION.%1=:CURRENCYID)").arg(QLatin1String(s.currency))
              << QStringLiteral("(%1<=:TODATE)").arg(ReferenceSideDay(isIncome))
              << QStringLiteral("(%1>=:FROMDATE)").arg(ReferenceSideDay(isIncome));
        // Built like the total, but also bounded below; both ends are inclusive and test the
        // side's day.
        q.lines << PlainSumLine(s) << QStringLiteral("WHERE ") + conds.join(QStringLiteral(" AND "))
                << QStringLiteral("GROUP BY %1").arg(QLatin1String(s.currency));
        q.currency = currencyId;
        q.to = DateArg(toDate);
        q.from = DateArg(fromDate);
        return RunSum(q).value_or(0.0);
    });
}

double GetFilteredTotal(qint64 currencyId, bool isIncome, bool allTime, const QString &fromDate,
                        const QString &toDate, const QString &accountIds, const QString &articleIds,
                        const QString &projectIds, const QString &contragentIds, bool includePlanned,
                        const QString &operTypes)
{
    return Guarded<double>(0.0, [&] {
        const Query q = FilteredQuery(PlainSumLine(SideOf(isIncome)), currencyId, isIncome, allTime, fromDate,
                                      toDate, accountIds, articleIds, projectIds, contragentIds,
                                      includePlanned, operTypes);
        return RunSum(q).value_or(0.0);
    });
}

double GetFilteredTotalConverted(qint64 currencyId, bool isIncome, bool allTime, const QString &fromDate,
                                 const QString &toDate, const QString &accountIds,
                                 const QString &articleIds, const QString &projectIds,
                                 const QString &contragentIds, bool includePlanned, qint64 toCurrencyId,
                                 int rateMode, const QString &operTypes)
{
    return Guarded<double>(0.0, [&] {
        Query q = FilteredQuery(QString(), currencyId, isIncome, allTime, fromDate, toDate, accountIds,
                                articleIds, projectIds, contragentIds, includePlanned, operTypes);
        // FilteredQuery was given an empty first line. Removing it leaves the WHERE line first, so
        // ConvertedSum can prepend the SELECT the mode needs.
        q.lines.removeFirst(); // line 1 depends on the rate mode
        return ConvertedSum(q, PlainSumLine(SideOf(isIncome)), currencyId, toCurrencyId, isIncome, rateMode);
    });
}

double GetAccountTotalSumConverted(qint64 accountId, qint64 currencyId, bool isIncome, const QString &toDate,
                                   int rateMode, qint64 toCurrencyId)
{
    return Guarded<double>(0.0, [&] {
        const Side &s = SideOf(isIncome);
        Query q;
        q.lines << QStringLiteral("WHERE (OPERATION.%1=:CURRENCYID)").arg(QLatin1String(s.currency))
                << QStringLiteral("AND (%1<=:TODATE)").arg(ReferenceSideDay(isIncome));
        q.currency = currencyId;
        q.to = DateArg(toDate);
        // The account line follows the date line here, but bindAll binds by name, so the order of
        // the lines does not affect the binds.
        if (accountId >= 0) {
            q.lines << QStringLiteral("AND (OPERATION.ACCOUNTID=:ACCOUNTID)");
            q.account = accountId;
        }
        q.lines << QStringLiteral("GROUP BY %1").arg(QLatin1String(s.currency));
        return ConvertedSum(q, PlainSumLine(s), currencyId, toCurrencyId, isIncome, rateMode);
    });
}

int GetFilteredOperationCount(const QString &currencyIds, bool isIncome, bool allTime, const QString &fromDate,
                              const QString &toDate, const QString &accountIds, const QString &articleIds,
                              const QString &projectIds, const QString &contragentIds, bool includePlanned,
                              const QString &operTypes)
{
    return Guarded<int>(0, [&] {
        const Side &s = SideOf(isIncome);
        // The currency list goes through InClause, so several currencies count together and an
        // empty list counts nothing.
        Query q;
        // Only the number of rows is wanted: the database counts them.
        q.lines << QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION")
                << QStringLiteral("WHERE ") + InClause(QLatin1String(s.currency), currencyIds);
        AddFilterLines(q, ReferenceSideDay(isIncome), allTime, fromDate, toDate, accountIds, articleIds, projectIds,
                       contragentIds, includePlanned, operTypes);
        Statement st(conn(), q.sql());
        q.bindAll(st);
        st.exec();
        // COUNT(*) without GROUP BY gives a row even when nothing matches, and that row holds 0.
        return st.next() ? static_cast<int>(st.toInt(QStringLiteral("CNT"))) : 0;
    });
}


double AccountBalance(qint64 accountId, qint64 currencyId, const QString &dateText)
{
    // The balance is arriving minus leaving up to the date, e.g. 500 in and 120 out gives 380.
    // Each half is Guarded on its own, so a failure in one shows a message and counts that half as
    // 0.
    return GetAccountTotalSum(accountId, currencyId, true, dateText) -
           GetAccountTotalSum(accountId, currencyId, false, dateText);
}

// ---- One report figure per statement ------------------------------------------

QString ReferenceSideDay(bool arriving)
{
    // A debt's repayment side (arriving for a debt owed to us, leaving for
    // our debt) moved on its RETURNDATE once repaid; every other side, and
    // that one while open, on the row's own date.
    return QStringLiteral("COALESCE(CASE WHEN OPERATION.OPERTYPE=%1 THEN OPERATION.RETURNDATE END, "
                          "OPERATION.OPERDATE)")
        .arg(arriving ? 6 : 7);
}

QString ReferenceIncludedCondition(ReportItemKind kind, const QString &keyColumn)
{
    // The key names a row of the kind's table, and the report has no
    // exclusion of that row.
    static const char *const names[][4] = {
        {"ACCOUNT", "ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG"},
        {"ARTICLE", "ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"},
        {"PROJECT", "PROJECTPARAM", "PROJECTID", "PROJECTFLAG"},
        {"CONTRAGENT", "CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"},
        {"OCURRENCY", "CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"},
    };
    // The kind's value picks a row of names, in the order table, parameter table, key column, flag
    // column, so the enum's order must match these rows.
    const auto &n = names[int(kind)];
    // A key passes when its row exists in the kind's table and no parameter row of this report
    // marks it with flag 1. A NULL key is in no IN list, so its row does not pass.
    return QStringLiteral("(%1 IN (SELECT R.ID FROM %2 R WHERE NOT EXISTS (SELECT 1 FROM %3 E WHERE "
                          "E.REPORTID=:REPORTID AND E.%4=R.ID AND E.%5=1)))")
        .arg(keyColumn, QLatin1String(n[0]), QLatin1String(n[1]), QLatin1String(n[2]), QLatin1String(n[3]));
}

QString ReportKeyList(const QList<qint64> &ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    // Empty ids give an empty string. The report functions return before building a statement
    // whenever the list would be empty, either through MatchesNothing or their own currencies
    // check.
    return parts.join(QStringLiteral(", "));
}

QString ReferenceFilterConditions(const ReportFilters &f, const QString &dateColumn)
{
    QString s;
    // Both bounds are inclusive on the given day column and are bound as FROMDATE and TODATE by
    // BindReferenceFilters.
    if (!f.AllTime)
        s += QStringLiteral(" AND (%1<=:TODATE) AND (%1>=:FROMDATE)").arg(dateColumn);
    // Unlike AddFilterLines, COALESCE makes a NULL planned flag count as not planned here.
    if (!f.IncludePlanned)
        s += QStringLiteral(" AND (COALESCE(OPERATION.%1,0)=0)").arg(PlanName());
    s += QStringLiteral(" AND (OPERATION.OPERTYPE IN (%1))").arg(ReportKeyList({f.OperTypes.begin(), f.OperTypes.end()}));
    // ReportAnyItem means no single item was chosen; otherwise the one id is bound under the
    // matching name.
    if (f.Project != ReportAnyItem)
        s += QStringLiteral(" AND (OPERATION.PROJECTID=:ONEPROJECT)");
    if (f.Article != ReportAnyItem)
        s += QStringLiteral(" AND (OPERATION.ARTICLEID=:ONEARTICLE)");
    // All four exclusion checks are always added, and each uses the same :REPORTID.
    s += QStringLiteral(" AND ") + ReferenceIncludedCondition(ReportItemKind::Account, QStringLiteral("OPERATION.ACCOUNTID"));
    s += QStringLiteral(" AND ") + ReferenceIncludedCondition(ReportItemKind::Article, QStringLiteral("OPERATION.ARTICLEID"));
    s += QStringLiteral(" AND ") + ReferenceIncludedCondition(ReportItemKind::Project, QStringLiteral("OPERATION.PROJECTID"));
    s += QStringLiteral(" AND ") +
         ReferenceIncludedCondition(ReportItemKind::Contragent, QStringLiteral("OPERATION.CONTRAGENTID"));
    return s;
}

// Binds exactly the parameters ReferenceFilterConditions writes for the same filters, so both must
// be given the same f.
void BindReferenceFilters(Statement &st, const ReportFilters &f)
{
    st.bindInt(QStringLiteral("REPORTID"), f.ReportId);
    if (f.Project != ReportAnyItem)
        st.bindInt(QStringLiteral("ONEPROJECT"), f.Project);
    if (f.Article != ReportAnyItem)
        st.bindInt(QStringLiteral("ONEARTICLE"), f.Article);
    if (!f.AllTime) {
        st.bindDate(QStringLiteral("FROMDATE"), f.From);
        st.bindDate(QStringLiteral("TODATE"), f.To);
    }
}

namespace {

struct SideNames {
    QString curr, sum, rate;
};
SideNames ReportSide(bool income)
{
    return income ? SideNames{QStringLiteral("CURRTOID"), QStringLiteral("SUMTO"), QStringLiteral("RATETO")}
                  : SideNames{QStringLiteral("CURRFROMID"), QStringLiteral("SUMFROM"), QStringLiteral("RATEFROM")};
}

// No row can count: no type chosen, or the definition leaves nothing in.
bool MatchesNothing(const ReportFilters &f)
{
    // An empty type list would give "IN ()" in the statement, so such filters return before one is
    // built.
    return f.NothingIncluded || f.OperTypes.isEmpty();
}

} // namespace

double ReportSideTotal(qint64 currency, bool income, const ReportFilters &f)
{
    if (MatchesNothing(f))
        return 0;
    const SideNames s = ReportSide(income);
    Statement st(conn(), QStringLiteral("SELECT SUM(OPERATION.%1) AS S FROM OPERATION WHERE "
                                                 "(OPERATION.%2=:CURR)")
                                          .arg(s.sum, s.curr) +
                                      ReferenceFilterConditions(f, ReferenceSideDay(income)));
    st.bindInt(QStringLiteral("CURR"), currency);
    BindReferenceFilters(st, f);
    st.exec();
    return st.next() ? st.toDouble(QStringLiteral("S")) : 0.0;
}

std::optional<double> ReportSideTotalConverted(qint64 currency, bool income, const ReportFilters &f,
                                               qint64 toCurrency, int rateMode)
{
    if (MatchesNothing(f))
        return 0.0;
    const SideNames s = ReportSide(income);
    // The side's sum, and the sums a conversion at the rows' stored rates
    // needs. A side in currency 1 or 2 stores the rate of currency 2, any
    // other side its own currency's rate (units of the base currency).
    // Amounts go through double precision: the server's fixed point
    // overflows in the products.
    Statement st(conn(),
                 QStringLiteral("SELECT SUM(OPERATION.%1) AS S, "
                                "SUM(CAST(OPERATION.%1 AS DOUBLE PRECISION)*OPERATION.%3) AS TIMESRATE, "
                                "SUM(CASE WHEN OPERATION.%3<>0 THEN CAST(OPERATION.%1 AS DOUBLE PRECISION)/OPERATION.%3 "
                                "ELSE 0 END) AS BYRATE, "
                                "SUM(CASE WHEN (OPERATION.%3 IS NULL OR OPERATION.%3=0) AND OPERATION.%1<>0 THEN 1 "
                                "ELSE 0 END) AS NORATE FROM OPERATION WHERE (OPERATION.%2=:CURR)")
                         .arg(s.sum, s.curr, s.rate) +
                     ReferenceFilterConditions(f, ReferenceSideDay(income)));
    st.bindInt(QStringLiteral("CURR"), currency);
    BindReferenceFilters(st, f);
    st.exec();
    // When no row comes back, all four figures stay 0.
    double sum = 0, timesRate = 0, byRate = 0;
    qint64 noRate = 0;
    if (st.next()) {
        sum = st.toDouble(QStringLiteral("S"));
        timesRate = st.toDouble(QStringLiteral("TIMESRATE"));
        byRate = st.toDouble(QStringLiteral("BYRATE"));
        noRate = st.toInt(QStringLiteral("NORATE"));
    }
    // The same currency returns the raw sum, before any rate is read.
    if (currency == toCurrency)
        return sum;
    // Mode 1 converts the whole sum at current rates. A zero sum returns 0 without reading rates,
    // and a zero target rate gives nothing.
    if (rateMode == 1)
        return sum == 0 ? std::optional<double>(0.0) : AtCurrentRates(currency, toCurrency, sum);
    // At the stored rates: into the base currency each row at its rate
    // (units of the base per unit), then into the target at the target's
    // current rate. Currency 1 holds rows at the rate of 2 as units of 2 per
    // unit of 1, so 1 into 2 divides row by row.
    double value = 0, divisor = 1;
    // Into 1, the result is TIMESRATE. From 1 into 2, it is BYRATE, but any non-zero row without a
    // rate makes the result unknown. Into 2 from above 2, TIMESRATE is divided by currency 2's
    // current rate. From 1 into above 2, the plain sum is divided by the target's rate; otherwise
    // TIMESRATE is. For example, rows of 100 at 40 and 100 at 50 into a target at 90 give 9000/90
    // = 100.
    if (toCurrency == 1) {
        value = timesRate;
    } else if (toCurrency == 2 && currency == 1) {
        if (noRate > 0)
            return std::nullopt;
        value = byRate;
    } else if (toCurrency == 2) {
        value = timesRate;
        divisor = RateOf(2);
    } else if (currency == 1) {
        value = sum;
        divisor = RateOf(toCurrency);
    } else {
        value = timesRate;
        divisor = RateOf(toCurrency);
    }
    // A zero value returns 0 before the divisor is checked, so an empty side converts even when
    // the target has no rate.
    if (value == 0)
        return 0.0;
    if (divisor == 0)
        return std::nullopt;
    return value / divisor;
}

int ReportOperationCount(const QList<qint64> &currencies, bool income, const ReportFilters &f)
{
    if (currencies.isEmpty() || MatchesNothing(f))
        return 0;
    const SideNames s = ReportSide(income);
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION WHERE "
                                                 "(OPERATION.%1 IN (%2))")
                                          .arg(s.curr, ReportKeyList(currencies)) +
                                      ReferenceFilterConditions(f, ReferenceSideDay(income)));
    BindReferenceFilters(st, f);
    st.exec();
    return st.next() ? int(st.toInt(QStringLiteral("CNT"))) : 0;
}

std::optional<ReportConversion> ConvertOperationSide(double amount, qint64 op, double storedRate, qint64 t,
                                                     int rateFlag)
{
    // The same currency gives a factor of 1 and the amount unchanged.
    if (op == t)
        return ReportConversion{1.0, amount};
    const bool current = rateFlag == 1;
    // What one unit of each currency is worth in the base currency. A side
    // in 1 or 2 stores the rate of 2; from 2 into a currency above 2 both
    // take their current rates.
    double opUnit = 1.0;
    // From 2, the stored rate is used only at stored rates into 1. From above 2, it is used
    // whenever stored rates are asked for. Currency 1 stays at 1.
    if (op == 2)
        opUnit = current || t > 2 ? RateOf(2) : storedRate;
    else if (op > 2)
        opUnit = current ? RateOf(op) : storedRate;
    double targetUnit = 1.0;
    // The target's current rate is used except at stored rates from 1 into 2, where the row's
    // stored rate stands in for currency 2. Into 1, the unit stays 1.
    if (t == 2)
        targetUnit = current || op == 2 ? RateOf(2) : (op == 1 ? storedRate : RateOf(2));
    else if (t > 2)
        targetUnit = RateOf(t);
    // A zero unit on either side gives nothing instead of a division by zero.
    if (opUnit == 0 || targetUnit == 0)
        return std::nullopt;
    // For example, 100 of currency 3 at stored rate 40 into 1: opUnit 40 and targetUnit 1 give
    // factor 1/40 and amount 4000.
    return ReportConversion{targetUnit / opUnit, amount * opUnit / targetUnit};
}

// ---- The totals windows, one statement per sum -----------------------------------

namespace {

// "OPERATION.DESCRIPTION holds the needle", letter case included. A needle
// longer than the column (255 characters) is in no row.
QString HoldsNeedle(const QString &needle, TBindList &binds)
{
    // A false condition replaces an overlong needle, and nothing is bound for it.
    if (needle.size() > 255)
        return QStringLiteral("(1=0)");
    binds.emplace_back(QStringLiteral("NEEDLE"), QVariant(needle));
    // The parameter name NEEDLE is fixed, so each statement may hold this condition once. On the
    // server, the parameter is cast to the column's size and character set before POSITION
    // searches.
    return conn().isServer()
               ? QStringLiteral("(POSITION(CAST(:NEEDLE AS VARCHAR(255) CHARACTER SET UTF8) IN OPERATION.DESCRIPTION) > 0)")
               : QStringLiteral("(instr(OPERATION.DESCRIPTION, :NEEDLE) > 0)");
}

// The side's day within a saved filter's interval (dates as the filter
// dialogs store them, "dd.MM.yyyy").
QString InInterval(const QString &from, const QString &to, bool arriving, TBindList &binds)
{
    // Both dates must parse, or DateArg throws; the totals functions below have no Guarded frame,
    // so the exception reaches their callers.
    binds.emplace_back(QStringLiteral("FILTERFROM"), QVariant(DateArg(from)));
    binds.emplace_back(QStringLiteral("FILTERTO"), QVariant(DateArg(to)));
    return QStringLiteral("(%1>=:FILTERFROM AND %1<=:FILTERTO)").arg(ReferenceSideDay(arriving));
}

// The saved journal filter's conditions, each " AND (...)".
QString JournalFilterConditions(const TJournalFilter &f, bool arriving, TBindList &binds)
{
    QStringList c;
    if (f.ISINTERVAL == 1)
        c << InInterval(f.DATEFROM, f.DATETO, arriving, binds);
    if (f.ISDESCRIPTION == 1)
        c << HoldsNeedle(f.OPERDESC, binds);
    // Ids are written into the text as numbers, and only a switch value of 1 adds a condition.
    const auto equal = [&](int on, const char *column, qint64 id) {
        if (on != 1)
            return;
        c << QStringLiteral("(OPERATION.%1=%2)").arg(QLatin1String(column)).arg(id);
    };
    equal(f.ISARTICLE, "ARTICLEID", f.ARTICLEID);
    equal(f.ISPROJECT, "PROJECTID", f.PROJECTID);
    equal(f.ISCONTRAGENT, "CONTRAGENTID", f.CONTRAGENTID);
    // The type switch's four choices: income, outcome, conversion, and
    // both legs of a transfer; other values choose nothing.
    static const char *const types[] = {"1", "2", "3", "4, 5"};
    // OPERTYPE indexes the table directly, so only 0 to 3 are accepted: 1 picks type 2, and 3
    // picks types 4 and 5.
    if (f.ISOPERTYPE == 1 && f.OPERTYPE >= 0 && f.OPERTYPE <= 3)
        c << QStringLiteral("(OPERATION.OPERTYPE IN (%1))").arg(QLatin1String(types[f.OPERTYPE]));
    // Kind 0 or 1 is compared with the planned flag; any other value adds nothing.
    if (f.ISOPERKIND == 1 && (f.OPERKIND == 0 || f.OPERKIND == 1))
        c << QStringLiteral("(OPERATION.%1=%2)").arg(PlanName()).arg(f.OPERKIND);
    // With no active condition, this returns an empty string and the base statement runs
    // unfiltered.
    return c.isEmpty() ? QString() : QStringLiteral(" AND ") + c.join(QStringLiteral(" AND "));
}

QString DebtFilterConditions(const TDebtFilter &f, bool arriving, TBindList &binds)
{
    QStringList c;
    if (f.ISINTERVAL == 1)
        c << InInterval(f.DATEFROM, f.DATETO, arriving, binds);
    if (f.ISDESCRIPTION == 1)
        c << HoldsNeedle(f.OPERDESC, binds);
    const auto equal = [&](int on, const char *column, qint64 id) {
        if (on == 1)
            c << QStringLiteral("(OPERATION.%1=%2)").arg(QLatin1String(column)).arg(id);
    };
    equal(f.ISARTICLE, "ARTICLEID", f.ARTICLEID);
    equal(f.ISPROJECT, "PROJECTID", f.PROJECTID);
    equal(f.ISCONTRAGENT, "CONTRAGENTID", f.CONTRAGENTID);
    equal(f.ISACCOUNT, "ACCOUNTID", f.ACCOUNTID);
    return c.isEmpty() ? QString() : QStringLiteral(" AND ") + c.join(QStringLiteral(" AND "));
}

double RunTotal(const QString &sql, const TBindList &binds)
{
    Statement st(conn(), sql);
    // Each collected parameter is bound by name; the helpers above add each name at most once per
    // statement.
    for (const auto &[name, value] : binds)
        st.bind(name, value);
    st.exec();
    return st.next() ? st.toDouble(QStringLiteral("TOTAL")) : 0.0;
}

} // namespace

double JournalTotalSum(int userId, qint64 accountId, qint64 currencyId, bool income)
{
    const TJournalFilter filter = ReadJournalFilter(userId, accountId);
    const Side &s = SideOf(income);
    TBindList binds{{QStringLiteral("CURRENCYID"), QVariant(currencyId)}};
    QString sql = QStringLiteral("SELECT SUM(OPERATION.%1) AS TOTAL FROM OPERATION WHERE (OPERATION.%2=:CURRENCYID)")
                      .arg(QLatin1String(s.amount), QLatin1String(s.currency));
    // Only a positive account restricts the total; 0 or below sums every account, unlike the >= 0
    // test of the account sums.
    if (accountId > 0) {
        sql += QStringLiteral(" AND (OPERATION.ACCOUNTID=:ACCOUNTID)");
        binds.emplace_back(QStringLiteral("ACCOUNTID"), QVariant(accountId));
    }
    sql += JournalFilterConditions(filter, income, binds);
    return RunTotal(sql, binds);
}

double DebtTotalSum(int debtRow, int operType, qint64 currencyId, bool arriving)
{
    const TDebtFilter filter = ReadDebtFilter(debtRow);
    const Side &s = SideOf(arriving);
    // The operation type is bound rather than written into the text; the saved debt filter adds
    // its own account condition when switched on.
    TBindList binds{{QStringLiteral("OPERTYPE"), QVariant(operType)}, {QStringLiteral("CURRENCYID"), QVariant(currencyId)}};
    const QString sql = QStringLiteral("SELECT SUM(OPERATION.%1) AS TOTAL FROM OPERATION WHERE "
                                       "(OPERATION.OPERTYPE=:OPERTYPE) AND (OPERATION.%2=:CURRENCYID)")
                            .arg(QLatin1String(s.amount), QLatin1String(s.currency)) +
                        DebtFilterConditions(filter, arriving, binds);
    return RunTotal(sql, binds);
}
