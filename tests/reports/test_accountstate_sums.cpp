// Sums and counts over the journal on both database kinds.
#include "dmunit.h"
#include "fakeui.h"
#include "statement.h"
#include "sumsreference.h"
#include "statefixture.h"
#include "testdb.h"

#include <QDate>
#include <memory>

namespace {

const QDate D0(2024, 3, 1);
// Dates go to the sum functions as dd.MM.yyyy text.
QString T(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

class OperationSums : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // A skipped kind leaves fake empty; TearDown resets it either way.
        if (IsSkipped())
            return;
        fake = std::make_unique<FakeUi>();
    }
    void TearDown() override
    {
        fake.reset();
        BothKinds::TearDown();
    }
    // Filtered sum over everything in the shipped reference rows.
    double Filtered(qint64 cur, bool in, bool planned = true, const QString &types = QStringLiteral("1, 2, 3, 4, 5, 6, 7"),
                    const QString &accounts = QStringLiteral("1, 2, 3, 99"))
    {
        // Reads the whole time span with no dates, with articles 1 and 2, project 1 and contragent
        // 1, so a row must carry these to be counted.
        return GetFilteredTotal(cur, in, true, {}, {}, accounts, QStringLiteral("1, 2"), QStringLiteral("1"),
                                QStringLiteral("1"), planned, types);
    }
    std::unique_ptr<FakeUi> fake;
};

TEST_P(OperationSums, AccountTotalIncludesItsToDateAndOnlyItsAccount)
{
    AddIncome(1, 1, 100, D0);
    AddOutcome(1, 1, 30, D0.addDays(5));
    const qint64 other = AddStateAccount(QStringLiteral("Карта"));
    AddIncome(other, 1, 7, D0);
    struct Case {
        qint64 account;
        bool income;
        QDate to;
        double expected;
    } cases[] = {
        {1, true, D0.addDays(-1), 0},  {1, true, D0, 100},           {1, true, D0.addDays(4), 100},
        {1, false, D0.addDays(4), 0},  {1, false, D0.addDays(5), 30}, {-1, true, D0, 107},
        {other, true, D0, 7},          {other, false, D0.addDays(9), 0},
    };
    // The to date is inclusive. The 100 of D0 counts from D0 on and the 30 of D0 + 5 only from D0
    // + 5, while -1 sums both accounts, 100 + 7.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(GetAccountTotalSum(c.account, 1, c.income, T(c.to)), c.expected)
            << c.account << " " << c.income << " " << T(c.to).toStdString();
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 2, true, T(D0.addDays(9))), 0); // other currency
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(OperationSums, PeriodSumIncludesBothBounds)
{
    AddIncome(1, 1, 10, D0);
    AddIncome(1, 1, 20, D0.addDays(1));
    AddIncome(1, 1, 40, D0.addDays(2));
    AddOutcome(1, 1, 5, D0.addDays(1));
    // Both bounds count: D0 + 1 alone gives 20, D0 to D0 + 2 gives 10 + 20 + 40 = 70, and the
    // outcome side sees only its 5.
    EXPECT_DOUBLE_EQ(GetAccountPeriodSum(1, 1, true, T(D0.addDays(1)), T(D0.addDays(1))), 20);
    EXPECT_DOUBLE_EQ(GetAccountPeriodSum(1, 1, true, T(D0), T(D0.addDays(2))), 70);
    EXPECT_DOUBLE_EQ(GetAccountPeriodSum(1, 1, false, T(D0), T(D0.addDays(2))), 5);
    // All accounts from D0 + 1 to D0 + 2 give 20 + 40 = 60.
    EXPECT_DOUBLE_EQ(GetAccountPeriodSum(-1, 1, true, T(D0.addDays(1)), T(D0.addDays(2))), 60);
    EXPECT_DOUBLE_EQ(GetAccountPeriodSum(1, 1, true, T(D0.addDays(2)), T(D0)), 0); // from after to
}

