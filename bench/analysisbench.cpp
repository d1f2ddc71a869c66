// Times the analysis windows' calculations on a generated journal against
// the least SQL that yields the same figures, on the same file in the same
// process: reports, dynamics, account states and totals. Prints the ratio
// and the statements each calculation ran. Built by the normal build, never
// run by the tests.
//
//   analysisbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--only TEXT] [--plans 1]
#include "accountdynamics.h"
#include "accountstate.h"
#include "benchdb.h"
#include "debtquery.h"
#include "dmunit.h"
#include "programstate.h"
#include "reportcalc.h"
#include "statement.h"
#include "textutil.h"
#include "numbers.h"
#include "userparam.h"

#include <QApplication>
#include <QDate>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstdio>
#include <functional>

namespace {

std::unique_ptr<RawDb> raw;
qint64 rows = 0;
QString only; // --only TEXT: the rows whose work names it

// One statement of the least SQL with its values.
struct LeastSql {
    QString Sql;
    QVariantMap Binds;
};

// Milliseconds on the clock and of this process's processor time.
template <typename F>
std::pair<double, double> TimeWallCpu(F &&step)
{
    const double c0 = ProcessCpuMs();
    const double wall = TimeMs(step);
    return {wall, ProcessCpuMs() - c0};
}

// Runs the statement and walks its rows, as a caller reading the figures would.
void RunRaw(const QString &sql, const QVariantMap &binds)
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
                sink += q.isNull(c) ? 0.0 : q.toDouble(c);
        if (sink == 0.5)
            std::printf(" ");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "raw SQL failed: %s\n%s\n", e.what(), qPrintable(sql));
        std::exit(1);
    }
}

bool g_plans = false; // --plans 1: the program's statements and plans under each row

