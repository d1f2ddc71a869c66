// The program's own bookings, made by an ordinary user with the rights for
// them: on the server kind every row passes the server's rights triggers
// and shape checks as that user's account, and reads back as booked.
#include "convertbookings.h"
#include "debtbookings.h"
#include "dmunit.h"
#include "login.h"
#include "numbers.h"
#include "operationbookings.h"
#include "operationcommands.h"
#include "programstate.h"
#include "rights.h"
#include "sessionusers.h"
#include "statement.h"
#include "testdb.h"
#include "transferbookings.h"

#include <gtest/gtest.h>

namespace {

// Counts OPERATION rows matching the where text, which is appended unchanged, or returns -1 when
// no row comes back.
qint64 Rows(const QString &where)
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION WHERE ") + where);
    st.exec();
    return st.next() ? st.toInt("N") : -1;
}

// Logs in as a fresh ordinary user holding only the command rights these bookings need, so every
// write runs as that user and not as the administrator.
class ClerkBookings : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // When the base set-up skipped, no user is added.
        if (IsSkipped())
            return;
        clerk = AddLoginUser(QStringLiteral("Петр"), QStringLiteral("petr"), QStringLiteral("pw-1"));
        // MainForm rights cover the journal bookings and MainForm2 the debt commands; each action
        // is granted one by one.
        for (const char *action : {"Income", "Outcome", "Convert", "Transfer", "Edit", "Delete"})
            SetCommandRight(clerk, "MainForm", action);
        for (const char *action : {"Add", "PartialLiquidate", "Liquidate", "Delete"})
            SetCommandRight(clerk, "MainForm2", action);
        // The login must succeed and make the clerk the current user, or the rows below would
        // carry another author.
        ASSERT_TRUE(CheckLogin(QStringLiteral("petr"), QStringLiteral("pw-1")));
        ASSERT_EQ(state().CurrentUserID, clerk);
    }
    void TearDown() override
    {
        // Ends the clerk's session before the base tear-down closes the database.
        EndUserSession();
        BothKinds::TearDown();
    }
    qint64 clerk = 0;
};

} // namespace

// Incomes, conversions and transfers with their commission rows, an edit
// and a delete, each as the program writes them.
TEST_P(ClerkBookings, JournalBookingsPassAsTheUser)
{
    OperationValues income;
    income.date = QDate(2026, 3, 1);
    income.number = QStringLiteral("12");
    income.description = QStringLiteral("income");
    income.sum = 300;
    income.rate = 1;
    income.commission = 1;
    income.commissionSum = 3;
    // Income of 300 with a commission sum of 3. The update then changes the commission to 4 and
    // sets the sign flag.
    const qint64 incomeId = InsertIncomeOutcome(OperIncome, 1, income);
    income.commissionSum = 4;
    income.isSign = true;
    UpdateIncomeOutcome(OperIncome, incomeId, income);

    ExchangeValues conversion;
    conversion.date = QDate(2026, 3, 2);
    conversion.description = QStringLiteral("conversion");
    conversion.sumFrom = 100;
    conversion.rateFrom = 1;
    conversion.sumTo = 1;
    conversion.rateTo = 100;
    conversion.commissionSum = 2;
    conversion.commissionSumTo = 0.5;
    conversion.isSignTo = true;
    const qint64 conversionId = InsertConversion(1, conversion);
    // Updated with unchanged values, so the update path still runs as the user.
    UpdateConversion(conversionId, conversion);

    ExchangeValues transfer = conversion;
    transfer.description = QStringLiteral("transfer");
    transfer.destinationAccountId = 2;
    // A transfer from account 1 to account 2 with the conversion's amounts, incoming leg first.
    // Its outgoing leg is then updated with a new commission.
    const TransferIds legs = InsertTransfer(1, transfer, FirstLeg::Incoming);
    transfer.commissionSum = 3;
    UpdateTransfer(legs.outgoing, transfer);

    // Five commission rows by the clerk: one for the income, two for the conversion and two for
    // the transfer.
    EXPECT_EQ(Rows(QStringLiteral("ISCOMMISSION = 1 AND OUSERID = %1").arg(clerk)), 5);
    EXPECT_EQ(Rows(QStringLiteral("ID = %1 AND OPERID = %2").arg(legs.outgoing).arg(legs.incoming)), 1);
    // The income's one commission row holds the updated 4, so the edit rewrote it instead of
    // adding another.
    EXPECT_EQ(Rows(QStringLiteral("ISCOMMISSION = 1 AND OPERID = %1 AND SUMFROM = 4").arg(incomeId)), 1);
    EXPECT_EQ(Rows(QStringLiteral("ISCOMMISSION = 1 AND OPERNUMBER LIKE '%/%'")), 5) << "each numbered with its key";

    // Deleting the income and the outgoing leg removes their commission rows and the incoming leg
    // too, as the final count shows.
    DeleteOperation(incomeId);
    DeleteOperation(legs.outgoing);
    EXPECT_EQ(Rows(QStringLiteral("1 = 1")), 3) << "the conversion and its two commission rows stay";
}

