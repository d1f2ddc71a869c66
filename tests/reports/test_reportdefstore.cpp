/*
 * Exercises the report-definition store against a real test database: a definition is saved with
 * its five per-kind exclusion lists, then read back, listed, edited and deleted. The
 * ReportDefStore fixture sets the current user and language first, because saving stamps the
 * author and editor from the current user. Most tests go only through SaveReportDefinition,
 * ReadReportDefinition, LoadReportList and DeleteReportDefinition. The helpers in the anonymous
 * namespace plant rows directly, so reading can be checked on rows that saving would not produce.
 * The last test renames a parameter table so saving fails partway through.
 */
#include "reportstore.h"

#include "dberror.h"
#include "dmunit.h"
#include "fakeui.h"
#include "programstate.h"
#include "reportdeftest.h"
#include "statement.h"
#include "testdb.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Answers whether a definition that was read back leaves itemId out for kind; Excluded is indexed
// by the kind's integer value.
bool IsExcluded(const TReportDefinition &d, TReportItemKind kind, qint64 itemId)
{
    const auto &ids = d.Excluded[static_cast<int>(kind)];
    return std::find(ids.begin(), ids.end(), itemId) != ids.end();
}

// Writes one exclusion row straight into the kind's table without going through
// SaveReportDefinition, so a test can plant duplicate rows or rows whose flag is 0 or NULL.
void InsertRawParam(TReportItemKind kind, qint64 report, qint64 item, const QVariant &flag)
{
    const ReportParamNames n = ParamNamesOf(kind);
    // Table and column names can't be bound parameters, so they are pasted in from ParamNamesOf;
    // only the values are bound.
    Statement st(conn(), QStringLiteral("INSERT INTO %1 (REPORTID, %2, %3) VALUES (:R, :I, :F)").arg(n.Table, n.Item, n.Flag));
    st.bindInt("R", report).bindInt("I", item);
    // A null QVariant becomes an SQL NULL flag, the "empty flag" case below.
    if (flag.isNull())
        st.bindNull("F");
    else
        st.bind("F", flag);
    st.exec();
}


} // namespace

class ReportDefStore : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // Saving records OUserID and EditOUserID from CurrentUserID, which the first test expects
        // to be 1.
        state().CurrentUserID = 1;
        state().CurrentLanguageID = 1;
    }
};
TOBRIX_BOTH_KINDS(ReportDefStore);

TEST_P(ReportDefStore, SavedDefinitionReadsBackWithEveryColumnAndExclusion)
{
    TReportDefinition d = NewReportDefinition();
    EXPECT_EQ(d.Description, QStringLiteral("Новый отчет"));
    d.Description = QStringLiteral("Квартал «А»");
    d.PeriodFlag = PeriodInterval;
    d.LastDays = 30;
    d.DateFrom = QDate(2024, 1, 1);
    d.DateTo = QDate(2024, 3, 31);
    d.OutcomeFlag = 0;
    d.OperDebtToFlag = 0;
    d.ShowContragents = 0;
    d.ReportCurrID = 3;
    d.RateFlag = 0;
    // Positions follow the kind order: 0 articles, 1 projects, 2 contractors, 3 currencies, 4
    // accounts, as the other tests use them.
    d.ItemFlags = {ItemsSome, ItemsAll, ItemsSome, ItemsAll, ItemsSome};
    const qint64 a1 = InsertNamed("ARTICLE", "a1"), a2 = InsertNamed("ARTICLE", "a2");
    TReportExclusions ex;
    ex[0] = {a1, a2};
    ex[2] = {77};
    ex[4] = {5};
    std::vector<int> progress;
    // The callback gets percentages; with these three filled lists it is 25, 50, 75, 100 and then
    // a closing 100.
    const qint64 id = SaveReportDefinition(d, &ex, [&](int p) { progress.push_back(p); });
    ASSERT_GT(id, 0);
    EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100, 100}));

    auto r = ReadReportDefinition(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ID, id);
    EXPECT_EQ(r->Description, d.Description);
    EXPECT_EQ(r->PeriodFlag, 4);
    EXPECT_EQ(r->LastDays, 30);
    EXPECT_EQ(r->DateFrom, d.DateFrom);
    EXPECT_EQ(r->DateTo, d.DateTo);
    // IncomeFlag and OperDebtFromFlag were left at their defaults and come back as 1.
    EXPECT_EQ(r->IncomeFlag, 1);
    EXPECT_EQ(r->OutcomeFlag, 0);
    EXPECT_EQ(r->OperDebtFromFlag, 1);
    EXPECT_EQ(r->OperDebtToFlag, 0);
    EXPECT_EQ(r->ShowContragents, 0);
    EXPECT_EQ(r->ReportCurrID, 3);
    EXPECT_EQ(r->RateFlag, 0);
    EXPECT_EQ(r->ItemFlags, d.ItemFlags);
    EXPECT_EQ(r->OUserID, 1);
    EXPECT_EQ(r->EditOUserID, 1);
    EXPECT_FALSE(r->EditDate.isEmpty());
    EXPECT_EQ(r->Excluded[0], (std::vector<qint64>{a1, a2}));
    EXPECT_TRUE(r->Excluded[1].empty());
    EXPECT_EQ(r->Excluded[2], std::vector<qint64>{77});
    EXPECT_TRUE(IsExcluded(*r, TReportItemKind::Accounts, 5));
    EXPECT_FALSE(IsExcluded(*r, TReportItemKind::Accounts, 6));

    // An ID with no row reads back as empty, which is not an error.
    EXPECT_FALSE(ReadReportDefinition(id + 1000));
}

