/*
 * Turns a saved report definition into the filters that one calculation shares. CalcDefinitionOf
 * copies the definition's switches, and ReadReportCalcDefinition reads them by id.
 * BuildReportFilters fills a ReportFilters with the report id, the included key runs read by
 * ReadIncludedRuns, the operation types and the period. includes() then tests any id against its
 * kind's runs by binary search. That search depends on ReadIncludedRuns producing runs that are
 * sorted and do not overlap.
 */
#include "reportfilters.h"
#include "language.h"

#include "dberror.h"
#include "dmunit.h"
#include "reportdefinition.h"
#include "rowreader.h"
#include "statement.h"

#include <QStringList>
#include <algorithm>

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
    // A missing report is an error for the caller, not an empty definition.
    if (!r)
        throw DbError(UiText(QStringLiteral("Отчета %1 нет в базе данных"), QStringLiteral("Report %1 does not exist")).arg(id));
    return CalcDefinitionOf(*r);
}

bool ReportFilters::includes(ReportItemKind kind, qint64 id) const
{
    const auto &runs = Runs[int(kind)];
    // When a kind's runs were never read, includes answers false for every id of that kind.
    if (!runs)
        return false;
    // The first run that does not end before the id.
    const auto it = std::lower_bound(runs->begin(), runs->end(), id,
                                     [](const std::pair<qint64, qint64> &run, qint64 key) { return run.second < key; });
    // Example: runs {[1,4],[7,9]} and id 5. lower_bound skips [1,4], because 4 < 5, and stops at
    // [7,9]. Since 7 > 5, the id is not included. With id 8 the same run holds it.
    return it != runs->end() && it->first <= id;
}


const ReportItemTables &ReportItemTablesOf(ReportItemKind kind)
{
    // Indexed by int(kind), so the rows must follow the enumerators' order: Account, Article,
    // Project, Contragent, Currency.
    static const ReportItemTables names[] = {
        {"ACCOUNT", "ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG"},
        {"ARTICLE", "ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"},
        {"PROJECT", "PROJECTPARAM", "PROJECTID", "PROJECTFLAG"},
        {"CONTRAGENT", "CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"},
        {"OCURRENCY", "CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"},
    };
    return names[int(kind)];
}

QList<int> OperTypeList(const ReportCalcDefinition &def)
{
    // Only a flag of exactly 1 adds its types. The list follows the flags' order, not the order of
    // selection.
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

// Example: periodFlag 3 with lastDays 7 gives from = today minus 7 days and to = today. Both are
// inclusive, so 8 days are covered.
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
    // Each array is indexed by the kind's number, 0 to 4.
    constexpr size_t kinds = std::size(ReportItemKinds);
    std::vector<qint64> firsts[kinds], lasts[kinds], excluded[kinds];
    std::vector<ReportItemKind> gapped;
    {
        QStringList parts;
        for (const ReportItemKind kind : ReportItemKinds) {
            const ReportItemTables &n = ReportItemTablesOf(kind);
            // Each kind contributes two SELECTs to the single statement. K equal to the kind marks
            // its table's minimum, maximum and count. K equal to the kind plus the number of kinds
            // marks one excluded id.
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
            // The K range tells exclusion rows apart from table-summary rows. K values outside
            // both ranges are dropped.
            if (k >= qint64(kinds) && k < qint64(2 * kinds)) {
                excluded[k - kinds].push_back(id);
            } else if (k >= 0 && k < qint64(kinds) && r.Int(N) > 0) {
                // Example: MIN 3, MAX 7 and COUNT 5 satisfy 5 == 7-3+1, giving the single run
                // [3,7]. A COUNT of 4 means an id is missing, so the table is read again.
                if (r.Int(N) == r.Int(LAST) - id + 1) {
                    firsts[k].push_back(id);
                    lasts[k].push_back(r.Int(LAST));
                } else {
                    gapped.push_back(ReportItemKinds[k]);
                }
            }
        }
    }
    if (!gapped.empty()) {
        QStringList parts;
        for (const ReportItemKind kind : gapped) {
            const QString table = QLatin1String(ReportItemTablesOf(kind).table);
            // Builds a probe for whether the id just below or just above the current row's id
            // exists in the same table.
            const auto exists = [&table](const char *neighbour) {
                return QStringLiteral("EXISTS (SELECT 1 FROM %1 N%1 WHERE N%1.ID=%1.ID%2)")
                    .arg(table, QLatin1String(neighbour));
            };
            // Only ids lacking a neighbour are returned. FIRSTID is 1 when ID-1 is absent and
            // LASTID is 1 when ID+1 is absent. Example: ids 1,2,3,6,7 give starts 1 and 6 and ends
            // 3 and 7, and an isolated id gives both flags.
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
    // Reset before the loop, because it is then only ever ORed to true.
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
            // Exclusions are sorted like the runs, so one forward pass over them serves every run.
            // Example: run [1,10] with exclusions 4 and 5 emits [1,3], moves first to 6, and then
            // emits [6,10].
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
        // A single kind left without any run is enough to mark the whole report as including
        // nothing.
        f.NothingIncluded = f.NothingIncluded || runs.empty();
        f.Runs[k] = std::move(runs);
    }
}

ReportFilters BuildReportFilters(const ReportCalcDefinition &def, const QDate &today)
{
    ReportFilters f;
    // Must be set before ReadIncludedRuns, which binds it as the statement's REPORTID.
    f.ReportId = def.ID;
    ReadIncludedRuns(f);
    f.OperTypes = OperTypeList(def);
    ReportPeriod(def.PERIODFLAG, def.LASTDAYS, def.DATEFROM, def.DATETO, today, f.AllTime, f.From, f.To);
    // For all time the indexes are always Kept. Otherwise IndexesForPeriod decides from the
    // period's bounds.
    f.PeriodIndexes = f.AllTime ? JournalIndexes::Kept : IndexesForPeriod(f.From, f.To);
    f.IncludePlanned = def.PLANFLAG == 1;
    return f;
}

