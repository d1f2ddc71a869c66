#include "reportcalcsql.h"

#include "dialect.h"
#include "operationsums.h"
#include "rowreader.h"

#include <QStringList>
#include <algorithm>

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
    // Runs of consecutive types, each two comparisons: SQLite tests a row
    // against an IN list through a lookup table, which costs more per row
    // (the types are whole numbers, so the test is the same). Operation
    // types are small numbers of our own, never outside text.
    QList<int> sorted = types;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList runs;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        runs << (j == i ? QStringLiteral("%1=%2").arg(column).arg(sorted[i])
                        : QStringLiteral("%1 BETWEEN %2 AND %3").arg(column).arg(sorted[i]).arg(sorted[j]));
        i = j + 1;
    }
    return QStringLiteral("(%1)").arg(runs.join(QStringLiteral(" OR ")));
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
    for (const ReportItemKind kind : ReportItemKinds) {
        if (kind == ReportItemKind::Currency)
            continue; // a side's currency is read per side, the columns choose
        const ReportItemTables &n = ReportItemTablesOf(kind);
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
        // Some side moved in the period; a period that keeps much of the
        // journal is read in one pass, a short one through the date index.
        where += QStringLiteral(" AND ") + MovedInPeriodCondition(f.PeriodIndexes);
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
    for (const ReportItemKind kind : ReportItemKinds) {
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
