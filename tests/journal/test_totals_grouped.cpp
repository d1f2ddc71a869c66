// The totals window from one grouped statement against its sums one
// currency and side at a time, under every switch of the saved filter.
#include "dbwatch.h"
#include "dmunit.h"
#include "fakeui.h"
#include "journalfixture.h"
#include "journalquery.h"
#include "statement.h"
#include "sumsreference.h"
#include "testdb.h"
#include "userparam.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

class TotalsGrouped : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped())
            return;
        j = MakeSampleJournal();
    }
    FakeUi fake;
    SampleJournal j;
};
TOBRIX_BOTH_KINDS(TotalsGrouped);

} // namespace

TEST_P(TotalsGrouped, EveryFilterGivesTheSumsOfEachCurrency)
{
    using F = std::function<void(TJournalFilter &)>;
    const F filters[] = {
        [](TJournalFilter &) {},
        [](TJournalFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "12.01.2024", f.DATETO = "31.01.2024"; },
        [](TJournalFilter &f) { f.ISARTICLE = 1, f.ARTICLEID = 2; },
        [](TJournalFilter &f) { f.ISPROJECT = 1, f.PROJECTID = 1; },
        [](TJournalFilter &f) { f.ISCONTRAGENT = 1, f.CONTRAGENTID = 1; },
        [](TJournalFilter &f) { f.ISCURRENCY = 1, f.CURRENCYID = 2; },
        [](TJournalFilter &f) { f.ISOPERTYPE = 1, f.OPERTYPE = 3; },
        [](TJournalFilter &f) { f.ISOPERKIND = 1, f.OPERKIND = 1; },
    };
    bool stored = false;
    for (size_t i = 0; i < std::size(filters); ++i)
        for (qint64 account : {qint64(1), qint64(-1), j.account2}) {
            TJournalFilter f;
            filters[i](f);
            bool exists = false;
            ReadJournalFilter(1, account, &exists);
            StoreJournalFilter(1, account, f, exists);
            stored = true;
            const auto want = JournalTotals(1, account, [account](qint64 c, bool income) {
                return JournalTotalSum(1, account, c, income);
            });
            const auto got = JournalTotals(1, account, JournalTotalSums(1, account));
            ASSERT_EQ(got.size(), want.size()) << "filter " << i << " account " << account;
            for (size_t c = 0; c < want.size(); ++c) {
                EXPECT_EQ(got[c].CurrencyID, want[c].CurrencyID);
                EXPECT_EQ(got[c].Balance, want[c].Balance) << "filter " << i << " account " << account;
            }
        }
    EXPECT_TRUE(stored);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(TotalsGrouped, SameStatementsWhateverTheCurrencies)
{
    auto count = [] {
        const qint64 before = StatementsExecuted();
        JournalTotalSums(1, 1)(1, true);
        return StatementsExecuted() - before;
    };
    const qint64 few = count();
    for (int i = 0; i < 5; ++i) {
        Statement st(conn(), "INSERT INTO OCURRENCY (DESCRIPTION, RATE, OUSERID, EDITOUSERID) "
                                      "VALUES (:D, 1, 1, 1)");
        st.bindText("D", QStringLiteral("C%1").arg(i)).exec();
    }
    EXPECT_EQ(count(), few);
}
