// The one-statement-per-figure references; see sumsreference.h.
#include "sumsreference.h"

#include "common.h"
#include "errormessage.h"
#include "conversion.h"
#include "dberror.h"
#include "debtquery.h"
#include "dialect.h"
#include "dmunit.h"
#include "journalquery.h"
#include "operationsums.h"
#include "reportcalcsql.h"
#include "rowreader.h"
#include "statement.h"
#include "textutil.h"
#include "userparam.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace {

struct Side {
    const char *currency;
    const char *amount;
    const char *rate;
};
const Side kArriving{"CURRTOID", "SUMTO", "RATETO"};
const Side kLeaving{"CURRFROMID", "SUMFROM", "RATEFROM"};
const Side &SideOf(bool isIncome) { return isIncome ? kArriving : kLeaving; }

QDate DateArg(const QString &text)
{
    const QDate d = DateFromText(text.trimmed());
    if (!d.isValid())
        throw DbError(QStringLiteral("'%1' is not a valid date").arg(text));
    return d;
}

// The binds a statement needs, kept beside its text so that a parameter is
// bound only when its clause is in the statement.
struct Query {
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
    if (!st.next())
        return std::nullopt;
    return st.isNull(QStringLiteral("TOTAL")) ? 0.0 : st.toDouble(QStringLiteral("TOTAL"));
}

// The common frame: any failure is shown and counts as 0.
template <typename T> T Guarded(T fallback, const std::function<T()> &body)
{
    try {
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
    if (!allTime) {
        q.lines << QStringLiteral("AND (%1<=:TODATE)").arg(dateColumn)
                << QStringLiteral("AND (%1>=:FROMDATE)").arg(dateColumn);
        q.to = DateArg(toDate);
        q.from = DateArg(fromDate);
    }
    if (!includePlanned)
        q.lines << QStringLiteral("AND (OPERATION.%1=0)").arg(PlanColumn());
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
    AddFilterLines(q, SideDateColumn(isIncome), allTime, fromDate, toDate, accountIds, articleIds, projectIds,
                   contragentIds, includePlanned, operTypes);
    q.lines << QStringLiteral("GROUP BY %1").arg(QLatin1String(s.currency));
    return q;
}

// Runs a sum to be converted by the rate mode. Mode 1 converts the plain sum
// at the current rates (rates are looked up only when there is a row); mode
// 0 converts every row inside the sum.
double ConvertedSum(Query q, const QString &plainLine, qint64 currencyId, qint64 toCurrencyId, bool isIncome,
                    int rateMode)
{
    if (rateMode == 1) {
        q.lines.prepend(plainLine);
        const std::optional<double> total = RunSum(q);
        if (!total)
            return 0.0;
        return ConvertAmount(currencyId, toCurrencyId, *total, GetCurrencyRate(currencyId),
                             GetCurrencyRate(toCurrencyId));
    }
    if (rateMode != 0)
        return 0.0;
    bool needsRate = false;
    q.lines.prepend(ConvertedSumLine(currencyId, toCurrencyId, isIncome, &needsRate));
    if (needsRate)
        q.rate = GetCurrencyRate(toCurrencyId);
    return RunSum(q).value_or(0.0);
}

} // namespace

std::vector<qint64> ParseIdList(const QString &text)
{
    std::vector<qint64> ids;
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
    if (ids.empty())
        return QStringLiteral("(1=0)");
    QStringList parts;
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
        throw DbError(QStringLiteral("No conversion from currency %1 into currency %2").arg(c).arg(r));
    }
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
        if (accountId >= 0) {
            conds << QStringLiteral("(OPERATION.ACCOUNTID=:ACCOUNTID)");
            q.account = accountId;
        }
        conds << QStringLiteral("(OPERATION.%1=:CURRENCYID)").arg(QLatin1String(s.currency))
              << QStringLiteral("(%1<=:TODATE)").arg(SideDateColumn(isIncome));
        q.lines.last() += u' ' + conds.join(QStringLiteral(" AND "));
        q.lines << QStringLiteral("GROUP BY %1").arg(QLatin1String(s.currency));
        q.currency = currencyId;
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
              << QStringLiteral("(%1<=:TODATE)").arg(SideDateColumn(isIncome))
              << QStringLiteral("(%1>=:FROMDATE)").arg(SideDateColumn(isIncome));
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
                << QStringLiteral("AND (%1<=:TODATE)").arg(SideDateColumn(isIncome));
        q.currency = currencyId;
        q.to = DateArg(toDate);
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
        Query q;
        // Only the number of rows is wanted: the database counts them.
        q.lines << QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION")
                << QStringLiteral("WHERE ") + InClause(QLatin1String(s.currency), currencyIds);
        AddFilterLines(q, SideDateColumn(isIncome), allTime, fromDate, toDate, accountIds, articleIds, projectIds,
                       contragentIds, includePlanned, operTypes);
        Statement st(conn(), q.sql());
        q.bindAll(st);
        st.exec();
        return st.next() ? static_cast<int>(st.toInt(QStringLiteral("CNT"))) : 0;
    });
}