// A debt, its partial repayment with the remainder moved to another
// account, the remainder deleted again, and a full repayment.
TEST_P(ClerkBookings, RepaymentsPassAsTheUser)
{
    DebtValues debt;
    debt.issueDate = QDate(2026, 3, 1);
    debt.dueDate = QDate(2026, 3, 10);
    debt.description = QStringLiteral("loan");
    debt.sum = 100;
    debt.rate = 1;
    debt.percent = 1;
    debt.fine = 2;
    const qint64 debtId = InsertDebt(DebtOwedToUs, debt);
    // As the repayment window fills it: owed at the pay date, paid, rest.
    const DebtAmounts owed = DebtAmountsAt(debt.issueDate, debt.dueDate, QDate(2026, 3, 20), 100, 1, 1, 2);
    PartialValues partial;
    partial.payDate = QDate(2026, 3, 20);
    partial.newDueDate = QDate(2026, 4, 20);
    partial.description = QStringLiteral("loan");
    partial.rate = 1;
    partial.paySum = 40;
    // The new principal is what was owed at the pay date, rounded to cents, less the 40 paid.
    partial.newSum = RoundTo(owed.toPay, 2) - 40;
    // The remainder goes on account 2, so its principal moves as a transfer whose two legs carry
    // the remainder's key.
    partial.accountId = 2;
    const qint64 rest = PartialRepayDebt(DebtOwedToUs, debtId, partial);
    EXPECT_EQ(Rows(QStringLiteral("REMAINDERID = %1").arg(rest)), 2) << "the move's legs";
    // Deleting the remainder takes the move's legs with it and reopens the repaid debt (state 1),
    // leaving that row alone.
    DeleteDebt(rest);
    EXPECT_EQ(Rows(QStringLiteral("ID = %1 AND DEBTSTATE = 1").arg(debtId)), 1);
    EXPECT_EQ(Rows(QStringLiteral("1 = 1")), 1);

    const DebtAmounts all = DebtAmountsAt(debt.issueDate, debt.dueDate, QDate(2026, 3, 25), 100, 1, 1, 2);
    // Full repayment at the rounded amount owed; the row turns to state 2 and records the clerk as
    // its last editor.
    LiquidateDebt(DebtOwedToUs, debtId, QDate(2026, 3, 25), 1, RoundTo(all.toPay, 2));
    EXPECT_EQ(Rows(QStringLiteral("ID = %1 AND DEBTSTATE = 2 AND EDITOUSERID = %2").arg(debtId).arg(clerk)), 1);
}

// Instantiated by hand over both kinds, with KindName labelling each run.
INSTANTIATE_TEST_SUITE_P(Kinds, ClerkBookings, ::testing::Values(TestKind::Desktop, TestKind::Server), KindName);