TEST_P(OperationSums, EveryKindOfRowCountsInAccountSums)
{
    const qint64 card = AddStateAccount(QStringLiteral("Карта"));
    AddTransfer(1, card, 1, 500, D0);
    AddIncome(1, 1, 300, D0, 1, /*plan*/ 1);
    // A conversion: 100 of currency 2 leave, 3000 of currency 1 arrive.
    AddOp({{"OPERTYPE", 3}, {"OPERDATE", D0}, {"ACCOUNTID", 1}, {"CURRFROMID", 2}, {"SUMFROM", 100.0},
           {"RATEFROM", 30.0}, {"CURRTOID", 1}, {"SUMTO", 3000.0}, {"RATETO", 30.0}, {"PLAN", 0}});
    // A commission row and a debt row (debt rows carry no plan value).
    AddOp({{"OPERTYPE", 2}, {"OPERDATE", D0}, {"ACCOUNTID", 1}, {"CURRFROMID", 1}, {"SUMFROM", 10.0},
           {"RATEFROM", 1.0}, {"SUMTO", 0.0}, {"PLAN", 0}, {"ISCOMMISSION", 1}});
    AddOp({{"OPERTYPE", 6}, {"OPERDATE", D0}, {"ACCOUNTID", 1}, {"CURRFROMID", 1}, {"SUMFROM", 40.0},
           {"RATEFROM", 1.0}, {"SUMTO", 0.0}, {"ISDEBT", 1}});
    const QString d = T(D0);
    // Incoming currency 1 on account 1 is the planned 300 plus the conversion's 3000, so plan rows
    // count here.
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 1, true, d), 3300);
    // Outgoing is the transfer's 500, the commission's 10 and the debt's 40.
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 1, false, d), 550);
    // The conversion's leaving 100 lands under currency 2.
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 2, false, d), 100);
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(card, 1, true, d), 500);
    // Over all accounts both legs count, so the transfer nets to zero.
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(-1, 1, true, d) - GetAccountTotalSum(-1, 1, false, d),
                     3300 + 500 - 550);
    // Leaving out planned rows also leaves out the debt row, which has no plan value.
    Statement(conn(), QStringLiteral("UPDATE OPERATION SET ARTICLEID=1, PROJECTID=1, CONTRAGENTID=1")).exec();
    // Every row now passes the article, project and contragent lists, so only the plan setting
    // differs: 550 - 40 = 510.
    EXPECT_DOUBLE_EQ(Filtered(1, false, /*planned*/ true), 550);
    EXPECT_DOUBLE_EQ(Filtered(1, false, /*planned*/ false), 510);
    // Incoming without plan rows is the conversion's 3000 plus the transfer's arriving 500,
    // leaving out the planned 300.
    EXPECT_DOUBLE_EQ(Filtered(1, true, false), 3500);
}

TEST_P(OperationSums, FilteredListsNarrowTheRows)
{
    // Adds two incomes on account 1: 100 with article 1, project 1 and no contragent, and 50 with
    // article 2, project 2 and contragent 1.
    AddIncome(1, 1, 100, D0);
    AddOp({{"OPERTYPE", 1}, {"OPERDATE", D0}, {"ACCOUNTID", 1}, {"ARTICLEID", 2}, {"PROJECTID", 2},
           {"CONTRAGENTID", 1}, {"CURRTOID", 1}, {"SUMTO", 50.0}, {"RATETO", 1.0}, {"PLAN", 0}});
    auto sum = [](const QString &art, const QString &proj, const QString &types) {
        return GetFilteredTotal(1, true, true, {}, {}, QStringLiteral("1"), art, proj, QStringLiteral("1"), true,
                                types);
    };
    // The plain income has no contragent, so the contragent list leaves it out.
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("1, 2"), QStringLiteral("1, 2"), QStringLiteral("1")), 50);
    // Only the 50 has a contragent, and its article 2 is not in the list.
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("1"), QStringLiteral("1, 2"), QStringLiteral("1")), 0);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1")), 50);
    // The list of types leaves out type 1, the kind of both rows.
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2, 3")), 0);
    // An empty list matches no row on both kinds, without an error.
    EXPECT_DOUBLE_EQ(sum(QString(), QStringLiteral("2"), QStringLiteral("1")), 0);
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(OperationSums, FilteredDatesAreInclusiveAndAllTimeReadsNoDates)
{
    // Adds one row per spot: the day before, the first and last days of the range, and the day
    // after.
    AddIncome(1, 1, 1, D0.addDays(-1));
    AddIncome(1, 1, 10, D0);
    AddIncome(1, 1, 100, D0.addDays(3));
    AddIncome(1, 1, 1000, D0.addDays(4));
    auto sumAnyContragent = [](bool all, const QString &from, const QString &to) {
        return GetFilteredTotal(1, true, all, from, to, QStringLiteral("1"), QStringLiteral("1"),
                                QStringLiteral("1"), QStringLiteral("0, 1"), true, QStringLiteral("1"));
    };
    // The rows of AddIncome have no contragent: give them one the list holds.
    Statement(conn(), QStringLiteral("UPDATE OPERATION SET CONTRAGENTID=0")).exec();
    // Both bounds count, giving 10 + 100 = 110, while the rows of D0 - 1 and D0 + 4 stay out.
    EXPECT_DOUBLE_EQ(sumAnyContragent(false, T(D0), T(D0.addDays(3))), 110);
    // With all set, the empty dates are not read and every row counts: 1 + 10 + 100 + 1000.
    EXPECT_DOUBLE_EQ(sumAnyContragent(true, QString(), QString()), 1111);
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(OperationSums, BadInputIsShownAndCountsAsZero)
{
    AddIncome(1, 1, 100, D0);
    // An impossible date is reported and counts as 0.
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 1, true, QStringLiteral("31.02.2024")), 0);
    // An empty from date is reported the same way.
    EXPECT_DOUBLE_EQ(GetAccountPeriodSum(1, 1, true, QStringLiteral(""), T(D0)), 0);
    // A list that is not a list of integers never reaches the statement.
    EXPECT_DOUBLE_EQ(GetFilteredTotal(1, true, true, {}, {}, QStringLiteral("1) OR (1=1"), QStringLiteral("1"),
                                      QStringLiteral("1"), QStringLiteral("1"), true, QStringLiteral("1")),
                     0);
    EXPECT_EQ(GetFilteredOperationCount(QStringLiteral("1;DELETE FROM OPERATION"), true, true, {}, {},
                                        QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                        QStringLiteral("1"), true, QStringLiteral("1")),
              0);
    // Each bad call gives one message: two for the dates and two for the lists.
    EXPECT_EQ(fake->messages.size(), 4);
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 1, true, T(D0)), 100); // nothing was harmed
}