double AccountBalance(qint64 accountId, qint64 currencyId, const QString &dateText)
{
    return GetAccountTotalSum(accountId, currencyId, true, dateText) -
           GetAccountTotalSum(accountId, currencyId, false, dateText);
}

// ---- One report figure per statement ------------------------------------------

QString ReportKeyList(const QList<qint64> &ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

QString ReferenceFilterConditions(const ReportFilters &f, const QString &dateColumn)
{
    QString s;
    if (!f.AllTime) {
        if (dateColumn != QLatin1String("OPERATION.OPERDATE"))
            s += QStringLiteral(" AND ") + MovedInPeriodCondition();
        s += QStringLiteral(" AND (%1<=:TODATE) AND (%1>=:FROMDATE)").arg(dateColumn);
    }
    if (!f.IncludePlanned)
        s += QStringLiteral(" AND (COALESCE(OPERATION.%1,0)=0)").arg(PlanColumn());
    s += QStringLiteral(" AND (OPERATION.OPERTYPE IN (%1))").arg(OperTypeListText(f.OperTypes));
    if (f.Project != ReportAnyItem)
        s += QStringLiteral(" AND (OPERATION.PROJECTID=:ONEPROJECT)");
    if (f.Article != ReportAnyItem)
        s += QStringLiteral(" AND (OPERATION.ARTICLEID=:ONEARTICLE)");
    s += QStringLiteral(" AND ") + ReportIncludedCondition(ReportItemKind::Account, QStringLiteral("OPERATION.ACCOUNTID"));
    s += QStringLiteral(" AND ") + ReportIncludedCondition(ReportItemKind::Article, QStringLiteral("OPERATION.ARTICLEID"));
    s += QStringLiteral(" AND ") + ReportIncludedCondition(ReportItemKind::Project, QStringLiteral("OPERATION.PROJECTID"));
    s += QStringLiteral(" AND ") +
         ReportIncludedCondition(ReportItemKind::Contragent, QStringLiteral("OPERATION.CONTRAGENTID"));
    return s;
}

// What ReferenceFilterConditions names: the report in every kind, no key runs.
static TBindList ReferenceFilterBinds(const ReportFilters &f)
{
    ReportFilters all = f;
    for (auto &runs : all.Runs)
        runs.reset();
    return ReportFilterBinds(all);
}

void BindReferenceFilters(Statement &st, const ReportFilters &f)
{
    for (const auto &[name, value] : ReferenceFilterBinds(f))
        st.bind(name, value);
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

// The side's figures of the rows in one currency under the filters.
ReportSideSums ReportSideSumsOf(qint64 currency, bool income, const ReportFilters &f)
{
    if (ReportMatchesNothing(f))
        return {};
    TSqlText q{QStringLiteral("SELECT COUNT(*) AS N, %1 FROM OPERATION WHERE (OPERATION.%2=:CURR)")
                       .arg(ReportSideSumsColumns(income, true), ReportSide(income).curr) +
                   ReferenceFilterConditions(f, SideDateColumn(income)),
               ReferenceFilterBinds(f)};
    q.Binds.emplace_back(QStringLiteral("CURR"), QVariant(currency));
    TRowReader r(conn(), q);
    const ReportSideSumsAt at(r, income, true);
    return r.Next() ? at.read(r) : ReportSideSums{};
}

} // namespace

double ReportSideTotal(qint64 currency, bool income, const ReportFilters &f)
{
    if (ReportMatchesNothing(f))
        return 0;
    const SideNames s = ReportSide(income);
    Statement st(conn(), QStringLiteral("SELECT SUM(OPERATION.%1) AS S FROM OPERATION WHERE "
                                                 "(OPERATION.%2=:CURR)")
                                          .arg(s.sum, s.curr) +
                                      ReferenceFilterConditions(f, SideDateColumn(income)));
    st.bindInt(QStringLiteral("CURR"), currency);
    BindReferenceFilters(st, f);
    st.exec();
    return st.next() ? st.toDouble(QStringLiteral("S")) : 0.0;
}

std::optional<double> ReportSideTotalConverted(qint64 currency, bool income, const ReportFilters &f,
                                               qint64 toCurrency, int rateMode)
{
    return ConvertReportSideSums(ReportSideSumsOf(currency, income, f), currency, toCurrency, rateMode,
                                 GetCurrencyRate);
}

int ReportOperationCount(const QList<qint64> &currencies, bool income, const ReportFilters &f)
{
    if (currencies.isEmpty() || ReportMatchesNothing(f))
        return 0;
    const SideNames s = ReportSide(income);
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION WHERE "
                                                 "(OPERATION.%1 IN (%2))")
                                          .arg(s.curr, ReportKeyList(currencies)) +
                                      ReferenceFilterConditions(f, SideDateColumn(income)));
    BindReferenceFilters(st, f);
    st.exec();
    return st.next() ? int(st.toInt(QStringLiteral("CNT"))) : 0;
}

