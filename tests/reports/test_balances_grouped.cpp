// Balances read in one grouped pass against the per-figure sums they
// replace: the dynamics chart day by day, the accounts on a date and one
// account over a period, on a varied journal of both kinds.
#include "dbwatch.h"
#include "accountdynamics.h"
#include "accountstate.h"
#include "dmunit.h"
#include "fakeui.h"
#include "numbers.h"
#include "sumsreference.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"
#include "variedjournal.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Each TEST_P of this fixture runs once per database kind through BothKinds. The FakeUi is made
// after the base setup and dropped before the base teardown, so it lives for one test only.
class BalancesGrouped : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // A skipped kind gets no FakeUi, so fake stays null there. The reset in TearDown works on
        // a null pointer as well.
        if (!IsSkipped())
            fake = std::make_unique<FakeUi>();
    }
    void TearDown() override
    {
        fake.reset();
        BothKinds::TearDown();
    }
    std::unique_ptr<FakeUi> fake;
};
TOBRIX_BOTH_KINDS(BalancesGrouped);

// The chart's balance of one day, a sum from the beginning of time for
// every currency and side.
double ReferenceDynamicsBalance(qint64 account, qint64 target, int rateMode, const QDate &day,
                                const std::vector<qint64> &currencies)
{
    double arrivals = 0, departures = 0;
    // Each currency's total up to the day is converted into target at rateMode, so both sides end
    // as one figure in the target currency.
    for (qint64 c : currencies) {
        arrivals += GetAccountTotalSumConverted(account, c, true, DateText(day), rateMode, target);
        departures += GetAccountTotalSumConverted(account, c, false, DateText(day), rateMode, target);
    }
    // Rounded to cents like the chart's own bars, so the two can be compared. For example,
    // arrivals 100.004 and departures 0 give 100.00.
    const double b = RoundTo(arrivals - departures, 2);
    // A rounded -0.0 compares equal to 0 and comes back as +0. Its sign therefore cannot turn the
    // expected colour red.
    return b == 0 ? 0 : b;
}

// The reference sums over every currency in the table. Their order only changes the order of the
// floating-point additions.
std::vector<qint64> CurrenciesByName()
{
    std::vector<qint64> ids;
    Statement st(conn(), QStringLiteral("SELECT ID FROM OCURRENCY ORDER BY DESCRIPTION"));
    st.exec();
    while (st.next())
        ids.push_back(st.toInt(QStringLiteral("ID")));
    return ids;
}

} // namespace

TEST_P(BalancesGrouped, DynamicsMatchSumsFromTheBeginningOfTime)
{
    const VariedIds ids = VariedJournal();
    const std::vector<qint64> currencies = CurrenciesByName();
    // From before the first row, over quiet days, to after the last one.
    const QDate from = ids.First.addDays(-2), to = ids.Last.addDays(2);
    // Account -1 stands for all accounts together, next to two single accounts.
    for (qint64 account : {qint64(-1), ids.Accounts[0], ids.Accounts[1]})
        for (qint64 target : ids.Currencies)
            for (int mode : {0, 1}) {
                // The progress callback must report 1, 2, 3… with no gap or repeat, and its last
                // value must equal the number of bars.
                int calls = 0;
                const auto points = ComputeDynamics(account, target, mode, from, to, [&calls](int i) {
                    EXPECT_EQ(i, calls + 1);
                    calls = i;
                });
                ASSERT_EQ(int(points.size()), DynamicsBarCount(from, to));
                EXPECT_EQ(calls, int(points.size()));
                // Only every fifth day is compared with the per-figure reference. The day of each
                // point is still checked against from plus its index.
                for (size_t i = 0; i < points.size(); i += 5) {
                    const double want = ReferenceDynamicsBalance(account, target, mode, points[i].Day, currencies);
                    EXPECT_EQ(points[i].Day, from.addDays(qint64(i)));
                    // Converted sums are doubles added in another order: a
                    // balance whose exact value is a half cent may round
                    // either way.
                    EXPECT_NEAR(points[i].Balance, want, 0.0100001)
                        << "account " << account << " target " << target << " mode " << mode << " day " << i;
                    // The colour follows the reference after rounding and sign clearing: below
                    // zero is red, zero or above is green.
                    EXPECT_EQ(points[i].Color, want < 0 ? DynamicsRed : DynamicsGreen);
                }
            }
    // A chart from a day after the last row starts with the whole journal.
    const auto late = ComputeDynamics(-1, 1, 1, ids.Last.addDays(30), ids.Last.addDays(31));
    EXPECT_NEAR(late[0].Balance, ReferenceDynamicsBalance(-1, 1, 1, ids.Last.addDays(30), currencies), 0.0100001);
}

