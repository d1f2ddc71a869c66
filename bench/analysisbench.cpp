// Times the analysis windows' calculations on a generated journal against
// the least SQL that yields the same figures, on the same file in the same
// process: reports, dynamics, account states and totals. Prints the ratio
// and the statements each calculation ran. Built by the normal build, never
// run by the tests.
//
//   analysisbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse]
#include "accountdynamics.h"
#include "accountstate.h"
#include "benchdb.h"
#include "debtquery.h"
#include "dialect.h"
#include "dmunit.h"
#include "journalquery.h"
#include "operationsums.h"
#include "programstate.h"
#include "reportcalc.h"
#include "reportcalcsql.h"
#include "statement.h"
#include "textutil.h"

#include <QApplication>
#include <QDate>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

std::unique_ptr<RawDb> raw;
qint64 rows = 0;

// Runs the least SQL and walks its rows, as a caller reading the figures would.
void RunRaw(const QString &sql, const QVariantMap &binds = {})
{
    try {
        RawQuery &q = raw->query(sql);
        for (auto it = binds.begin(); it != binds.end(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        double sink = 0;
        const int columns = q.columns();
        while (q.next())
            for (int c = 0; c < columns; ++c)
                sink += q.toDouble(c);
        if (sink == 0.5)
            std::printf(" ");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "raw SQL failed: %s\n%s\n", e.what(), qPrintable(sql));
    }
}

void Row(const char *work, const std::function<void()> &program, const std::function<void()> &least)
{
    const qint64 before = StatementsExecuted();
    program(); // also warms the file cache
    const qint64 statements = StatementsExecuted() - before;
    // The best of a few alternating runs: on a shared machine one run of a
    // few milliseconds says little.
    double p = 1e300, l = 1e300, spent = 0;
    for (int run = 0; run < 7 && (run < 2 || spent < 3000); ++run) {
        const double tp = TimeMs(program), tl = TimeMs(least);
        p = std::min(p, tp);
        l = std::min(l, tl);
        spent += tp + tl;
    }
    std::printf("| %-44s | %8lld | %9.1f | %9.1f | %6.2fx | %5lld |\n", work, rows, p, l, l > 0 ? p / l : 0.0,
                statements);
    std::fflush(stdout);
}

qint64 AddReportDefinition(const QVariantMap &columns)
{
    QVariantMap c{{"DESCRIPTION", "bench"}, {"PERIODFLAG", 1},       {"LASTDAYS", 7},        {"INCOMEFLAG", 1},
                  {"OUTCOMEFLAG", 1},       {"OPERINCOMEFLAG", 1},   {"OPEROUTCOMEFLAG", 1}, {"OPERCONVERTFLAG", 1},
                  {"OPERTRANSFERFLAG", 1},  {"OPERDEBTFROMFLAG", 1}, {"OPERDEBTTOFLAG", 1},  {"SHOWPROJECTS", 0},
                  {"SHOWARTICLES", 1},      {"SHOWCONTRAGENTS", 1},  {"SHOWOPERATIONS", 0},  {"DEVIDEINCOME", 0},
                  {"PLANFLAG", 0},          {"TOCURR", 0},           {"REPORTCURRID", 2},    {"RATEFLAG", 1},
                  {"OUSERID", 1},           {"EDITOUSERID", 1}};
    for (auto it = columns.begin(); it != columns.end(); ++it)
        c[it.key()] = it.value();
    QStringList names, params;
    for (auto it = c.begin(); it != c.end(); ++it) {
        names << it.key();
        params << u':' + it.key();
    }
    Statement st(conn(),
                 QStringLiteral("INSERT INTO REPORT (%1) VALUES (%2)").arg(names.join(u','), params.join(u',')));
    for (auto it = c.begin(); it != c.end(); ++it)
        st.bind(it.key(), it.value());
    return st.execInsert(QStringLiteral("REPORT"));
}

// Both sides' grouped sums, the least SQL of most figures here.
void RawSides(const QString &groupColumns, const QString &where, const QVariantMap &binds = {},
              const QString &extraIn = {}, const QString &extraOut = {})
{
    for (const bool in : {true, false}) {
        const QString curr = in ? QStringLiteral("CURRTOID") : QStringLiteral("CURRFROMID");
        const QString sum = in ? QStringLiteral("SUMTO") : QStringLiteral("SUMFROM");
        const QString cols = groupColumns.isEmpty() ? curr : groupColumns + u',' + curr;
        RunRaw(QStringLiteral("SELECT %1, COUNT(*), SUM(%2)%3 FROM OPERATION WHERE %4 GROUP BY %1")
                   .arg(cols, sum, in ? extraIn : extraOut, where),
               binds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchDb b = ParseBenchArgs(argc, argv);
    if (BenchUsageWanted(b, "analysisbench"))
        return 2;
    QApplication app(argc, argv);
    InstallConsoleUi();
    rows = OpenBenchDatabase(b);
    if (rows < 0)
        return 1;
    raw = RawBenchConnection(b);
    state().CurrentLanguageID = 1;
    const QDate today(2026, 1, 1);

    if (!b.Server) {
        RawQuery q(*raw, QStringLiteral("EXPLAIN QUERY PLAN SELECT CURRTOID, SUM(SUMTO) FROM OPERATION WHERE "
                                        "+OPERATION.OPERDATE<='2025-06-30' GROUP BY ACCOUNTID, CURRTOID"));
        q.exec();
        while (q.next())
            std::printf("plan of a sum up to a date: %s\n", qPrintable(q.value(3).toString()));
    }

    std::printf("| %-44s | %8s | %9s | %9s | %7s | %5s |\n", "work", "N", "ms", "least ms", "ratio", "stmts");
    std::printf("|---|---|---|---|---|---|\n");

    // The least SQL keeps the definition's own conditions (which items
    // count, rows of deleted items left out), bound as the program binds them.
    auto conditions = [&](qint64 id) {
        return QStringLiteral("(1=1)") + ReportFilterConditions(BuildReportFilters(ReadReportCalcDefinition(id), today));
    };
    auto report = [](qint64 id, QVariantMap binds = {}) {
        binds[QStringLiteral("REPORTID")] = id;
        return binds;
    };
    const qint64 divided = AddReportDefinition({{"DEVIDEINCOME", 1}});
    const QString dividedWhere = conditions(divided);
    Row("report, articles, divided sides",
        [&] { CalculateReport(ReadReportCalcDefinition(divided), today); },
        [&] { RawSides(QStringLiteral("ARTICLEID"), dividedWhere, report(divided)); });

    const qint64 sums = AddReportDefinition({{"SHOWPROJECTS", 1}});
    const QString sumsWhere = conditions(sums);
    Row("report, projects x articles, sums",
        [&] { CalculateReport(ReadReportCalcDefinition(sums), today); },
        [&] { RawSides(QStringLiteral("PROJECTID,ARTICLEID"), sumsWhere, report(sums)); });

    const qint64 converted = AddReportDefinition({{"SHOWPROJECTS", 1}, {"TOCURR", 1}, {"RATEFLAG", 0}});
    const QString convertedWhere = conditions(converted);
    Row("report, projects x articles, converted",
        [&] { CalculateReport(ReadReportCalcDefinition(converted), today); },
        [&] {
            RawSides(QStringLiteral("PROJECTID,ARTICLEID"), convertedWhere, report(converted),
                     QStringLiteral(", SUM(SUMTO*RATETO)"), QStringLiteral(", SUM(SUMFROM*RATEFROM)"));
        });

    const QVariantMap period{{"FROMDATE", QDate(2025, 1, 1)}, {"TODATE", QDate(2025, 12, 31)}};
    auto withOperations = [&](const char *work, const QVariantMap &columns) {
        QVariantMap c{{"SHOWOPERATIONS", 1}, {"PERIODFLAG", 4}, {"DATEFROM", QDate(2025, 1, 1)},
                      {"DATETO", QDate(2025, 12, 31)}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            c[it.key()] = it.value();
        const qint64 id = AddReportDefinition(c);
        const QString where = conditions(id);
        const bool rated = c.value(QStringLiteral("TOCURR")).toInt() == 1;
        Row(work, [&] { CalculateReport(ReadReportCalcDefinition(id), today); },
            [&] {
                RawSides(QStringLiteral("ARTICLEID"), where, report(id, period));
                RunRaw(QStringLiteral("SELECT OPERDATE, DESCRIPTION, CONTRAGENTID, ARTICLEID, CURRTOID, SUMTO, "
                                      "CURRFROMID, SUMFROM%1 FROM OPERATION WHERE ")
                               .arg(rated ? QStringLiteral(", RATETO, RATEFROM") : QString()) +
                           where + QStringLiteral(" ORDER BY OPERDATE, ID"),
                       report(id, period));
            });
    };
    withOperations("report, articles and operations, one year", {});
    withOperations("report, operations, one year, converted", {{"TOCURR", 1}, {"RATEFLAG", 0}});

    // Every currency excluded: the report shows no figure, so the least SQL
    // is the reading of its definition, of the exclusions that leave it
    // nothing, and of the reference books it shows.
    const qint64 noCurrency = AddReportDefinition({});
    {
        Statement st(conn(), QStringLiteral("INSERT INTO CURRENCYPARAM (REPORTID, CURRENCYID, CURRENCYFLAG) "
                                                     "SELECT :R, ID, 1 FROM OCURRENCY"));
        st.bindInt(QStringLiteral("R"), noCurrency).exec();
    }
    Row("report, every currency excluded",
        [&] { CalculateReport(ReadReportCalcDefinition(noCurrency), today); },
        [&] {
            RunRaw(QStringLiteral("SELECT * FROM REPORT WHERE ID = :R"), {{"R", noCurrency}});
            RunRaw(QStringLiteral("SELECT CURRENCYID FROM CURRENCYPARAM WHERE REPORTID = :R AND CURRENCYFLAG = 1"),
                   {{"R", noCurrency}});
            RunRaw(QStringLiteral("SELECT ID, RATE FROM OCURRENCY"));
            RunRaw(QStringLiteral("SELECT ID, DESCRIPTION FROM ARTICLE ORDER BY DESCRIPTION"));
        });

    const QString upTo = UpToDateColumn() + QStringLiteral("<=:D");
    Row("dynamics, one account, 30 days", [&] { ComputeDynamics(1, 1, 1, QDate(2025, 6, 1), QDate(2025, 6, 30)); },
        [&] {
            RawSides(GroupColumn(QStringLiteral("OPERDATE")), QStringLiteral("ACCOUNTID=1 AND ") + upTo,
                     {{"D", QDate(2025, 6, 30)}});
        });
    Row("dynamics, one account, 365 days", [&] { ComputeDynamics(1, 1, 1, QDate(2025, 1, 1), QDate(2025, 12, 31)); },
        [&] {
            RawSides(GroupColumn(QStringLiteral("OPERDATE")), QStringLiteral("ACCOUNTID=1 AND ") + upTo,
                     {{"D", QDate(2025, 12, 31)}});
        });
    Row("dynamics, all accounts, 30 days, stored rates",
        [&] { ComputeDynamics(-1, 2, 0, QDate(2025, 6, 1), QDate(2025, 6, 30)); },
        [&] {
            RawSides(GroupColumn(QStringLiteral("OPERDATE")), upTo, {{"D", QDate(2025, 6, 30)}}, QStringLiteral(", SUM(SUMTO*RATETO)"),
                     QStringLiteral(", SUM(SUMFROM*RATEFROM)"));
        });
    Row("accounts state on a date", [&] { ReadAccountsState(QStringLiteral("30.06.2025")); },
        [&] {
            RawSides(GroupColumn(QStringLiteral("ACCOUNTID")), upTo, {{"D", QDate(2025, 6, 30)}});
            RawSides(QString(), upTo, {{"D", QDate(2025, 6, 30)}});
        });
    Row("account state over a period", [&] { ReadAccountState(1, QDate(2025, 1, 1), QDate(2025, 6, 30)); },
        [&] {
            RawSides(QString(), QStringLiteral("ACCOUNTID=1 AND ") + upTo, {{"D", QDate(2025, 6, 30)}},
                     QStringLiteral(", SUM(CASE WHEN OPERDATE<'2025-01-01' THEN SUMTO END)"),
                     QStringLiteral(", SUM(CASE WHEN OPERDATE<'2025-01-01' THEN SUMFROM END)"));
        });
    Row("totals, one account", [&] { JournalTotals(1, 1, JournalTotalSums(1, 1)); },
        [&] { RawSides(QString(), QStringLiteral("ACCOUNTID=1")); });
    Row("debt totals", [&] { DebtTotals(DebtTotalSums(kDebtFromRow, 6)); },
        [&] { RawSides(QString(), QStringLiteral("OPERTYPE=6")); });

    raw.reset();
    FreeDataModule();
    return 0;
}
