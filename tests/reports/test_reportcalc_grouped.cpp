// The grouped report calculation against the obvious one, a statement per
// cell: on a varied journal, every layout, every conversion, periods, plan
// rows and exclusions must give the very same table.
#include "dbwatch.h"
#include "dmunit.h"
#include "programstate.h"
#include "reportcalcsql.h"
#include "reportcalctest.h"
#include "reportreference.h"
#include "sumsreference.h"
#include "statement.h"
#include "testdb.h"
#include "variedjournal.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace {

class ReportGrouped : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        state().CurrentLanguageID = 1;
    }
};
TOBRIX_BOTH_KINDS(ReportGrouped);

// A cell of a converted sum whose exact value is a half cent may round either
// way on the desktop kind: SQLite adds doubles in the order it reads them, so
// a sum of the same rows in another grouping can differ in the last bits.
// The server adds exact decimals. Everything else must be the same text.
bool SameCell(const QString &got, const QString &want, bool exact)
{
    if (got == want || exact)
        return got == want;
    auto number = [](QString t, bool *ok) { return t.remove(u' ').replace(u',', u'.').toDouble(ok); };
    bool okGot = false, okWant = false;
    const double g = number(got, &okGot), w = number(want, &okWant);
    return okGot && okWant && std::fabs(g - w) < 0.0100001;
}

void ExpectSameTable(const ReportTable &got, const ReportTable &want, const QString &what, bool exact)
{
    ASSERT_EQ(got.columnCount(), want.columnCount()) << what.toStdString();
    for (int c = 0; c < want.columnCount(); ++c) {
        EXPECT_EQ(got.Columns[c].Title, want.Columns[c].Title) << what.toStdString() << " column " << c;
        EXPECT_EQ(got.Columns[c].Width, want.Columns[c].Width) << what.toStdString() << " column " << c;
    }
    ASSERT_EQ(got.rowCount(), want.rowCount()) << what.toStdString();
    for (int r = 0; r < want.rowCount(); ++r) {
        for (int c = 0; c < want.columnCount(); ++c) {
            EXPECT_TRUE(SameCell(got.text(r, c), want.text(r, c), exact))
                << what.toStdString() << " row " << r << " column " << c << ": " << got.text(r, c).toStdString()
                << " instead of " << want.text(r, c).toStdString();
            EXPECT_EQ(got.tag(r, c), want.tag(r, c)) << what.toStdString() << " row " << r << " column " << c;
        }
    }
}

QList<qint64> AllIds(const char *table)
{
    Statement st(conn(), QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(QLatin1String(table)));
    st.exec();
    QList<qint64> ids;
    while (st.next())
        ids.append(st.toInt(QStringLiteral("ID")));
    return ids;
}

struct Conversion {
    int toCurr, reportCurrency, rateFlag; // reportCurrency: index into the journal's currencies
};

} // namespace

