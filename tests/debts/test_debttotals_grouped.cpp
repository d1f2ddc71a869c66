// The debt pages' totals from one grouped statement against their sums
// one currency and side at a time, under the saved filters of both pages.
#include "dbwatch.h"
#include "debtquery.h"
#include "debttestutil.h"

#include "dmunit.h"
#include "statement.h"
#include "sumsreference.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

class DebtTotalsGrouped : public BothKinds {};
TOBRIX_BOTH_KINDS(DebtTotalsGrouped);

} // namespace

TEST_P(DebtTotalsGrouped, EveryFilterGivesTheSumsOfEachCurrency)
{
    // Twelve debts: i = 0, 3, 6 and 9 are ours (type 7), the rest are owed to us; currencies,
    // articles and projects rotate, and the sum grows by 7.5 each time from 100.
    for (int i = 0; i < 12; ++i) {
        TestDebt d;
        d.Type = i % 3 == 0 ? 7 : 6;
        d.OperDate = QDate(2026, 3, 1 + i);
        d.Description = QStringLiteral("долг %1").arg(i);
        d.Article = 1 + i % 2;
        d.Project = 1 + i % 3;
        d.Currency = 1 + i % 2;
        d.Sum = 100 + 7.5 * i;
        const qint64 id = InsertDebt(d);
        // i = 1, 5 and 9 are repaid five days after issue, with their sum plus 10: i = 1 runs from
        // 2 to 7 March, inside the 3–9 interval, while i = 5 is issued on 6 March and repaid on 11
        // March, split between the 3–9 and 10–20 intervals.
        if (i % 4 == 1) {
            // Repaid days later: in an interval the repayment side counts
            // on its own day, which may lie apart from the principal's.
            const bool owed = d.Type == 6;
            // A debt owed to us is repaid on the arriving side, and one of ours on the leaving
            // side.
            Statement st(conn(), owed ? "UPDATE OPERATION SET RETURNDATE=:R, CURRTOID=:C, SUMTO=:S WHERE ID=:ID"
                                      : "UPDATE OPERATION SET RETURNDATE=:R, CURRFROMID=:C, SUMFROM=:S WHERE ID=:ID");
            st.bindDate("R", d.OperDate.addDays(5)).bindInt("C", d.Currency).bindDouble("S", d.Sum + 10).bindInt("ID", id);
            st.exec();
        }
    }
    using F = std::function<void(TDebtFilter &)>;
    const F filters[] = {
        [](TDebtFilter &) {},
        [](TDebtFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "03.03.2026", f.DATETO = "09.03.2026"; },
        [](TDebtFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "10.03.2026", f.DATETO = "20.03.2026"; },
        [](TDebtFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "04.03.2026", f.DATETO = "04.03.2026", f.ISARTICLE = 1, f.ARTICLEID = 2; },
        [](TDebtFilter &f) { f.ISARTICLE = 1, f.ARTICLEID = 2; },
        [](TDebtFilter &f) { f.ISPROJECT = 1, f.PROJECTID = 3; },
    };
    for (const F &filter : filters)
        for (const bool ours : {false, true}) {
            TDebtFilter f;
            filter(f);
            const int row = DebtFilterRow(ours), type = DebtOperType(ours);
            // Stored first, because both ways of summing read the filter from the saved row.
            StoreDebtFilter(row, f);
            // The reference: one call per currency and side.
            const auto want =
                DebtTotals([=](qint64 c, bool arriving) { return DebtTotalSum(row, type, c, arriving); });
            const qint64 before = StatementsExecuted();
            // The grouped way, which must stay within four statements whatever the number of
            // currencies.
            const auto got = DebtTotals(DebtTotalSums(row, type));
            EXPECT_LE(StatementsExecuted() - before, 4) << "filter, the journal's first and last day, both sides and the currencies";
            ASSERT_EQ(got.size(), want.size());
            for (size_t c = 0; c < want.size(); ++c)
                EXPECT_EQ(got[c].Balance, want[c].Balance) << "currency " << want[c].CurrencyID << " ours " << ours;
        }
}