TEST_P(ReportDefStore, EditKeepsAuthorAndReplacesOnlyWhenExclusionsAreGiven)
{
    state().CurrentUserID = 1;
    TReportExclusions ex;
    ex[0] = {11, 12};
    ex[3] = {4};
    // A second report with the same lists shows that later writes to id leave other reports' rows
    // alone.
    const qint64 id = SaveReportDefinition(NewReportDefinition(), &ex);
    const qint64 other = SaveReportDefinition(NewReportDefinition(), &ex);

    // A different user edits, so the author must stay 1 while the editor becomes 2.
    state().CurrentUserID = 2;
    TReportDefinition d = *ReadReportDefinition(id);
    d.Description = "renamed";
    // Saving an existing ID returns that ID. A null exclusions pointer keeps the stored rows.
    EXPECT_EQ(SaveReportDefinition(d, nullptr), id);
    auto r = ReadReportDefinition(id);
    EXPECT_EQ(r->Description, "renamed");
    EXPECT_EQ(r->OUserID, 1);
    EXPECT_EQ(r->EditOUserID, 2);
    EXPECT_EQ(r->Excluded[0], (std::vector<qint64>{11, 12})); // untouched without exclusions

    // Touched lists with every item checked: the rows go, nothing is written.
    TReportExclusions none;
    std::vector<int> progress;
    // A given but empty exclusions object clears the rows of every kind for this report; with
    // nothing to write, only the final 100 is reported.
    SaveReportDefinition(d, &none, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(progress, std::vector<int>{100});
    for (TReportItemKind k : AllReportItemKinds)
        EXPECT_EQ(CountParams(k, id), 0);
    EXPECT_EQ(CountParams(TReportItemKind::Articles, other), 2);
    EXPECT_EQ(CountParams(TReportItemKind::Currencies, other), 1);
}

TEST_P(ReportDefStore, LongNamesAreCutAtACharacterBoundary)
{
    TReportDefinition d = NewReportDefinition();
    // 300 such characters are 600 bytes; the stored name stops at 127 whole characters (254 bytes)
    // instead of splitting one.
    d.Description = QString(300, QChar(0x0416)); // two bytes each
    const qint64 id = SaveReportDefinition(d, nullptr);
    EXPECT_EQ(ReadReportDefinition(id)->Description, QString(127, QChar(0x0416)));
}

TEST_P(ReportDefStore, SavingAVanishedDefinitionFailsAndWritesNothing)
{
    TReportDefinition d = NewReportDefinition();
    d.ID = 987654;
    TReportExclusions ex;
    ex[0] = {1};
    // The ID has no REPORT row, so saving throws, and no exclusion row is left under that ID.
    EXPECT_THROW(SaveReportDefinition(d, &ex), DbError);
    EXPECT_EQ(CountParams(TReportItemKind::Articles, 987654), 0);
}

TEST_P(ReportDefStore, FlagOfTheFirstRowDecidesWhetherAnItemIsLeftOut)
{
    struct Case {
        const char *name;
        std::vector<QVariant> flags; // rows for one (report, item) pair, in insert order
        bool free;
    };
    // Only the first row's flag counts. 1 leaves the item out, while 0 or NULL keeps it in. A
    // second row with flag 1 neither duplicates the exclusion nor overrides a first 0.
    const Case cases[] = {
        {"no row", {}, true},
        {"flag 1", {1}, false},
        {"flag 0", {0}, true},
        {"empty flag", {QVariant()}, true},
        {"added twice", {1, 1}, false},
        {"first 0 then 1", {0, 1}, true},
    };
    FakeUi fake;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own report so rows from earlier cases can't mix in.
        const qint64 report = SaveReportDefinition(NewReportDefinition(), nullptr);
        for (const QVariant &f : c.flags)
            InsertRawParam(TReportItemKind::Projects, report, 9, f);
        EXPECT_EQ(IsExcluded(*ReadReportDefinition(report), TReportItemKind::Projects, 9), !c.free);
    }
    // Reading odd rows must not raise any user message.
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(ReportDefStore, DeletingOneKindOfOneReportLeavesTheOtherRows)
{
    // No REPORT row with this ID exists; the parameter rows are written on their own.
    const qint64 report = 42;
    for (TReportItemKind k : AllReportItemKinds)
        InsertReportParam(k, report, 7);
    InsertReportParam(TReportItemKind::Articles, report + 1, 1);
    DeleteReportParamsOf(TReportItemKind::Articles, report);
    EXPECT_EQ(CountParams(TReportItemKind::Articles, report), 0);
    EXPECT_EQ(CountParams(TReportItemKind::Projects, report), 1);
    EXPECT_EQ(CountParams(TReportItemKind::Articles, report + 1), 1);
}

TEST_P(ReportDefStore, ListSortsBothWaysAndKeepsRowsOfVanishedUsers)
{
    state().CurrentUserID = 1;
    TReportDefinition a = NewReportDefinition(), b = NewReportDefinition();
    a.Description = "Alpha";
    b.Description = "Beta";
    const qint64 ida = SaveReportDefinition(a, nullptr);
    // User 999 has no row, yet the definition is still listed, with empty author and editor names.
    state().CurrentUserID = 999; // a user that does not exist
    const qint64 idb = SaveReportDefinition(b, nullptr);
    auto asc = LoadReportList("DESCRIPTION", "ASC");
    ASSERT_EQ(asc.size(), 2u);
    EXPECT_EQ(asc[0].ID, ida);
    EXPECT_FALSE(asc[0].OUserDesc.isEmpty());
    EXPECT_EQ(asc[1].ID, idb);
    EXPECT_TRUE(asc[1].OUserDesc.isEmpty());
    EXPECT_TRUE(asc[1].EditOUserDesc.isEmpty());
    // Only the exact "ASC" sorts ascending; "DESC", lowercase "asc" and any other text give Beta
    // first.
    for (const char *order : {"DESC", "asc", "x"}) {
        auto desc = LoadReportList("DESCRIPTION", order);
        ASSERT_EQ(desc.size(), 2u);
        EXPECT_EQ(desc[0].ID, idb) << order;
    }
    // An unknown field name, including one with a statement appended, still returns both rows.
    for (const char *f : {"OUSERDESC", "EDITOUSERDESC", "EDITDATE", "DESCRIPTION; DROP TABLE REPORT"})
        EXPECT_EQ(LoadReportList(f, "ASC").size(), 2u) << f;
}

TEST_P(ReportDefStore, DeletingADefinitionTakesAllItsExclusionsAndNoOthers)
{
    TReportExclusions ex;
    // Fills every kind with {1, 2}, so each kind has two rows per report.
    for (auto &ids : ex)
        ids = {1, 2};
    const qint64 id = SaveReportDefinition(NewReportDefinition(), &ex);
    const qint64 other = SaveReportDefinition(NewReportDefinition(), &ex);
    DeleteReportDefinition(id);
    EXPECT_FALSE(ReadReportDefinition(id));
    for (TReportItemKind k : AllReportItemKinds) {
        EXPECT_EQ(CountParams(k, id), 0);
        // Deleting one definition removes its rows of every kind, and the other report keeps both
        // of its rows per kind.
        EXPECT_EQ(CountParams(k, other), 2);
    }
}

// A failure while the exclusions are written leaves the earlier state whole.
TEST_F(DesktopDb, ReportSaveFailingMidwayWritesNothing)
{
    state().CurrentUserID = 1;
    TReportExclusions ex;
    ex[0] = {1, 2};
    ex[4] = {3};
    TReportDefinition d = NewReportDefinition();
    d.Description = "kept";
    d.ID = SaveReportDefinition(d, &ex);
    // With ACCOUNTPARAM gone, any save that replaces the exclusions fails. Passing exclusions
    // clears all five kinds, so even ex2, which fills only articles, reaches the missing table.
    Statement(conn(), "ALTER TABLE ACCOUNTPARAM RENAME TO ACCOUNTPARAM_GONE").exec();
    TReportDefinition changed = d;
    changed.Description = "changed";
    TReportExclusions ex2;
    ex2[0] = {9};
    EXPECT_THROW(SaveReportDefinition(changed, &ex2), DbError);
    // A new definition fails the same way and leaves no REPORT row, which the final count of 1
    // confirms.
    EXPECT_THROW(SaveReportDefinition(NewReportDefinition(), &ex2), DbError);
    EXPECT_THROW(DeleteReportDefinition(d.ID), DbError);
    // The table is restored before reading, so the checks see what the failed calls left behind.
    Statement(conn(), "ALTER TABLE ACCOUNTPARAM_GONE RENAME TO ACCOUNTPARAM").exec();
    auto r = ReadReportDefinition(d.ID);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Description, "kept");
    EXPECT_EQ(r->Excluded[0], (std::vector<qint64>{1, 2}));
    EXPECT_EQ(r->Excluded[4], std::vector<qint64>{3});
    EXPECT_EQ(LoadReportList("DESCRIPTION", "ASC").size(), 1u);
}