TEST_P(ReportGrouped, EveryLayoutAndConversionGivesTheReferenceTable)
{
    const VariedIds ids = VariedJournal();
    const Conversion conversions[] = {{0, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0},
                                      {1, 2, 1}, {1, 2, 0}, {1, 3, 0}, {1, 3, 1}};
    const std::pair<ReportItemKind, const char *> kindTables[] = {
        {ReportItemKind::Account, "ACCOUNT"}, {ReportItemKind::Article, "ARTICLE"}, {ReportItemKind::Project, "PROJECT"},
        {ReportItemKind::Contragent, "CONTRAGENT"}, {ReportItemKind::Currency, "OCURRENCY"}};
    int n = 0;
    // Every side choice with every layout; the server, slow with the
    // reference's thousands of statements, takes each layout once.
    for (int sides = 0; sides < 3; ++sides)
        for (int layout = 0; layout < 16; ++layout) {
            if (server() && layout % 3 != sides)
                continue;
            const Conversion &conv = conversions[n % std::size(conversions)];
            QVariantMap columns{{"INCOMEFLAG", sides != 2 ? 1 : 0},
                                {"OUTCOMEFLAG", sides != 1 ? 1 : 0},
                                {"SHOWPROJECTS", layout & 1},
                                {"DEVIDEINCOME", (layout >> 1) & 1},
                                {"SHOWARTICLES", (layout >> 2) & 1},
                                {"SHOWOPERATIONS", (layout >> 3) & 1},
                                {"SHOWCONTRAGENTS", n % 2},
                                {"PLANFLAG", (n / 2) % 2},
                                {"TOCURR", conv.toCurr},
                                {"REPORTCURRID", ids.Currencies[conv.reportCurrency]},
                                {"RATEFLAG", conv.rateFlag}};
            if (n % 3 == 1) {
                columns["PERIODFLAG"] = 4;
                columns["DATEFROM"] = ids.First.addDays(10);
                columns["DATETO"] = ids.Last.addDays(-20);
            } else if (n % 3 == 2) {
                columns["PERIODFLAG"] = 3;
                columns["LASTDAYS"] = 30;
            }
            if (n % 4 == 3)
                columns["OPERCONVERTFLAG"] = 0;
            // Types apart from their neighbours: income, conversion and
            // the debts, {1, 3, 6, 7}.
            if (n % 6 == 4)
                columns["OPEROUTCOMEFLAG"] = columns["OPERTRANSFERFLAG"] = 0;
            const qint64 id = AddReport(columns);
            // Exclusions of every kind on some of the definitions.
            std::map<ReportItemKind, qint64> excluded;
            if (n % 5 == 1) {
                excluded = {{ReportItemKind::Account, ids.Accounts[1]}, {ReportItemKind::Article, ids.Articles[2]}};
            } else if (n % 5 == 2) {
                excluded = {{ReportItemKind::Project, ids.Projects[0]}, {ReportItemKind::Contragent, ids.Contragents[2]}};
            } else if (n % 5 == 3) {
                excluded = {{ReportItemKind::Currency, ids.Currencies[1]}};
            }
            for (const auto &[kind, item] : excluded)
                Exclude(kind, id, item);
            const QString what = QStringLiteral("definition %1 (sides %2, layout %3)").arg(n).arg(sides).arg(layout);
            const QDate today = ids.Last.addDays(5);
            const ReportCalcDefinition def = ReadReportCalcDefinition(id);
            // The included items are every row of the table but the one excluded.
            for (const auto &[kind, table] : kindTables) {
                QList<qint64> want = AllIds(table);
                if (excluded.count(kind))
                    want.removeOne(excluded.at(kind));
                EXPECT_EQ(IncludedIds(id, kind), want) << what.toStdString() << " " << table;
            }
            EXPECT_FALSE(BuildReportFilters(def, today).NothingIncluded) << what.toStdString();
            ExpectSameTable(CalculateReport(def, today), ReferenceReport(def, today), what, server());
            ++n;
        }
}

TEST_P(ReportGrouped, StatementsDoNotGrowWithTheRows)
{
    const VariedIds ids = VariedJournal();
    const qint64 id = AddReport({{"TOCURR", 1}, {"REPORTCURRID", ids.Currencies[2]}, {"RATEFLAG", 0},
                                 {"DEVIDEINCOME", 1}});
    const ReportCalcDefinition def = ReadReportCalcDefinition(id);
    const qint64 before = StatementsExecuted();
    const ReportTable small = CalculateReport(def, ids.Last);
    const qint64 few = StatementsExecuted() - before;
    VariedJournal(); // as many rows again, on new accounts, articles and projects
    const qint64 again = StatementsExecuted();
    const ReportTable large = CalculateReport(def, ids.Last);
    EXPECT_GT(large.rowCount(), small.rowCount());
    EXPECT_EQ(StatementsExecuted() - again, few);
}

