// Whether the journal's grouped reads offer the planner an index: by the
// share of the journal a period or an account keeps, and what the plan then
// is.
#include "dbwatch.h"
#include "dmunit.h"
#include "journalindexes.h"
#include "journaltestutil.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <QDate>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A journal of `days` days from 2020-01-01, one row a day, on account 1
// except every tenth day's row, which is on account 2.
void SeedDays(int days)
{
    Transaction tr(conn());
    const QDate first(2020, 1, 1);
    for (int d = 0; d < days; ++d)
        InsertRawOperation({{"OPERTYPE", 1},
                            {"OPERDATE", first.addDays(d)},
                            {"ACCOUNTID", d % 10 == 9 ? 2 : 1},
                            {"CURRTOID", 1},
                            {"SUMTO", 10.0}});
    tr.commit();
}

} // namespace

class JournalIndexesTest : public BothKinds {};

TEST_P(JournalIndexesTest, PeriodKeepsTheIndexesWhenItSpansMuchOfTheJournal)
{
    SeedDays(1000);
    struct Case {
        const char *what;
        QDate from, to;
        JournalIndexes expected;
    };
    const Case cases[] = {
        {"every day", QDate(2020, 1, 1), QDate(2022, 9, 26), JournalIndexes::Kept},
        {"a year", QDate(2021, 1, 1), QDate(2021, 12, 31), JournalIndexes::Kept},
        {"a week", QDate(2021, 3, 1), QDate(2021, 3, 7), JournalIndexes::Offered},
        // Only the days the journal holds count: a long period mostly after
        // its last day keeps little of it.
        {"past the last day", QDate(2022, 9, 20), QDate(2030, 1, 1), JournalIndexes::Offered},
        {"before the first day", QDate(2000, 1, 1), QDate(2019, 12, 31), JournalIndexes::Offered},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IndexesForPeriod(c.from, c.to), c.expected) << c.what;
}

TEST_P(JournalIndexesTest, EmptyJournalOffersTheIndexes)
{
    EXPECT_EQ(IndexesForPeriod(QDate(2020, 1, 1), QDate(2030, 1, 1)), JournalIndexes::Offered);
    EXPECT_EQ(IndexesForAccount(1), JournalIndexes::Offered);
}

TEST_P(JournalIndexesTest, AccountKeepsTheIndexesOnTheDesktopWhenItHoldsMuchOfTheJournal)
{
    // 900 of 1000 rows on account 1, 100 on account 2, none on account 3.
    SeedDays(1000);
    const JournalIndexes big = server() ? JournalIndexes::Offered : JournalIndexes::Kept;
    EXPECT_EQ(IndexesForAccount(1), big);
    EXPECT_EQ(IndexesForAccount(2), big); // a tenth is still much
    EXPECT_EQ(IndexesForAccount(3), JournalIndexes::Offered);
}

TEST_P(JournalIndexesTest, AccountDecisionTurnsJustPastATwentiethOfTheHighestKey)
{
    // The count stops just past the threshold; the answer on either side of
    // it is what a full count gives.
    SeedDays(200);
    std::vector<qint64> ids;
    {
        Statement st(conn(), QStringLiteral("SELECT ID FROM OPERATION ORDER BY ID"));
        st.exec();
        while (st.next())
            ids.push_back(st.toInt("ID"));
    }
    ASSERT_EQ(ids.size(), 200u);
    const qint64 threshold = ids.back() / 20;
    ASSERT_GE(qint64(ids.size()), 2 * threshold + 1);
    {
        // The first `threshold` rows to account 4, the next threshold+1 to
        // account 5.
        Transaction tr(conn());
        Statement st(conn(), QStringLiteral("UPDATE OPERATION SET ACCOUNTID=:A WHERE ID=:ID"));
        for (qint64 i = 0; i < 2 * threshold + 1; ++i)
            st.bindInt("A", i < threshold ? 4 : 5).bindInt("ID", ids[size_t(i)]).exec();
        tr.commit();
    }
    const JournalIndexes past = server() ? JournalIndexes::Offered : JournalIndexes::Kept;
    struct Case {
        qint64 account;
        JournalIndexes expected;
    };
    const Case cases[] = {{4, JournalIndexes::Offered}, {5, past}, {1, past}, {6, JournalIndexes::Offered}};
    for (const Case &c : cases)
        EXPECT_EQ(IndexesForAccount(c.account), c.expected) << "account " << c.account;
}

TEST_P(JournalIndexesTest, KeptColumnsLeaveTheTableToOnePass)
{
    SeedDays(50);
    const QString day = QStringLiteral("OPERATION.OPERDATE"), account = QStringLiteral("OPERATION.ACCOUNTID");
    for (const JournalIndexes indexes : {JournalIndexes::Offered, JournalIndexes::Kept}) {
        // An amount too, so that no index covers the read.
        Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N, SUM(SUMTO) AS S FROM OPERATION WHERE %1>=:F AND %2=:A")
                                 .arg(JournalColumn(day, indexes), JournalColumn(account, indexes)));
        st.bindDate("F", QDate(2020, 1, 20)).bindInt("A", 1);
        const QString plan = PlanOf(st);
        EXPECT_EQ(plan.contains(QLatin1String("INDEX")), indexes == JournalIndexes::Offered) << plan.toStdString();
        st.exec();
        ASSERT_TRUE(st.next());
        // The same rows either way: days 19..49, but for the four of
        // account 2.
        EXPECT_EQ(st.toInt("N"), 27);
    }
}

TOBRIX_BOTH_KINDS(JournalIndexesTest);