TEST_P(OperationSums, NoRowAndEmptyAmountsGiveZero)
{
    // With no rows at all the sum is 0, converted or not.
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 1, true, T(D0)), 0);
    EXPECT_DOUBLE_EQ(GetAccountTotalSumConverted(1, 2, true, T(D0), 1, 1), 0);
    // A row with no sum or rate columns set also sums to 0 without a message.
    AddOp({{"OPERTYPE", 1}, {"OPERDATE", D0}, {"ACCOUNTID", 1}, {"CURRTOID", 1}, {"PLAN", 0}});
    EXPECT_DOUBLE_EQ(GetAccountTotalSum(1, 1, true, T(D0)), 0);
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(OperationSums, CountsRowsOfTheListedCurrencies)
{
    // Adds three incomes, one of them planned and two in currency 2, and one outcome in currency
    // 1.
    AddIncome(1, 1, 100, D0);
    AddIncome(1, 2, 10, D0, 30);
    AddIncome(1, 2, 10, D0, 30, 1);
    AddOutcome(1, 1, 5, D0);
    Statement(conn(), QStringLiteral("UPDATE OPERATION SET CONTRAGENTID=1")).exec();
    auto count = [](const QString &cur, bool in, bool planned) {
        return GetFilteredOperationCount(cur, in, true, {}, {}, QStringLiteral("1"), QStringLiteral("1, 2"),
                                         QStringLiteral("1"), QStringLiteral("1"), planned,
                                         QStringLiteral("1, 2"));
    };
    // All three incomes count; without planned rows the planned currency 2 row drops out, leaving
    // 2.
    EXPECT_EQ(count(QStringLiteral("1, 2"), true, true), 3);
    EXPECT_EQ(count(QStringLiteral("1, 2"), true, false), 2);
    // Currency 2 alone counts both its rows, the planned one too.
    EXPECT_EQ(count(QStringLiteral("2"), true, true), 2);
    EXPECT_EQ(count(QStringLiteral("1"), false, true), 1);
    // An empty currency list counts no rows.
    EXPECT_EQ(count(QStringLiteral(""), true, true), 0);
}