// The report's rows are one pass over the journal with a comparison per
// item kind (its keys in a few runs) or a key probe (in many), unless the
// rows it asks for are few and an index finds them: a debt-only type list
// reads through the type index, a short period through the date index (a
// period over much of the journal is read in the pass). SQLite's plan.
class DesktopReportGrouped : public ReportGrouped {};

TEST_P(DesktopReportGrouped, JournalReadUsesAnIndexOnlyWhereItNarrowsTheRows)
{
    const VariedIds ids = VariedJournal();
    const auto plan = [](const ReportFilters &f) {
        return PlanOf(QStringLiteral("SELECT COUNT(*)") + ReportJournalRows(f));
    };
    struct Case {
        const char *what;
        QVariantMap columns;
        bool joined; // the keys probed instead of compared with their runs
        const char *operationRead; // how OPERATION is read
    };
    const Case cases[] = {
        {"every type, all time", {}, false, "SCAN OPERATION"},
        {"every type, all time, keys probed", {}, true, "SCAN OPERATION"},
        {"incomes only", {{"OPEROUTCOMEFLAG", 0}, {"OPERCONVERTFLAG", 0}, {"OPERTRANSFERFLAG", 0},
                          {"OPERDEBTFROMFLAG", 0}, {"OPERDEBTTOFLAG", 0}}, false, "SCAN OPERATION"},
        {"debts only", {{"OPERINCOMEFLAG", 0}, {"OPEROUTCOMEFLAG", 0}, {"OPERCONVERTFLAG", 0}, {"OPERTRANSFERFLAG", 0}},
         false, "SEARCH OPERATION USING INDEX IX_OPERATION_OPERTYPE"},
        // The varied journal spans some twelve weeks: a day is a small part
        // of it, two months most of it.
        {"one day", {{"PERIODFLAG", 4}, {"DATEFROM", ids.First}, {"DATETO", ids.First}}, false,
         "INDEX IX_OPERATION_OPERDATE"},
        {"two months", {{"PERIODFLAG", 4}, {"DATEFROM", ids.First}, {"DATETO", ids.First.addMonths(2)}}, false,
         "SCAN OPERATION"},
    };
    for (const Case &c : cases) {
        QVariantMap columns{{"OPERINCOMEFLAG", 1}, {"OPEROUTCOMEFLAG", 1}, {"OPERCONVERTFLAG", 1},
                            {"OPERTRANSFERFLAG", 1}, {"OPERDEBTFROMFLAG", 1}, {"OPERDEBTTOFLAG", 1}};
        for (auto it = c.columns.begin(); it != c.columns.end(); ++it)
            columns[it.key()] = it.value();
        const qint64 id = AddReport(columns);
        Exclude(ReportItemKind::Contragent, id, ids.Contragents[1]);
        ReportFilters f = BuildReportFilters(ReadReportCalcDefinition(id), ids.Last);
        if (c.joined)
            for (auto &runs : f.Runs)
                runs.reset();
        const QString p = plan(f);
        EXPECT_TRUE(p.contains(QLatin1String(c.operationRead))) << c.what << ":\n" << p.toStdString();
        // The items are compared or probed by their keys, never scanned per row.
        for (const char *table : {"ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT"})
            EXPECT_EQ(p.contains(QStringLiteral("SEARCH J%1 USING INTEGER PRIMARY KEY").arg(QLatin1String(table))),
                      c.joined)
                << c.what << ":\n" << p.toStdString();
        EXPECT_FALSE(p.contains(QLatin1String("IX_OPERATION_ACCDATE"))) << c.what << ":\n" << p.toStdString();
        EXPECT_FALSE(p.contains(QLatin1String("SCAN J"))) << c.what << ":\n" << p.toStdString();
    }
}

TOBRIX_ONE_KIND(DesktopReportGrouped, Desktop);

