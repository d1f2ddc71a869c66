// Times the analysis windows' calculations on a generated journal against
// the least SQL that yields the same figures, on the same file in the same
// process: reports, dynamics, account states and totals. Prints the ratio
// and the statements each calculation ran. Built by the normal build, never
// run by the tests.
//
//   analysisbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--only TEXT]
#include "accountdynamics.h"
#include "accountstate.h"
#include "benchdb.h"
#include "debtquery.h"
#include "dmunit.h"
#include "programstate.h"
#include "reportcalc.h"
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
QString only; // --only TEXT: the rows whose work names it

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
    if (!only.isEmpty() && !QString::fromUtf8(work).contains(only))
        return;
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

// The least SQL is written here by hand, for the figures of each row and
// nothing of the program's statements: one grouped pass over the journal
// per row, both sides of the money in it (a row's arriving side in
// CURRTOID, its leaving side in CURRFROMID). Every key of the generated
// journal names an existing account, article, project and contragent, so
// the least SQL checks no item (the figures are the same); an item a
// definition leaves out is a comparison with its key. Only what differs
// between the kinds is filled in: the plan column and the way a type list
// over most of the journal keeps the planner off the type index.
struct Least {
    bool server = false;
    QString plan() const { return server ? QStringLiteral("o.OPLAN") : QStringLiteral("o.PLAN"); }
    QString everyType() const
    {
        return server ? QStringLiteral("o.OPERTYPE+0 IN (1, 2, 3, 4, 5, 6, 7)")
                      : QStringLiteral("+o.OPERTYPE IN (1, 2, 3, 4, 5, 6, 7)");
    }
    // The day each side's money moved: a debt's repayment side on its
    // return day when it has one.
    static QString toDay() { return QStringLiteral("(CASE WHEN o.OPERTYPE = 6 THEN COALESCE(o.RETURNDATE, o.OPERDATE) ELSE o.OPERDATE END)"); }
    static QString fromDay() { return QStringLiteral("(CASE WHEN o.OPERTYPE = 7 THEN COALESCE(o.RETURNDATE, o.OPERDATE) ELSE o.OPERDATE END)"); }
    static QString items() { return QStringLiteral(" FROM OPERATION o WHERE 1 = 1"); }
    // A report over all time, every type, actual rows, grouped by `groups`.
    QString report(const QString &groups, const QString &extra = {}, const QString &more = {}) const
    {
        return QStringLiteral("SELECT %1, o.CURRTOID, o.CURRFROMID, COUNT(*), SUM(o.SUMTO), SUM(o.SUMFROM)%2")
                   .arg(groups, extra) +
               items() + QStringLiteral(" AND COALESCE(%1, 0) = 0 AND %2%3 GROUP BY %4, o.CURRTOID, o.CURRFROMID")
                             .arg(plan(), everyType(), more, groups);
    }
    // The same over a period: a row of which some side moved in it, each
    // side flagged by its own day.
    QString reportInPeriod(const QString &groups, const QString &extra = {}) const
    {
        return QStringLiteral("SELECT %1, o.CURRTOID, o.CURRFROMID, "
                              "CASE WHEN %2 BETWEEN :FROMDATE AND :TODATE THEN 1 ELSE 0 END, "
                              "CASE WHEN %3 BETWEEN :FROMDATE AND :TODATE THEN 1 ELSE 0 END, "
                              "COUNT(*), SUM(o.SUMTO), SUM(o.SUMFROM)%4")
                   .arg(groups, toDay(), fromDay(), extra) +
               items() +
               QStringLiteral(" AND COALESCE(%1, 0) = 0 AND %2 AND (o.OPERDATE BETWEEN :FROMDATE AND :TODATE OR "
                              "(o.OPERTYPE IN (6, 7) AND o.RETURNDATE BETWEEN :FROMDATE AND :TODATE)) "
                              "GROUP BY 1, 2, 3, 4, 5")
                   .arg(plan(), everyType());
    }
    QString operations(bool rated) const
    {
        return QStringLiteral("SELECT o.ID, o.OPERDATE, %1, %2, o.DESCRIPTION, o.CONTRAGENTID, o.ARTICLEID, "
                              "o.OPERTYPE, o.CURRTOID, o.SUMTO, o.CURRFROMID, o.SUMFROM%3")
                   .arg(toDay(), fromDay(), rated ? QStringLiteral(", o.RATETO, o.RATEFROM") : QString()) +
               items() +
               QStringLiteral(" AND COALESCE(%1, 0) = 0 AND %2 AND (o.OPERDATE BETWEEN :FROMDATE AND :TODATE OR "
                              "(o.OPERTYPE IN (6, 7) AND o.RETURNDATE BETWEEN :FROMDATE AND :TODATE)) "
                              "ORDER BY o.OPERDATE, o.ID")
                   .arg(plan(), everyType());
    }
    // Day, both currencies and both sums of the rows of which some side
    // moved up to :D; days before :F fold into one group.
    static QString days(const QString &where, const QString &extra = {})
    {
        return QStringLiteral("SELECT CASE WHEN %1 < :F THEN NULL ELSE %1 END, CASE WHEN %2 < :F THEN NULL ELSE %2 END, "
                              "o.CURRTOID, o.CURRFROMID, COUNT(*), SUM(o.SUMTO), SUM(o.SUMFROM)%3 FROM OPERATION o "
                              "WHERE %4(%1 <= :D OR %2 <= :D) GROUP BY 1, 2, 3, 4")
            .arg(toDay(), fromDay(), extra, where);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    only = TakeBenchOption(b, QStringLiteral("--only")).value_or(QString());
    if (BenchUsageWanted(b, "analysisbench", "[--only TEXT]"))
        return 2;
    QApplication app(argc, argv);
    InstallConsoleUi();
    rows = OpenBenchDatabase(b);
    if (rows < 0)
        return 1;
    raw = RawBenchConnection(b);
    state().CurrentLanguageID = 1;
    const QDate today(2026, 1, 1);

    const Least least{b.Server};
    std::printf("| %-44s | %8s | %9s | %9s | %7s | %5s |\n", "work", "N", "ms", "least ms", "ratio", "stmts");
    std::printf("|---|---|---|---|---|---|\n");

    const qint64 divided = AddReportDefinition({{"DEVIDEINCOME", 1}});
    Row("report, articles, divided sides",
        [&] { CalculateReport(ReadReportCalcDefinition(divided), today); },
        [&] { RunRaw(least.report(QStringLiteral("o.ARTICLEID"))); });

    const qint64 sums = AddReportDefinition({{"SHOWPROJECTS", 1}});
    Row("report, projects x articles, sums",
        [&] { CalculateReport(ReadReportCalcDefinition(sums), today); },
        [&] { RunRaw(least.report(QStringLiteral("o.PROJECTID, o.ARTICLEID"))); });

    // Into currency 2 at the stored rates: currency 1 divides by each
    // row's rate, the others multiply by it.
    const qint64 converted = AddReportDefinition({{"SHOWPROJECTS", 1}, {"TOCURR", 1}, {"RATEFLAG", 0}});
    const QString rated = QStringLiteral(
        ", SUM(CAST(o.SUMTO AS DOUBLE PRECISION) * o.RATETO), SUM(CAST(o.SUMTO AS DOUBLE PRECISION) / NULLIF(o.RATETO, 0)), "
        "SUM(CAST(o.SUMFROM AS DOUBLE PRECISION) * o.RATEFROM), SUM(CAST(o.SUMFROM AS DOUBLE PRECISION) / NULLIF(o.RATEFROM, 0))");
    Row("report, projects x articles, converted",
        [&] { CalculateReport(ReadReportCalcDefinition(converted), today); },
        [&] { RunRaw(least.report(QStringLiteral("o.PROJECTID, o.ARTICLEID"), rated)); });

    // One account, one article and one contragent left out.
    const qint64 excluding = AddReportDefinition({{"SHOWPROJECTS", 1}});
    for (const auto &[table, column] : {std::pair{"ACCOUNTPARAM", "ACCOUNT"}, std::pair{"ARTICLEPARAM", "ARTICLE"},
                                        std::pair{"CONTRAGENTPARAM", "CONTRAGENT"}}) {
        Statement st(conn(), QStringLiteral("INSERT INTO %1 (REPORTID, %2ID, %2FLAG) VALUES (:R, 3, 1)")
                                          .arg(QLatin1String(table), QLatin1String(column)));
        st.bindInt(QStringLiteral("R"), excluding).exec();
    }
    Row("report, projects x articles, three excluded",
        [&] { CalculateReport(ReadReportCalcDefinition(excluding), today); },
        [&] {
            RunRaw(least.report(QStringLiteral("o.PROJECTID, o.ARTICLEID"), {},
                                QStringLiteral(" AND o.ACCOUNTID <> 3 AND o.ARTICLEID <> 3 AND o.CONTRAGENTID <> 3")));
        });

    const QVariantMap period{{"FROMDATE", QDate(2025, 1, 1)}, {"TODATE", QDate(2025, 12, 31)}};
    auto withOperations = [&](const char *work, const QVariantMap &columns) {
        QVariantMap c{{"SHOWOPERATIONS", 1}, {"PERIODFLAG", 4}, {"DATEFROM", QDate(2025, 1, 1)},
                      {"DATETO", QDate(2025, 12, 31)}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            c[it.key()] = it.value();
        const qint64 id = AddReportDefinition(c);
        const bool withRates = c.value(QStringLiteral("TOCURR")).toInt() == 1;
        Row(work, [&] { CalculateReport(ReadReportCalcDefinition(id), today); },
            [&] {
                RunRaw(least.reportInPeriod(QStringLiteral("o.ARTICLEID"), withRates ? rated : QString()), period);
                RunRaw(least.operations(withRates), period);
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

    Row("dynamics, one account, 30 days", [&] { ComputeDynamics(1, 1, 1, QDate(2025, 6, 1), QDate(2025, 6, 30)); },
        [&] {
            RunRaw(Least::days(QStringLiteral("o.ACCOUNTID = 1 AND ")),
                   {{"F", QDate(2025, 6, 1)}, {"D", QDate(2025, 6, 30)}});
        });
    Row("dynamics, one account, 365 days", [&] { ComputeDynamics(1, 1, 1, QDate(2025, 1, 1), QDate(2025, 12, 31)); },
        [&] {
            RunRaw(Least::days(QStringLiteral("o.ACCOUNTID = 1 AND ")),
                   {{"F", QDate(2025, 1, 1)}, {"D", QDate(2025, 12, 31)}});
        });
    Row("dynamics, all accounts, 30 days, stored rates",
        [&] { ComputeDynamics(-1, 2, 0, QDate(2025, 6, 1), QDate(2025, 6, 30)); },
        [&] {
            RunRaw(Least::days(QString(), rated), {{"F", QDate(2025, 6, 1)}, {"D", QDate(2025, 6, 30)}});
        });
    Row("accounts state on a date", [&] { ReadAccountsState(QStringLiteral("30.06.2025")); },
        [&] {
            RunRaw(QStringLiteral("SELECT o.ACCOUNTID, o.CURRTOID, o.CURRFROMID, "
                                  "CASE WHEN %1 <= :D THEN 1 ELSE 0 END, CASE WHEN %2 <= :D THEN 1 ELSE 0 END, "
                                  "SUM(o.SUMTO), SUM(o.SUMFROM) FROM OPERATION o WHERE %1 <= :D OR %2 <= :D "
                                  "GROUP BY 1, 2, 3, 4, 5")
                       .arg(Least::toDay(), Least::fromDay()),
                   {{"D", QDate(2025, 6, 30)}});
        });
    Row("account state over a period", [&] { ReadAccountState(1, QDate(2025, 1, 1), QDate(2025, 6, 30)); },
        [&] {
            QString sides;
            for (const auto &[day, amount] : {std::pair{Least::toDay(), "o.SUMTO"}, std::pair{Least::fromDay(), "o.SUMFROM"}})
                sides += QStringLiteral(", SUM(CASE WHEN %1 < :F THEN %2 END), "
                                        "SUM(CASE WHEN %1 BETWEEN :F AND :D THEN %2 END), SUM(CASE WHEN %1 <= :D THEN %2 END)")
                             .arg(day, QLatin1String(amount));
            RunRaw(QStringLiteral("SELECT o.CURRTOID, o.CURRFROMID%1 FROM OPERATION o WHERE o.ACCOUNTID = 1 AND "
                                  "(%2 <= :D OR %3 <= :D) GROUP BY o.CURRTOID, o.CURRFROMID")
                       .arg(sides, Least::toDay(), Least::fromDay()),
                   {{"F", QDate(2025, 1, 1)}, {"D", QDate(2025, 6, 30)}});
        });
    Row("totals, one account", [&] { JournalTotals(1, 1, JournalTotalSums(1, 1)); },
        [&] {
            RunRaw(QStringLiteral("SELECT o.CURRTOID, o.CURRFROMID, SUM(o.SUMTO), SUM(o.SUMFROM) FROM OPERATION o "
                                  "WHERE o.ACCOUNTID = 1 GROUP BY o.CURRTOID, o.CURRFROMID"));
        });
    Row("debt totals", [&] { DebtTotals(DebtTotalSums(kDebtFromRow, 6)); },
        [&] {
            RunRaw(QStringLiteral("SELECT o.CURRTOID, o.CURRFROMID, SUM(o.SUMTO), SUM(o.SUMFROM) FROM OPERATION o "
                                  "WHERE o.OPERTYPE = 6 GROUP BY o.CURRTOID, o.CURRFROMID"));
        });

    raw.reset();
    FreeDataModule();
    return 0;
}
