#include "reportcalc.h"

#include "conversion.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "numbers.h"
#include "operationsums.h"
#include "programstate.h"
#include "reportcalcsql.h"
#include "reportdefinition.h"
#include "rowreader.h"
#include "statement.h"
#include "textutil.h"

#include <QStringList>
#include <algorithm>
#include <array>

// ---- Definition and filters -----------------------------------------------

ReportCalcDefinition CalcDefinitionOf(const TReportDefinition &r)
{
    ReportCalcDefinition d;
    d.ID = r.ID;
    d.DESCRIPTION = r.Description;
    d.INCOMEFLAG = r.IncomeFlag;
    d.OUTCOMEFLAG = r.OutcomeFlag;
    d.OPERINCOMEFLAG = r.OperIncomeFlag;
    d.OPEROUTCOMEFLAG = r.OperOutcomeFlag;
    d.OPERCONVERTFLAG = r.OperConvertFlag;
    d.OPERTRANSFERFLAG = r.OperTransferFlag;
    d.OPERDEBTFROMFLAG = r.OperDebtFromFlag;
    d.OPERDEBTTOFLAG = r.OperDebtToFlag;
    d.PERIODFLAG = r.PeriodFlag;
    d.LASTDAYS = r.LastDays;
    d.DATEFROM = r.DateFrom;
    d.DATETO = r.DateTo;
    d.PLANFLAG = r.PlanFlag;
    d.TOCURR = r.ToCurr;
    d.REPORTCURRID = r.ReportCurrID;
    d.RATEFLAG = r.RateFlag;
    d.SHOWPROJECTS = r.ShowProjects;
    d.DEVIDEINCOME = r.DevideIncome;
    d.SHOWARTICLES = r.ShowArticles;
    d.SHOWOPERATIONS = r.ShowOperations;
    d.SHOWCONTRAGENTS = r.ShowContragents;
    return d;
}

ReportCalcDefinition ReadReportCalcDefinition(qint64 id)
{
    const std::optional<TReportDefinition> r = ReadReportRow(id);
    if (!r)
        throw DbError(QStringLiteral("Report %1 does not exist").arg(id));
    return CalcDefinitionOf(*r);
}

ReportFilters ReportFilters::withProject(qint64 project) const
{
    ReportFilters f = *this;
    f.Project = project;
    return f;
}

ReportFilters ReportFilters::withArticle(qint64 article) const
{
    ReportFilters f = *this;
    f.Article = article;
    return f;
}

bool ReportFilters::includes(ReportItemKind kind, qint64 id) const
{
    const auto &runs = Runs[int(kind)];
    if (!runs)
        return false;
    // The first run that does not end before the id.
    const auto it = std::lower_bound(runs->begin(), runs->end(), id,
                                     [](const std::pair<qint64, qint64> &run, qint64 key) { return run.second < key; });
    return it != runs->end() && it->first <= id;
}

namespace {

// Table, exclusion table, its item column and flag column: a fixed list.
struct ItemNames {
    const char *table, *param, *item, *flag;
};

const ItemNames &NamesOf(ReportItemKind kind)
{
    static const ItemNames names[] = {
        {"ACCOUNT", "ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG"},
        {"ARTICLE", "ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"},
        {"PROJECT", "PROJECTPARAM", "PROJECTID", "PROJECTFLAG"},
        {"CONTRAGENT", "CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"},
        {"OCURRENCY", "CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"},
    };
    return names[int(kind)];
}

constexpr ReportItemKind AllKinds[] = {ReportItemKind::Account, ReportItemKind::Article, ReportItemKind::Project,
                                       ReportItemKind::Contragent, ReportItemKind::Currency};

} // namespace

QString ReportIncludedCondition(ReportItemKind kind, const QString &keyColumn)
{
    // An uncorrelated subquery: SQLite reads it once into a key index, the
    // server probes the table's primary key. A key of no existing row (or
    // none) does not count, as a list of the table's keys would have it.
    const ItemNames &n = NamesOf(kind);
    return QStringLiteral("(%1 IN (SELECT I%2.ID FROM %2 I%2 WHERE NOT EXISTS (SELECT 1 FROM %3 X%2 "
                          "WHERE X%2.REPORTID=:REPORTID AND X%2.%4=I%2.ID AND X%2.%5=1)))")
        .arg(keyColumn, QLatin1String(n.table), QLatin1String(n.param), QLatin1String(n.item), QLatin1String(n.flag));
}