// The keys a definition counts come as runs of consecutive ids: an excluded
// item splits its kind's run, a kind with no item left has none.
TEST_P(ReportGrouped, IncludedKeysAreReadAsRunsOfConsecutiveIds)
{
    const VariedIds ids = VariedJournal();
    const qint64 id = AddReport({});
    Exclude(ReportItemKind::Article, id, ids.Articles[1]);
    for (const qint64 contragent : AllIds("CONTRAGENT"))
        Exclude(ReportItemKind::Contragent, id, contragent);
    const ReportFilters f = BuildReportFilters(ReadReportCalcDefinition(id), ids.Last);
    EXPECT_TRUE(f.NothingIncluded);
    const QList<std::pair<ReportItemKind, const char *>> kinds = {{ReportItemKind::Account, "ACCOUNT"},
                                                                 {ReportItemKind::Article, "ARTICLE"},
                                                                 {ReportItemKind::Project, "PROJECT"},
                                                                 {ReportItemKind::Contragent, "CONTRAGENT"},
                                                                 {ReportItemKind::Currency, "OCURRENCY"}};
    for (const auto &[kind, table] : kinds) {
        ASSERT_TRUE(f.Runs[int(kind)].has_value()) << table;
        QList<qint64> fromRuns;
        for (const auto &[first, last] : *f.Runs[int(kind)]) {
            EXPECT_LE(first, last) << table;
            for (qint64 k = first; k <= last; ++k)
                fromRuns.append(k);
        }
        EXPECT_EQ(fromRuns, IncludedIds(id, kind)) << table;
    }
    // Articles 1 and 2 of the fixture are neighbours: leaving out the second
    // splits the run.
    EXPECT_GE(f.Runs[int(ReportItemKind::Article)]->size(), 2u);
    EXPECT_TRUE(f.Runs[int(ReportItemKind::Contragent)]->empty());
}

// Runs come from the ends of the runs of existing ids and the exclusions:
// wherever an exclusion or a deleted item falls, whatever else the
// exclusion table holds, the runs hold exactly the ids the rule counts.
TEST_P(ReportGrouped, RunsHoldTheIncludedIdsWhereverExclusionsAndGapsFall)
{
    VariedJournal();
    const QList<qint64> articles = AllIds("ARTICLE");
    ASSERT_GE(articles.size(), 4);
    // An exclusion table's row as it may stand; `kind` names the table.
    const auto param = [](const char *kind, qint64 reportId, const QVariant &item, int flag) {
        Statement st(conn(), QStringLiteral("INSERT INTO %1PARAM (REPORTID, %1ID, %1FLAG) VALUES (:R, :I, :F)")
                                 .arg(QLatin1String(kind)));
        st.bindInt(QStringLiteral("R"), reportId).bind(QStringLiteral("I"), item).bindInt(QStringLiteral("F"), flag);
        st.exec();
    };
    const auto none = QVariant(QMetaType(QMetaType::LongLong));
    struct Case {
        const char *what;
        std::function<void(qint64 report)> edit;
    };
    const Case cases[] = {
        {"the first and the last excluded",
         [&](qint64 r) {
             Exclude(ReportItemKind::Article, r, articles.first());
             Exclude(ReportItemKind::Article, r, articles.last());
         }},
        {"two neighbours excluded, one of them twice",
         [&](qint64 r) {
             Exclude(ReportItemKind::Article, r, articles[1]);
             Exclude(ReportItemKind::Article, r, articles[2]);
             Exclude(ReportItemKind::Article, r, articles[1]);
         }},
        {"keys of no item, none, and a flag that keeps",
         [&](qint64 r) {
             Exclude(ReportItemKind::Article, r, articles.last() + 100);
             Exclude(ReportItemKind::Article, r, articles.first() - 100);
             param("CONTRAGENT", r, none, 1); // the template's contragent 0 stays
             param("ARTICLE", r, articles[1], 0);
         }},
        {"an item deleted next to an exclusion",
         [&](qint64 r) {
             Statement del(conn(), QStringLiteral("DELETE FROM ARTICLE WHERE ID = :I"));
             del.bindInt(QStringLiteral("I"), articles[2]).exec();
             Exclude(ReportItemKind::Article, r, articles[1]);
             Exclude(ReportItemKind::Article, r, articles[2]);
         }},
        {"another report's exclusion",
         [&](qint64 r) { Exclude(ReportItemKind::Article, r + 1000, articles[1]); }},
    };
    for (const Case &c : cases) {
        const qint64 id = AddReport({});
        c.edit(id);
        const ReportFilters f = BuildReportFilters(ReadReportCalcDefinition(id), QDate(2024, 3, 15));
        for (const ReportItemKind kind : {ReportItemKind::Account, ReportItemKind::Article, ReportItemKind::Project,
                                          ReportItemKind::Contragent, ReportItemKind::Currency}) {
            ASSERT_TRUE(f.Runs[int(kind)].has_value()) << c.what;
            QList<qint64> fromRuns;
            for (const auto &[first, last] : *f.Runs[int(kind)])
                for (qint64 k = first; k <= last; ++k)
                    fromRuns.append(k);
            const QList<qint64> want = IncludedIds(id, kind);
            EXPECT_EQ(fromRuns, want) << c.what << ", kind " << int(kind);
            if (kind == ReportItemKind::Article) {
                for (const qint64 k : AllIds("ARTICLE"))
                    EXPECT_EQ(f.includes(kind, k), want.contains(k)) << c.what << ", id " << k;
            }
        }
        EXPECT_FALSE(f.includes(ReportItemKind::Article, articles.last() + 100)) << c.what;
    }
}