TEST_P(BalancesGrouped, AccountsOnADateMatchTheirOwnSums)
{
    const VariedIds ids = VariedJournal();
    // The days are: before any row (all balances zero), the first row's day, a day inside the
    // journal, and the last row's day.
    for (const QDate &day : {ids.First.addDays(-1), ids.First, ids.First.addDays(30), ids.Last}) {
        const TAccountsState s = ReadAccountsState(DateText(day));
        for (const TAccountsStateRow &row : s.Rows)
            for (size_t c = 0; c < s.Currencies.size(); ++c)
                EXPECT_NEAR(row.Balances[c], AccountBalance(row.AccountID, s.Currencies[c].ID, DateText(day)), 1e-6)
                    << row.Name.toStdString() << " currency " << s.Currencies[c].ID;
        // The totals row must equal the all-accounts balance (-1) in each currency.
        for (size_t c = 0; c < s.Currencies.size(); ++c)
            EXPECT_NEAR(s.Totals[c], AccountBalance(-1, s.Currencies[c].ID, DateText(day)), 1e-6);
    }
}

TEST_P(BalancesGrouped, OneAccountOverAPeriodMatchesItsOwnSums)
{
    const VariedIds ids = VariedJournal();
    // The third period has from after to. Each expected figure uses the dates exactly as given, so
    // the read must not swap them.
    struct Period {
        QDate from, to;
    } periods[] = {{ids.First.addDays(14), ids.First.addDays(40)},
                   {ids.First, ids.Last},
                   {ids.Last.addDays(-3), ids.First.addDays(20)}}; // given backwards
    for (qint64 account : {qint64(-1), ids.Accounts[0], ids.Accounts[2]})
        for (const Period &p : periods) {
            const auto rows = ReadAccountState(account, p.from, p.to);
            const std::vector<TStateCurrency> currencies = ReadStateCurrencies();
            // There is one row per currency, in the order ReadStateCurrencies returns them.
            ASSERT_EQ(rows.size(), currencies.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const qint64 c = currencies[i].ID;
                EXPECT_EQ(rows[i].Currency, currencies[i].DESCRIPTION);
                // Start is the balance at the end of the day before from.
                EXPECT_NEAR(rows[i].Start, AccountBalance(account, c, DateText(p.from.addDays(-1))), 1e-6);
                // Movement is arrivals minus departures within from..to, taken separately from
                // Start and End.
                EXPECT_NEAR(rows[i].Movement,
                                 GetAccountPeriodSum(account, c, true, DateText(p.from), DateText(p.to)) -
                                     GetAccountPeriodSum(account, c, false, DateText(p.from), DateText(p.to)),
                            1e-6);
                EXPECT_NEAR(rows[i].End, AccountBalance(account, c, DateText(p.to)), 1e-6);
            }
        }
}

TEST_P(BalancesGrouped, StatementsDoNotGrowWithDaysAccountsOrRows)
{
    const VariedIds ids = VariedJournal();
    // Counts the statements work runs, as the change in StatementsExecuted across the call.
    auto count = [](const std::function<void()> &work) {
        const qint64 before = StatementsExecuted();
        work();
        return StatementsExecuted() - before;
    };
    const qint64 week = count([&] { ComputeDynamics(1, 3, 0, ids.First, ids.First.addDays(6)); });
    const qint64 state = count([&] { ReadAccountsState(DateText(ids.Last)); });
    // A second varied journal adds rows, accounts and currencies. The ids of the first one are
    // kept for the dates.
    VariedJournal(); // more rows, accounts and currencies
    // A chart more than a year longer, over more data, must run exactly as many statements as the
    // one-week chart. Likewise the account list must run as many as before the growth.
    EXPECT_EQ(count([&] { ComputeDynamics(1, 3, 0, ids.First, ids.Last.addDays(365)); }), week);
    EXPECT_EQ(count([&] { ReadAccountsState(DateText(ids.Last)); }), state);
}