QList<int> OperTypeList(const ReportCalcDefinition &def)
{
    QList<int> t;
    if (def.OPERINCOMEFLAG == 1)
        t << 1;
    if (def.OPEROUTCOMEFLAG == 1)
        t << 2;
    if (def.OPERCONVERTFLAG == 1)
        t << 3;
    if (def.OPERTRANSFERFLAG == 1)
        t << 4 << 5; // both legs of a transfer
    if (def.OPERDEBTFROMFLAG == 1)
        t << 6;
    if (def.OPERDEBTTOFLAG == 1)
        t << 7;
    return t;
}

QString OperTypeListText(const QList<int> &types)
{
    QStringList parts;
    for (int t : types)
        parts << QString::number(t);
    return parts.join(QStringLiteral(", "));
}

void ReportPeriod(int periodFlag, int lastDays, const QDate &dateFrom, const QDate &dateTo,
                  const QDate &today, bool &allTime, QDate &from, QDate &to)
{
    allTime = false;
    to = today;
    switch (periodFlag) {
    case 2:
        from = QDate(today.year(), today.month(), 1);
        break;
    case 3:
        from = today.addDays(-lastDays);
        break;
    case 4:
        from = dateFrom;
        to = dateTo;
        break;
    default: // 1, and anything unknown: all time
        allTime = true;
        from = QDate();
        to = QDate();
        break;
    }
}

// The keys each kind counts as runs of consecutive ids, read without a
// temporary table: each item table's first and last id and its count, and
// the report's exclusions, in one statement (on the server every statement
// is a round trip of its own). A table whose count fills the span between
// its first and last id is one run; only a table with gaps (deleted items)
// is read again for the ends of its runs, each found by a primary-key probe
// of its neighbours. The runs are then split at each excluded id in memory.
// A kind with no run has no item left.
static void ReadIncludedRuns(ReportFilters &f)
{
    constexpr size_t kinds = std::size(AllKinds);
    std::vector<qint64> firsts[kinds], lasts[kinds], excluded[kinds];
    std::vector<ReportItemKind> gapped;
    {
        QStringList parts;
        for (const ReportItemKind kind : AllKinds) {
            const ItemNames &n = NamesOf(kind);
            parts << QStringLiteral("SELECT %1 AS K, MIN(ID) AS ID, MAX(ID) AS LASTID, COUNT(*) AS N FROM %2")
                         .arg(QString::number(int(kind)), QLatin1String(n.table));
            parts << QStringLiteral("SELECT %1 AS K, %2 AS ID, 0 AS LASTID, 0 AS N FROM %3 WHERE REPORTID=:REPORTID "
                                    "AND %4=1 AND %2 IS NOT NULL")
                         .arg(QString::number(int(kind) + int(kinds)), QLatin1String(n.item), QLatin1String(n.param),
                              QLatin1String(n.flag));
        }
        TRowReader r(conn(),
                     {parts.join(QStringLiteral(" UNION ALL ")), {{QStringLiteral("REPORTID"), QVariant(f.ReportId)}}});
        const int K = r.Column(QStringLiteral("K")), ID = r.Column(QStringLiteral("ID")),
                  LAST = r.Column(QStringLiteral("LASTID")), N = r.Column(QStringLiteral("N"));
        while (r.Next()) {
            const qint64 k = r.Int(K), id = r.Int(ID);
            if (k >= qint64(kinds) && k < qint64(2 * kinds)) {
                excluded[k - kinds].push_back(id);
            } else if (k >= 0 && k < qint64(kinds) && r.Int(N) > 0) {
                if (r.Int(N) == r.Int(LAST) - id + 1) {
                    firsts[k].push_back(id);
                    lasts[k].push_back(r.Int(LAST));
                } else {
                    gapped.push_back(AllKinds[k]);
                }
            }
        }
    }
    if (!gapped.empty()) {
        QStringList parts;
        for (const ReportItemKind kind : gapped) {
            const QString table = QLatin1String(NamesOf(kind).table);
            const auto exists = [&table](const char *neighbour) {
                return QStringLiteral("EXISTS (SELECT 1 FROM %1 N%1 WHERE N%1.ID=%1.ID%2)")
                    .arg(table, QLatin1String(neighbour));
            };
            parts << QStringLiteral("SELECT %1 AS K, %2.ID AS ID, CASE WHEN %3 THEN 0 ELSE 1 END AS FIRSTID, "
                                    "CASE WHEN %4 THEN 0 ELSE 1 END AS LASTID FROM %2 WHERE NOT %3 OR NOT %4")
                         .arg(QString::number(int(kind)), table, exists("-1"), exists("+1"));
        }
        TRowReader r(conn(), {parts.join(QStringLiteral(" UNION ALL ")), {}});
        const int K = r.Column(QStringLiteral("K")), ID = r.Column(QStringLiteral("ID")),
                  FIRST = r.Column(QStringLiteral("FIRSTID")), LAST = r.Column(QStringLiteral("LASTID"));
        while (r.Next()) {
            const qint64 k = r.Int(K), id = r.Int(ID);
            if (k < 0 || k >= qint64(kinds))
                continue;
            if (r.Int(FIRST) == 1)
                firsts[k].push_back(id);
            if (r.Int(LAST) == 1)
                lasts[k].push_back(id);
        }
    }
    f.NothingIncluded = false;
    for (size_t k = 0; k < kinds; ++k) {
        // The n-th first id and the n-th last id bound the n-th run.
        std::sort(firsts[k].begin(), firsts[k].end());
        std::sort(lasts[k].begin(), lasts[k].end());
        std::sort(excluded[k].begin(), excluded[k].end());
        ReportFilters::KeyRuns runs;
        auto x = excluded[k].cbegin();
        for (size_t i = 0; i < firsts[k].size() && i < lasts[k].size(); ++i) {
            qint64 first = firsts[k][i];
            const qint64 last = lasts[k][i];
            for (; x != excluded[k].cend() && *x <= last; ++x) {
                if (*x < first)
                    continue; // a key of no item, or excluded twice
                if (*x > first)
                    runs.emplace_back(first, *x - 1);
                first = *x + 1;
            }
            if (first <= last)
                runs.emplace_back(first, last);
        }
        f.NothingIncluded = f.NothingIncluded || runs.empty();
        f.Runs[k] = std::move(runs);
    }
}