// Keys compared with their runs and keys probed by a join keep the very rows
// the slow conditions keep: rows of items left out, of none and of items
// that do not exist count nowhere.
TEST_P(ReportGrouped, KeyRunsAndKeyProbesKeepTheRowsTheReferenceKeeps)
{
    const VariedIds ids = VariedJournal();
    const std::map<ReportItemKind, qint64> exclusions[] = {
        {},
        {{ReportItemKind::Account, ids.Accounts[1]}, {ReportItemKind::Article, ids.Articles[1]}},
        {{ReportItemKind::Project, ids.Projects[0]}, {ReportItemKind::Contragent, ids.Contragents[2]}},
    };
    const auto figures = [](const QString &sql, const std::function<void(Statement &)> &bind) {
        Statement st(conn(), sql);
        bind(st);
        st.exec();
        EXPECT_TRUE(st.next());
        return std::make_pair(st.toInt(QStringLiteral("N")), st.toDouble(QStringLiteral("S")));
    };
    for (const auto &excluded : exclusions) {
        const qint64 id = AddReport({{"PLANFLAG", 1}});
        for (const auto &[kind, item] : excluded)
            Exclude(kind, id, item);
        const ReportFilters runs = BuildReportFilters(ReadReportCalcDefinition(id), ids.Last);
        ReportFilters probes = runs;
        for (auto &r : probes.Runs)
            r.reset();
        const QString select = QStringLiteral("SELECT COUNT(*) AS N, SUM(OPERATION.SUMTO) AS S");
        const auto want = figures(select + QStringLiteral(" FROM OPERATION WHERE (1=1)") + ReferenceFilterConditions(runs),
                                  [&](Statement &st) { BindReferenceFilters(st, runs); });
        EXPECT_GT(want.first, 0);
        for (const ReportFilters &f : {runs, probes}) {
            const auto got = figures(select + ReportJournalRows(f), [&](Statement &st) {
                for (const auto &[name, value] : ReportFilterBinds(f))
                    st.bind(name, value);
            });
            EXPECT_EQ(got.first, want.first) << excluded.size();
            EXPECT_NEAR(got.second, want.second, 0.001) << excluded.size();
        }
    }
}