// The rows of a least statement, every column as the database gives it.
using RawRows = std::vector<std::vector<QVariant>>;
RawRows ReadRaw(const LeastSql &sql)
{
    RawRows out;
    RawQuery &q = raw->query(sql.Sql);
    for (auto it = sql.Binds.begin(); it != sql.Binds.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    while (q.next()) {
        auto &row = out.emplace_back();
        for (int c = 0; c < q.columns(); ++c)
            row.push_back(q.isNull(c) ? QVariant() : q.value(c));
    }
    return out;
}

// Whether the program's figures are the least SQL's: "same", "DIFFERENT"
// (with the first difference on stderr) or "-" where the row is not checked.
using Check = std::function<QString()>;

// The program's figure against the least SQL's unrounded sum: the same when
// it is that sum to the cent. Stored amounts may carry a third decimal (a
// converted sum), so a sum can end on a half cent, which either rounding of
// a binary sum may take; the small margin is the sum's own binary error.
bool SameAmount(double program, double exact) { return std::fabs(program - exact) <= 0.005 + 1e-6; }

// A currency's balance from rows holding the arriving currency, the leaving
// one and the two sums at the given columns: arriving minus leaving.
std::map<qint64, double> Balances(const RawRows &rows, int currTo, int currFrom, int sumTo, int sumFrom)
{
    std::map<qint64, double> b;
    for (const auto &r : rows) {
        b[r[size_t(currTo)].toLongLong()] += r[size_t(sumTo)].toDouble();
        b[r[size_t(currFrom)].toLongLong()] -= r[size_t(sumFrom)].toDouble();
    }
    return b;
}

QString SameTotals(const std::vector<TCurrencyTotal> &program, const std::map<qint64, double> &least)
{
    for (const TCurrencyTotal &t : program) {
        const auto it = least.find(t.CurrencyID);
        const double want = it == least.end() ? 0.0 : it->second;
        if (!SameAmount(t.Balance, want)) {
            std::fprintf(stderr, "currency %lld: program %.2f, least %.4f\n", t.CurrencyID, t.Balance, want);
            return QStringLiteral("DIFFERENT");
        }
    }
    return QStringLiteral("same");
}

void Row(const char *work, const std::function<void()> &program, const std::vector<LeastSql> &least,
         const Check &check = {})
{
    if (!only.isEmpty() && !QString::fromUtf8(work).contains(only))
        return;
    const qint64 before = StatementsExecuted();
    BenchCaptureSql(true);
    program(); // also warms the file cache
    BenchCaptureSql(false);
    const qint64 statements = StatementsExecuted() - before;
    // The best of a few alternating runs: on a shared machine one run of a
    // few milliseconds says little. Each statement of the least SQL counts
    // with the faster of its two plans. Beside the time on the clock, the
    // processor time of this process: on a machine shared with builds the
    // clock counts the waits for a processor too. (The desktop's work is all
    // in this process; the server's is not, its processor column says little.)
    const bool server = raw->server();
    struct Best {
        double wall = 1e300, cpu = 1e300;
        void take(const std::pair<double, double> &t)
        {
            wall = std::min(wall, t.first);
            cpu = std::min(cpu, t.second);
        }
    };
    Best p;
    double spent = 0;
    std::vector<Best> planned(least.size()), scanned(least.size());
    for (int run = 0; run < 7 && (run < 2 || spent < 3000); ++run) {
        const auto tp = TimeWallCpu(program);
        p.take(tp);
        spent += tp.first;
        for (size_t i = 0; i < least.size(); ++i) {
            const auto a = TimeWallCpu([&] { RunRaw(least[i].Sql, least[i].Binds); });
            const auto b = TimeWallCpu([&] { RunRaw(ScannedSql(least[i].Sql, server), least[i].Binds); });
            planned[i].take(a);
            scanned[i].take(b);
            spent += a.first + b.first;
        }
    }
    double l = 0, lc = 0;
    QString forms;
    for (size_t i = 0; i < least.size(); ++i) {
        l += std::min(planned[i].wall, scanned[i].wall);
        lc += std::min(planned[i].cpu, scanned[i].cpu);
        forms += planned[i].wall <= scanned[i].wall ? u'p' : u's';
    }
    const QString same = check ? check() : QStringLiteral("-");
    std::printf("| %-44s | %8lld | %9.1f | %9.1f | %-5s | %6.2fx | %9.1f | %9.1f | %6.2fx | %5lld | %-9s |\n", work,
                rows, p.wall, l, qPrintable(forms), l > 0 ? p.wall / l : 0.0, p.cpu, lc, lc > 0 ? p.cpu / lc : 0.0,
                statements, qPrintable(same));
    if (g_plans) {
        for (const LeastSql &sql : least)
            std::printf("    least: %s\n      plan: %s\n", qPrintable(sql.Sql), qPrintable(raw->plan(sql.Sql).simplified()));
        PrintProgramPlans(*raw);
    }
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

// The least SQL, written here by hand for the figures of each row and
// nothing of the program's statements: the plainest SQL an engineer would
// write, one grouped pass over the journal per row, both sides of the money
// in it (a row's arriving side in CURRTOID, its leaving side in CURRFROMID)
// and each side on its own day, the rule written out: a debt's repayment
// side (arriving for a debt owed to us, type 6; leaving for ours, type 7)
// on its return day when it has one, every other side on the row's day.
// Every key of the generated journal names an existing account, article,
// project and contragent and every row is of one of the seven types, so
// the least SQL checks no item and no type for a definition that counts
// them all (the figures are the same); an item a definition leaves out is
// a comparison with its key. Only the name of the plan column differs
// between the kinds.
struct Least {
    bool server = false;
    QString actual() const
    {
        const QString plan = server ? QStringLiteral("o.OPLAN") : QStringLiteral("o.PLAN");
        return QStringLiteral("(%1 = 0 OR %1 IS NULL)").arg(plan);
    }
    static QString toDay() { return QStringLiteral("(CASE WHEN o.OPERTYPE = 6 AND o.RETURNDATE IS NOT NULL THEN o.RETURNDATE ELSE o.OPERDATE END)"); }
    static QString fromDay() { return QStringLiteral("(CASE WHEN o.OPERTYPE = 7 AND o.RETURNDATE IS NOT NULL THEN o.RETURNDATE ELSE o.OPERDATE END)"); }
    static QString inPeriod()
    {
        return QStringLiteral("(%1 BETWEEN :FROMDATE AND :TODATE OR %2 BETWEEN :FROMDATE AND :TODATE)")
            .arg(toDay(), fromDay());
    }
    // A report over all time, actual rows, grouped by `groups`.
    LeastSql report(const QString &groups, const QString &extra = {}, const QString &more = {}) const
    {
        return {QStringLiteral("SELECT %1, o.CURRTOID, o.CURRFROMID, COUNT(*), SUM(o.SUMTO), SUM(o.SUMFROM)%2 "
                               "FROM OPERATION o WHERE %3%4 GROUP BY %1, o.CURRTOID, o.CURRFROMID")
                    .arg(groups, extra, actual(), more),
                {}};
    }
    // The same over a period: a row of which some side moved in it, each
    // side flagged by its own day.
    LeastSql reportInPeriod(const QString &groups, const QVariantMap &period, const QString &extra = {}) const
    {
        return {QStringLiteral("SELECT %1, o.CURRTOID, o.CURRFROMID, "
                               "CASE WHEN %2 BETWEEN :FROMDATE AND :TODATE THEN 1 ELSE 0 END, "
                               "CASE WHEN %3 BETWEEN :FROMDATE AND :TODATE THEN 1 ELSE 0 END, "
                               "COUNT(*), SUM(o.SUMTO), SUM(o.SUMFROM)%4 FROM OPERATION o WHERE %5 AND %6 "
                               "GROUP BY 1, 2, 3, 4, 5")
                    .arg(groups, toDay(), fromDay(), extra, actual(), inPeriod()),
                period};
    }
    LeastSql operations(bool rated, const QVariantMap &period) const
    {
        return {QStringLiteral("SELECT o.ID, o.OPERDATE, %1, %2, o.DESCRIPTION, o.CONTRAGENTID, o.ARTICLEID, "
                               "o.OPERTYPE, o.CURRTOID, o.SUMTO, o.CURRFROMID, o.SUMFROM%3 FROM OPERATION o "
                               "WHERE %4 AND %5 ORDER BY o.OPERDATE, o.ID")
                    .arg(toDay(), fromDay(), rated ? QStringLiteral(", o.RATETO, o.RATEFROM") : QString(), actual(),
                         inPeriod()),
                period};
    }
    // Day, both currencies and both sums of the rows of which some side
    // moved up to :D; days before :F fold into one group.
    static LeastSql days(const QString &where, const QVariantMap &binds, const QString &extra = {})
    {
        return {QStringLiteral("SELECT CASE WHEN %1 < :F THEN NULL ELSE %1 END, CASE WHEN %2 < :F THEN NULL ELSE %2 END, "
                               "o.CURRTOID, o.CURRFROMID, COUNT(*), SUM(o.SUMTO), SUM(o.SUMFROM)%3 FROM OPERATION o "
                               "WHERE %4(%1 <= :D OR %2 <= :D) GROUP BY 1, 2, 3, 4")
                    .arg(toDay(), fromDay(), extra, where),
                binds};
    }
    // Both sides' sums by currency of the rows `where` keeps; with a period
    // each side counts when its own day lies in it.
    static LeastSql totals(const QString &where, const QVariantMap &period = {})
    {
        if (period.isEmpty())
            return {QStringLiteral("SELECT o.CURRTOID, o.CURRFROMID, SUM(o.SUMTO), SUM(o.SUMFROM) FROM OPERATION o "
                                   "WHERE %1 GROUP BY o.CURRTOID, o.CURRFROMID")
                        .arg(where),
                    {}};
        return {QStringLiteral("SELECT o.CURRTOID, o.CURRFROMID, "
                               "SUM(CASE WHEN %1 BETWEEN :FROMDATE AND :TODATE THEN o.SUMTO END), "
                               "SUM(CASE WHEN %2 BETWEEN :FROMDATE AND :TODATE THEN o.SUMFROM END) FROM OPERATION o "
                               "WHERE %3 AND %4 GROUP BY o.CURRTOID, o.CURRFROMID")
                    .arg(toDay(), fromDay(), where, inPeriod()),
                period};
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    only = TakeBenchOption(b, QStringLiteral("--only")).value_or(QString());
    g_plans = TakeBenchOption(b, QStringLiteral("--plans")).value_or(QString()) == QLatin1String("1");
    if (BenchUsageWanted(b, "analysisbench", "[--only TEXT] [--plans 1]"))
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
    std::printf("| %-44s | %8s | %9s | %9s | %-5s | %7s | %9s | %9s | %7s | %5s | %-9s |\n", "work", "N", "ms",
                "least ms", "least", "ratio", "cpu ms", "least cpu", "ratio", "stmts", "figures");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");

    const qint64 divided = AddReportDefinition({{"DEVIDEINCOME", 1}});
    Row("report, articles, divided sides",
        [&] { CalculateReport(ReadReportCalcDefinition(divided), today); },
        {least.report(QStringLiteral("o.ARTICLEID"))});

    const qint64 sums = AddReportDefinition({{"SHOWPROJECTS", 1}});
    Row("report, projects x articles, sums",
        [&] { CalculateReport(ReadReportCalcDefinition(sums), today); },
        {least.report(QStringLiteral("o.PROJECTID, o.ARTICLEID"))});

    // Into currency 2 at the stored rates: currency 1 divides by each
    // row's rate, the others multiply by it.
    const qint64 converted = AddReportDefinition({{"SHOWPROJECTS", 1}, {"TOCURR", 1}, {"RATEFLAG", 0}});
    const QString rated = QStringLiteral(
        ", SUM(CAST(o.SUMTO AS DOUBLE PRECISION) * o.RATETO), SUM(CAST(o.SUMTO AS DOUBLE PRECISION) / NULLIF(o.RATETO, 0)), "
        "SUM(CAST(o.SUMFROM AS DOUBLE PRECISION) * o.RATEFROM), SUM(CAST(o.SUMFROM AS DOUBLE PRECISION) / NULLIF(o.RATEFROM, 0))");
    Row("report, projects x articles, converted",
        [&] { CalculateReport(ReadReportCalcDefinition(converted), today); },
        {least.report(QStringLiteral("o.PROJECTID, o.ARTICLEID"), rated)});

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
        {least.report(QStringLiteral("o.PROJECTID, o.ARTICLEID"), {},
                      QStringLiteral(" AND o.ACCOUNTID <> 3 AND o.ARTICLEID <> 3 AND o.CONTRAGENTID <> 3"))});

    const QVariantMap year{{"FROMDATE", QDate(2025, 1, 1)}, {"TODATE", QDate(2025, 12, 31)}};
    const QVariantMap month{{"FROMDATE", QDate(2025, 6, 1)}, {"TODATE", QDate(2025, 6, 30)}};
    auto withOperations = [&](const char *work, const QVariantMap &period, const QVariantMap &columns) {
        QVariantMap c{{"SHOWOPERATIONS", 1}, {"PERIODFLAG", 4}, {"DATEFROM", period.value("FROMDATE")},
                      {"DATETO", period.value("TODATE")}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            c[it.key()] = it.value();
        const qint64 id = AddReportDefinition(c);
        const bool withRates = c.value(QStringLiteral("TOCURR")).toInt() == 1;
        Row(work, [&] { CalculateReport(ReadReportCalcDefinition(id), today); },
            {least.reportInPeriod(QStringLiteral("o.ARTICLEID"), period, withRates ? rated : QString()),
             least.operations(withRates, period)});
    };
    withOperations("report, articles and operations, one year", year, {});
    withOperations("report, operations, one year, converted", year, {{"TOCURR", 1}, {"RATEFLAG", 0}});
    withOperations("report, articles and operations, one month", month, {});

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
        {{QStringLiteral("SELECT * FROM REPORT WHERE ID = :R"), {{"R", noCurrency}}},
         {QStringLiteral("SELECT CURRENCYID FROM CURRENCYPARAM WHERE REPORTID = :R AND CURRENCYFLAG = 1"),
          {{"R", noCurrency}}},
         {QStringLiteral("SELECT ID, RATE FROM OCURRENCY"), {}},
         {QStringLiteral("SELECT ID, DESCRIPTION FROM ARTICLE ORDER BY DESCRIPTION"), {}}});

    Row("dynamics, one account, 30 days", [&] { ComputeDynamics(1, 1, 1, QDate(2025, 6, 1), QDate(2025, 6, 30)); },
        {Least::days(QStringLiteral("o.ACCOUNTID = 1 AND "), {{"F", QDate(2025, 6, 1)}, {"D", QDate(2025, 6, 30)}})});
    Row("dynamics, one account, 365 days", [&] { ComputeDynamics(1, 1, 1, QDate(2025, 1, 1), QDate(2025, 12, 31)); },
        {Least::days(QStringLiteral("o.ACCOUNTID = 1 AND "), {{"F", QDate(2025, 1, 1)}, {"D", QDate(2025, 12, 31)}})});
    Row("dynamics, all accounts, 30 days, stored rates",
        [&] { ComputeDynamics(-1, 2, 0, QDate(2025, 6, 1), QDate(2025, 6, 30)); },
        {Least::days(QString(), {{"F", QDate(2025, 6, 1)}, {"D", QDate(2025, 6, 30)}}, rated)});
    const LeastSql onDate{QStringLiteral("SELECT o.ACCOUNTID, o.CURRTOID, o.CURRFROMID, "
                                         "CASE WHEN %1 <= :D THEN 1 ELSE 0 END, CASE WHEN %2 <= :D THEN 1 ELSE 0 END, "
                                         "SUM(o.SUMTO), SUM(o.SUMFROM) FROM OPERATION o WHERE %1 <= :D OR %2 <= :D "
                                         "GROUP BY 1, 2, 3, 4, 5")
                              .arg(Least::toDay(), Least::fromDay()),
                          {{"D", QDate(2025, 6, 30)}}};
    Row("accounts state on a date", [&] { ReadAccountsState(QStringLiteral("30.06.2025")); }, {onDate}, [&] {
        // Each account's balance in each currency: the sides that moved by
        // the day, arriving minus leaving; the totals over every account.
        std::map<std::pair<qint64, qint64>, double> want;
        std::map<qint64, double> total;
        for (const auto &r : ReadRaw(onDate)) {
            const qint64 account = r[0].toLongLong();
            const double in = r[3].toInt() ? r[5].toDouble() : 0.0, out = r[4].toInt() ? r[6].toDouble() : 0.0;
            want[{account, r[1].toLongLong()}] += in;
            want[{account, r[2].toLongLong()}] -= out;
            total[r[1].toLongLong()] += in;
            total[r[2].toLongLong()] -= out;
        }
        const TAccountsState got = ReadAccountsState(QStringLiteral("30.06.2025"));
        for (size_t c = 0; c < got.Currencies.size(); ++c) {
            const qint64 id = got.Currencies[c].ID;
            for (const TAccountsStateRow &row : got.Rows) {
                // The window shows the balances unrounded: compared to the cent.
                const auto it = want.find({row.AccountID, id});
                const double w = it == want.end() ? 0.0 : it->second;
                if (!SameAmount(row.Balances[c], w)) {
                    std::fprintf(stderr, "account %lld currency %lld: program %.4f, least %.4f\n", row.AccountID, id,
                                 row.Balances[c], w);
                    return QStringLiteral("DIFFERENT");
                }
            }
            if (!SameAmount(got.Totals[c], total[id])) {
                std::fprintf(stderr, "total currency %lld: program %.4f, least %.4f\n", id, got.Totals[c], total[id]);
                return QStringLiteral("DIFFERENT");
            }
        }
        return QStringLiteral("same");
    });
    auto accountState = [&](qint64 account) {
        QString sides;
        for (const auto &[day, amount] : {std::pair{Least::toDay(), "o.SUMTO"}, std::pair{Least::fromDay(), "o.SUMFROM"}})
            sides += QStringLiteral(", SUM(CASE WHEN %1 < :F THEN %2 END), "
                                    "SUM(CASE WHEN %1 BETWEEN :F AND :D THEN %2 END), SUM(CASE WHEN %1 <= :D THEN %2 END)")
                         .arg(day, QLatin1String(amount));
        return LeastSql{QStringLiteral("SELECT o.CURRTOID, o.CURRFROMID%1 FROM OPERATION o WHERE %2(%3 <= :D OR %4 <= :D) "
                                       "GROUP BY o.CURRTOID, o.CURRFROMID")
                            .arg(sides, account >= 0 ? QStringLiteral("o.ACCOUNTID = %1 AND ").arg(account) : QString(),
                                 Least::toDay(), Least::fromDay()),
                        {{"F", QDate(2025, 1, 1)}, {"D", QDate(2025, 6, 30)}}};
    };
    // Start, movement and end of each currency: the three sums of each side,
    // arriving minus leaving; the program names the currency.
    std::map<qint64, QString> currencyNames;
    {
        Statement st(conn(), QStringLiteral("SELECT ID, DESCRIPTION FROM OCURRENCY"));
        st.exec();
        while (st.next())
            currencyNames[st.toInt(QStringLiteral("ID"))] = st.toText(QStringLiteral("DESCRIPTION"));
    }
    auto sameAccountState = [&](qint64 account) {
        std::map<QString, std::array<double, 3>> want;
        for (const auto &r : ReadRaw(accountState(account)))
            for (int k = 0; k < 3; ++k) {
                want[currencyNames[r[0].toLongLong()]][size_t(k)] += r[size_t(2 + k)].toDouble();
                want[currencyNames[r[1].toLongLong()]][size_t(k)] -= r[size_t(5 + k)].toDouble();
            }
        for (const TAccountStateRow &got : ReadAccountState(account, QDate(2025, 1, 1), QDate(2025, 6, 30))) {
            const std::array<double, 3> w = want[got.Currency];
            if (!SameAmount(got.Start, w[0]) || !SameAmount(got.Movement, w[1]) || !SameAmount(got.End, w[2])) {
                std::fprintf(stderr, "%s: program %.2f %.2f %.2f, least %.4f %.4f %.4f\n", qPrintable(got.Currency),
                             got.Start, got.Movement, got.End, w[0], w[1], w[2]);
                return QStringLiteral("DIFFERENT");
            }
        }
        return QStringLiteral("same");
    };
    Row("account state over a period", [&] { ReadAccountState(1, QDate(2025, 1, 1), QDate(2025, 6, 30)); },
        {accountState(1)}, [&] { return sameAccountState(1); });
    Row("all accounts' state over a period", [&] { ReadAccountState(-1, QDate(2025, 1, 1), QDate(2025, 6, 30)); },
        {accountState(-1)}, [&] { return sameAccountState(-1); });
    const LeastSql oneAccount = Least::totals(QStringLiteral("o.ACCOUNTID = 1"));
    Row("totals, one account", [&] { JournalTotals(1, 1, JournalTotalSums(1, 1)); }, {oneAccount},
        [&] { return SameTotals(JournalTotals(1, 1, JournalTotalSums(1, 1)), Balances(ReadRaw(oneAccount), 0, 1, 2, 3)); });
    // The journal's totals under a saved filter of one year (the filter of
    // user 1 on all accounts, stored for the bench).
    {
        TJournalFilter yearFilter;
        yearFilter.ISINTERVAL = 1;
        yearFilter.DATEFROM = QStringLiteral("01.01.2025");
        yearFilter.DATETO = QStringLiteral("31.12.2025");
        StoreJournalFilter(1, 0, yearFilter, GetUserParamCount(1, 0) > 0);
    }
    const LeastSql allYear = Least::totals(QStringLiteral("1 = 1"), year);
    Row("totals, all accounts, one year", [&] { JournalTotals(1, 0, JournalTotalSums(1, 0)); }, {allYear},
        [&] { return SameTotals(JournalTotals(1, 0, JournalTotalSums(1, 0)), Balances(ReadRaw(allYear), 0, 1, 2, 3)); });
    const LeastSql debts = Least::totals(QStringLiteral("o.OPERTYPE = 6"));
    Row("debt totals", [&] { DebtTotals(DebtTotalSums(kDebtFromRow, 6)); }, {debts},
        [&] { return SameTotals(DebtTotals(DebtTotalSums(kDebtFromRow, 6)), Balances(ReadRaw(debts), 0, 1, 2, 3)); });

    raw.reset();
    FreeDataModule();
    return 0;
}