ReportFilters BuildReportFilters(const ReportCalcDefinition &def, const QDate &today)
{
    ReportFilters f;
    f.ReportId = def.ID;
    ReadIncludedRuns(f);
    f.OperTypes = OperTypeList(def);
    ReportPeriod(def.PERIODFLAG, def.LASTDAYS, def.DATEFROM, def.DATETO, today, f.AllTime, f.From, f.To);
    f.IncludePlanned = def.PLANFLAG == 1;
    return f;
}

// ---- Texts ----------------------------------------------------------------

QString ReportAmountText(double value)
{
    return FormatGrouped(value, 2).replace(u'.', u',').trimmed();
}

QString ReportRateText(double value)
{
    return FormatGrouped(value, 4).replace(u'.', u',').trimmed();
}

QString ReportNoRateText()
{
    return QStringLiteral("?");
}

QString ReportPeriodCaption(const ReportFilters &f)
{
    if (f.AllTime)
        return state().isEnglish() ? QStringLiteral("for all time") : QStringLiteral("за все время работы");
    return state().isEnglish()
               ? QStringLiteral("period from %1 to %2").arg(DateText(f.From), DateText(f.To))
               : QString::fromUtf8("за период с %1 по %2").arg(DateText(f.From), DateText(f.To));
}

QString LabelProjectTotal() { return state().isEnglish() ? QStringLiteral("project total") : QStringLiteral("всего по проекту"); }
QString LabelProjectIncome() { return state().isEnglish() ? QStringLiteral("project income") : QStringLiteral("доходы проекта"); }
QString LabelProjectOutlay() { return state().isEnglish() ? QStringLiteral("project outlay") : QStringLiteral("расходы проекта"); }
QString LabelTotalIncome() { return state().isEnglish() ? QStringLiteral("total income") : QStringLiteral("всего доходов"); }
QString LabelTotalOutlay() { return state().isEnglish() ? QStringLiteral("total outlay") : QStringLiteral("всего расходов"); }
QString LabelArticle() { return state().isEnglish() ? QStringLiteral("total item") : QStringLiteral("в т.ч. по статье"); }

// ---- Sums and counts --------------------------------------------------------

bool ReportMatchesNothing(const ReportFilters &f)
{
    return f.NothingIncluded || f.OperTypes.isEmpty();
}