std::optional<ReportConversion> ConvertOperationSide(double amount, qint64 op, double storedRate, qint64 t,
                                                     int rateFlag)
{
    return ConvertOperationSideAt(amount, op, storedRate, t, rateFlag, GetCurrencyRate);
}

// ---- The totals windows, one statement per sum -----------------------------------

double JournalTotalSum(int userId, qint64 accountId, qint64 currencyId, bool income)
{
    const TJournalFilter filter = ReadJournalFilter(userId, accountId);
    const QString side = income ? QStringLiteral("TO") : QStringLiteral("FROM");
    QString sql = QStringLiteral("SELECT OPERATION.CURR%1ID, SUM(OPERATION.SUM%1) AS TOTAL FROM OPERATION WHERE ")
                      .arg(side);
    if (accountId > 0)
        sql += QStringLiteral("(OPERATION.ACCOUNTID=:ACCOUNTID) AND ");
    sql += QStringLiteral("(OPERATION.CURR%1ID=:CURRENCYID)").arg(side);
    const TSqlText lines = JournalFilterLines(filter, false, income ? IntervalDay::Arriving : IntervalDay::Leaving);
    sql += lines.Sql + QStringLiteral("\nGROUP BY OPERATION.CURR%1ID").arg(side);
    Statement st(conn(), sql);
    if (accountId > 0)
        st.bindInt("ACCOUNTID", accountId);
    st.bindInt("CURRENCYID", currencyId);
    for (const auto &[name, value] : lines.Binds)
        st.bind(name, value);
    st.exec();
    return st.next() ? st.toDouble("TOTAL") : 0.0;
}

double DebtTotalSum(int debtRow, int operType, qint64 currencyId, bool arriving)
{
    const TDebtFilter filter = ReadDebtFilter(debtRow);
    const TSqlText lines = DebtFilterLines(filter, arriving ? IntervalDay::Arriving : IntervalDay::Leaving);
    QString sql = arriving ? QStringLiteral("SELECT\nOPERATION.CURRTOID,\nSUM(OPERATION.SUMTO) AS TOTAL FROM OPERATION "
                                            "WHERE (OPERATION.OPERTYPE=:OPERTYPE) AND (OPERATION.CURRTOID=:CURRENCYID)")
                           : QStringLiteral("SELECT\nOPERATION.CURRFROMID,\nSUM(OPERATION.SUMFROM) AS TOTAL FROM OPERATION "
                                            "WHERE (OPERATION.OPERTYPE=:OPERTYPE) AND (OPERATION.CURRFROMID=:CURRENCYID)");
    sql += lines.Sql;
    sql += arriving ? QStringLiteral("\nGROUP BY OPERATION.CURRTOID") : QStringLiteral("\nGROUP BY OPERATION.CURRFROMID");
    Statement st(conn(), sql);
    st.bindInt(QStringLiteral("OPERTYPE"), operType).bindInt(QStringLiteral("CURRENCYID"), currencyId);
    for (const auto &[name, value] : lines.Binds)
        st.bind(name, value);
    st.exec();
    if (!st.next())
        return 0;
    return st.toDouble(QStringLiteral("TOTAL"));
}