// Conversion at the operations' rates and at the current rates.
TEST_P(OperationSums, ConvertsAtStoredAndCurrentRates)
{
    // Sets the current rates: currency 2 at 40, c3 at 50 and c4 at 80.
    SetRate(2, 40);
    const qint64 c3 = AddStateCurrency(QStringLiteral("EUR"), 50);
    const qint64 c4 = AddStateCurrency(QStringLiteral("GBP"), 80);
    // One row per source currency on its own account, so every case sees one row.
    AddIncome(1, 1, 100, D0, 40);   // base currency, row carries the rate of currency 2
    AddIncome(2, 2, 10, D0, 40);    // currency 2 at 40
    AddIncome(3, c3, 10, D0, 60);   // currency 3 stored at 60, current 50
    // Every row gets contragent 1, so the filtered call, which lists contragent 1, sees it.
    Statement(conn(), QStringLiteral("UPDATE OPERATION SET CONTRAGENTID=1")).exec();
    struct Case {
        qint64 account, from, to;
        int mode;
        double expected;
    } cases[] = {
        {1, 1, 1, 0, 100},           // the plain sum
        {1, 1, 1, 1, 100},
        {1, 1, 2, 0, 2.5},           // 100 / 40 stored on the row
        {2, 2, 1, 0, 400},           // 10 x 40
        {1, 1, c3, 0, 2},            // 100 / current 50, whatever the row carries
        {3, c3, 2, 0, 15},           // 10 x 60 / current 40
        {3, c3, c4, 0, 7.5},         // 10 x 60 / current 80
        {2, 2, c3, 0, 8},            // 10 x 40 / 50
        {3, c3, 2, 1, 12.5},         // 10 x 50 / 40 at current rates
        {1, 1, 2, 1, 2.5},
        {2, 2, 1, 1, 400},
        {2, 2, 1, 2, 0},             // no such mode
    };
    // Each case is checked twice, through the account total and through the filtered total over
    // that one account from D0 to D0, and both must agree.
    for (const Case &c : cases) {
        const QString acc = QString::number(c.account);
        // When source and target are the same currency, the plain sum comes back in either mode,
        // and an unknown mode gives 0.
        EXPECT_NEAR(GetAccountTotalSumConverted(c.account, c.from, true, T(D0), c.mode, c.to), c.expected, 1e-9)
            << "account " << c.account << " mode " << c.mode << " " << c.from << "->" << c.to;
        EXPECT_NEAR(GetFilteredTotalConverted(c.from, true, false, T(D0), T(D0), acc, QStringLiteral("1"),
                                              QStringLiteral("1"), QStringLiteral("1"), true, c.to, c.mode,
                                              QStringLiteral("1")),
                    c.expected, 1e-9)
            << "filtered " << c.account << " mode " << c.mode << " " << c.from << "->" << c.to;
    }
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(OperationSums, ZeroRatesGiveZeroWithoutHarm)
{
    // c3 has a current rate of 0.
    const qint64 c3 = AddStateCurrency(QStringLiteral("EUR"), 0);
    AddIncome(1, 1, 100, D0, 0); // a base row with no stored rate
    AddIncome(1, 1, 50, D0, 25);
    // At stored rates the row without a rate drops out, silently.
    EXPECT_NEAR(GetAccountTotalSumConverted(1, 1, true, T(D0), 0, 2), 2, 1e-9);
    // Towards c3 the target's current rate, here 0, is needed even at stored rates, and the result
    // is still 0 with no message.
    EXPECT_DOUBLE_EQ(GetAccountTotalSumConverted(1, 1, true, T(D0), 0, c3), 0);
    EXPECT_TRUE(fake->messages.isEmpty());
    // At current rates the failing division is reported once and gives 0.
    EXPECT_DOUBLE_EQ(GetAccountTotalSumConverted(1, 1, true, T(D0), 1, c3), 0);
    EXPECT_EQ(fake->messages.size(), 1);
}

TOBRIX_BOTH_KINDS(OperationSums);

TEST(OperationSumPieces, InClauseIsRebuiltFromNumbers)
{
    // Each item is parsed as a number and the list is rejoined with ", ", so the stray spaces
    // vanish and the column gets the OPERATION. prefix.
    EXPECT_EQ(InClause(QStringLiteral("ARTICLEID"), QStringLiteral("3, 1 ,2")),
              QStringLiteral("(OPERATION.ARTICLEID IN (3, 1, 2))"));
    // A blank list becomes an always-false test that matches no row.
    EXPECT_EQ(InClause(QStringLiteral("ARTICLEID"), QStringLiteral("  ")), QStringLiteral("(1=0)"));
    // An empty item or a non-number throws instead of reaching the statement.
    EXPECT_THROW(InClause(QStringLiteral("ARTICLEID"), QStringLiteral("1,,2")), std::exception);
    EXPECT_THROW(InClause(QStringLiteral("ARTICLEID"), QStringLiteral("1, x")), std::exception);
}

TEST(OperationSumPieces, StoredRateLineNeedsTheTargetRateOnlyAboveTwo)
{
    struct Case {
        qint64 c, r;
        bool needsRate;
    } cases[] = {{2, 2, false}, {3, 1, false}, {1, 2, false}, {3, 2, true}, {1, 3, true}, {2, 3, true}, {4, 3, true}};
    for (const Case &c : cases) {
        // needs starts at the opposite of the expected value, so the check shows that
        // ConvertedSumLine writes it in every case.
        bool needs = !c.needsRate;
        const QString line = ConvertedSumLine(c.c, c.r, false, &needs);
        // In these cases the target rate is needed when the target is 3, or when the target is 2
        // and the source is 3. A target of 1, equal currencies and base to 2 need none.
        EXPECT_EQ(needs, c.needsRate) << c.c << "->" << c.r;
        // The :RATE parameter appears in the line exactly when a rate is needed.
        EXPECT_EQ(line.contains(QStringLiteral(":RATE")), c.needsRate);
        EXPECT_TRUE(line.startsWith(QStringLiteral("SELECT CURRFROMID, SUM(")));
    }
}

} // namespace