// A type list that names only debts reads through the type index; any
// list with the everyday types covers most of the journal, where a row
// lookup per index entry is slower than the pass itself.
static QString TypeCondition(const QList<int> &types)
{
    const bool debtsOnly = std::all_of(types.begin(), types.end(), [](int t) { return t == 6 || t == 7; });
    const QString column = debtsOnly ? QStringLiteral("OPERATION.OPERTYPE") : NoIndexColumn(QStringLiteral("OPERATION.OPERTYPE"));
    // Operation types are small numbers of our own, never outside text.
    return QStringLiteral("(%1 IN (%2))").arg(column, OperTypeListText(types));
}

// Beyond this many runs a kind's keys are probed by a join instead.
constexpr size_t MaxKeyRuns = 16;

static bool InRuns(const ReportFilters &f, ReportItemKind kind)
{
    const auto &runs = f.Runs[int(kind)];
    return runs && !runs->empty() && runs->size() <= MaxKeyRuns;
}

QString ReportJournalRows(const ReportFilters &f)
{
    // A kind's keys as a few ranges are a comparison per row; a kind in
    // many runs is joined. CROSS JOIN with the key in WHERE: SQLite keeps the
    // join order as written (the journal outside, a primary-key probe per
    // item), the server plans it as the inner join it is.
    QString from = QStringLiteral(" FROM OPERATION");
    QString where = QStringLiteral(" WHERE ") + TypeCondition(f.OperTypes);
    if (!f.IncludePlanned)
        // A row without a PLAN value (debt rows are written so) counts as actual.
        where += QStringLiteral(" AND (COALESCE(OPERATION.%1,0)=0)").arg(PlanColumn());
    if (f.Project != ReportAnyItem)
        where += QStringLiteral(" AND (OPERATION.PROJECTID=:ONEPROJECT)");
    if (f.Article != ReportAnyItem)
        where += QStringLiteral(" AND (OPERATION.ARTICLEID=:ONEARTICLE)");
    for (const ReportItemKind kind : AllKinds) {
        if (kind == ReportItemKind::Currency)
            continue; // a side's currency is read per side, the columns choose
        const ItemNames &n = NamesOf(kind);
        const QString key = QStringLiteral("OPERATION.") + QLatin1String(n.item);
        if (InRuns(f, kind)) {
            // Over most of the journal: no index on the key.
            QStringList ranges;
            for (size_t i = 0; i < f.Runs[int(kind)]->size(); ++i)
                ranges << QStringLiteral("%1 BETWEEN :K%2L%3 AND :K%2H%3")
                              .arg(NoIndexColumn(key))
                              .arg(int(kind))
                              .arg(i);
            where += QStringLiteral(" AND (%1)").arg(ranges.join(QStringLiteral(" OR ")));
            continue;
        }
        from += QStringLiteral(" CROSS JOIN %1 J%1").arg(QLatin1String(n.table));
        where += QStringLiteral(" AND (J%1.ID=%2)").arg(QLatin1String(n.table), key);
        where += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 X%1 WHERE X%1.REPORTID=:REPORTID AND "
                                "X%1.%2=%3 AND X%1.%4=1)")
                     .arg(QLatin1String(n.param), QLatin1String(n.item), key, QLatin1String(n.flag));
    }
    if (!f.AllTime)
        // Some side moved in the period, written so that the date and type
        // indexes can serve it.
        where += QStringLiteral(" AND ") + MovedInPeriodCondition();
    return from + where;
}

QString ReportSideInPeriod(const ReportFilters &f, bool income)
{
    if (f.AllTime)
        return QStringLiteral("1");
    return QStringLiteral("CASE WHEN %1>=:FROMDATE AND %1<=:TODATE THEN 1 ELSE 0 END").arg(SideDateColumn(income));
}

TBindList ReportFilterBinds(const ReportFilters &f)
{
    TBindList binds;
    bool joined = false;
    for (const ReportItemKind kind : AllKinds) {
        if (kind == ReportItemKind::Currency)
            continue;
        if (!InRuns(f, kind)) {
            joined = true;
            continue;
        }
        const auto &runs = *f.Runs[int(kind)];
        for (size_t i = 0; i < runs.size(); ++i) {
            binds.emplace_back(QStringLiteral("K%1L%2").arg(int(kind)).arg(i), QVariant(runs[i].first));
            binds.emplace_back(QStringLiteral("K%1H%2").arg(int(kind)).arg(i), QVariant(runs[i].second));
        }
    }
    if (joined)
        binds.emplace_back(QStringLiteral("REPORTID"), QVariant(f.ReportId));
    if (f.Project != ReportAnyItem)
        binds.emplace_back(QStringLiteral("ONEPROJECT"), QVariant(f.Project));
    if (f.Article != ReportAnyItem)
        binds.emplace_back(QStringLiteral("ONEARTICLE"), QVariant(f.Article));
    if (!f.AllTime) {
        binds.emplace_back(QStringLiteral("FROMDATE"), QVariant(f.From));
        binds.emplace_back(QStringLiteral("TODATE"), QVariant(f.To));
    }
    return binds;
}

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
    if (vOp == 0 || vT == 0)
        return std::nullopt;
    return ReportConversion{vT / vOp, amount * vOp / vT};
}

// ---- Figures added up in memory ---------------------------------------------

QString ReportSideSumsColumns(bool income, bool withRates)
{
    const QString sum = income ? QStringLiteral("SUMTO") : QStringLiteral("SUMFROM");
    const QString rate = income ? QStringLiteral("RATETO") : QStringLiteral("RATEFROM");
    const QChar side = income ? u'T' : u'F';
    QString cols = QStringLiteral("SUM(OPERATION.%1) AS S%2").arg(sum).arg(side);
    if (withRates)
        // Amounts go through double precision: on the server an amount
        // times a rate in the columns' own fixed point overflows past about
        // 9.2e8, where double precision keeps every cent.
        cols += QStringLiteral(", SUM(CAST(OPERATION.%1 AS DOUBLE PRECISION)*OPERATION.%2) AS SR%3, "
                               "SUM(CASE WHEN OPERATION.%2<>0 THEN CAST(OPERATION.%1 AS DOUBLE PRECISION)/OPERATION.%2 "
                               "ELSE 0 END) AS SD%3, "
                               "SUM(CASE WHEN (OPERATION.%2 IS NULL OR OPERATION.%2=0) AND OPERATION.%1<>0 THEN 1 ELSE 0 "
                               "END) AS BAD%3")
                    .arg(sum, rate)
                    .arg(side);
    return cols;
}

ReportSideSumsAt::ReportSideSumsAt(const TRowReader &r, bool income, bool withRates)
    : Count(r.Column(QStringLiteral("N"))), Sum(r.Column(income ? QStringLiteral("ST") : QStringLiteral("SF")))
{
    if (withRates) {
        const QString side = income ? QStringLiteral("T") : QStringLiteral("F");
        SumTimesRate = r.Column(QStringLiteral("SR") + side);
        SumByRate = r.Column(QStringLiteral("SD") + side);
        NoRate = r.Column(QStringLiteral("BAD") + side);
    }
}

ReportSideSums ReportSideSumsAt::read(const TRowReader &r) const
{
    ReportSideSums s;
    s.Count = r.Int(Count);
    s.Sum = r.Double(Sum);
    if (SumTimesRate >= 0) {
        s.SumTimesRate = r.Double(SumTimesRate);
        s.SumByRate = r.Double(SumByRate);
        s.NoRate = r.Int(NoRate);
    }
    return s;
}

std::optional<double> ConvertReportSideSums(const ReportSideSums &a, qint64 currency, qint64 toCurrency,
                                            int rateMode, const ReportRateLookup &rate)
{
    if (currency == toCurrency)
        return a.Sum;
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
    if (dividesByRow && a.NoRate > 0)
        return std::nullopt;
    if (sum == 0)
        return 0.0;
    if (divisor == 0)
        return std::nullopt;
    return sum / divisor;
}

// ---- The result table -------------------------------------------------------

int ReportTable::addRow()
{
    Rows.emplace_back(Columns.size());
    return int(Rows.size()) - 1;
}

int ReportTable::addColumn(const ReportColumn &column)
{
    Columns.push_back(column);
    for (auto &row : Rows)
        row.resize(Columns.size());
    return int(Columns.size()) - 1;
}

void ReportTable::setText(int row, int column, const QString &text)
{
    Rows.at(row).at(column).Text = text;
}

QString ReportTable::text(int row, int column) const
{
    return Rows.at(row).at(column).Text;
}

int ReportTable::tag(int row, int column) const
{
    return Rows.at(row).at(column).Tag;
}

void ReportTable::tagRow(int row, int tag)
{
    for (auto &cell : Rows.at(row))
        cell.Tag = tag;
}


