// The full and the partial repayment dialogs driven through their own
// handlers and keys: the amounts at the pay date, the pay date rule, the pay
// sum rule and the close checks.
#include "test_debtbookings_util.h"

#include "dateedit.h"
#include "fakeui.h"
#include "frmliquidatedebt.h"
#include "frmpartialdebt.h"
#include "programstate.h"
#include "testdb.h"
#include "textutil.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A fixed pay date, so the dates and amounts computed below do not depend on the day the tests
// run.
const QDate kPay(2026, 4, 20);

QString T(const QDate &d)
{
    return DateText(d);
}

// The example debt: 1000 at 36.5 % a year, issued 10 days and due 3 days
// before the pay date, fine 5 a day.
template <class Form>
void FillExample(Form &dlg)
{
    // The same member names exist on both repayment forms, so this one template fills either.
    // Percent, PeriodKind and FinePerDay are set as fields, not typed.
    dlg.edtDate->setText(T(kPay.addDays(-10)));
    dlg.edtDateTo->setText(T(kPay.addDays(-3)));
    dlg.edtSum->setText(QStringLiteral("1000.00"));
    dlg.edtRate->setText(QStringLiteral("1.0000"));
    dlg.Percent = 36.5;
    dlg.PeriodKind = 4;
    dlg.FinePerDay = 5;
}

// Replaces the field's text by typing it, as a user would, instead of setting it directly.
void TypeInto(QLineEdit *e, const QString &text)
{
    e->selectAll();
    QTest::keyClicks(e, text);
}

} // namespace

class RepaymentDialog : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // Selects the message set used by the Russian texts expected in these tests. EnglishTexts
        // switches to set 2.
        DebtTestMessages(1);
    }
    FakeUi fake;
};

TEST_F(RepaymentDialog, FullRepaymentAmountsForThePayDate)
{
    struct Case {
        const char *what;
        QDate pay;
        const char *pct, *fine, *toPay, *shownPay;
    } cases[] = {
        {"the example", kPay, "10.00", "15.00", "1025.00", nullptr},
        {"paid on the issue date", kPay.addDays(-10), "0.00", "0.00", "1000.00", nullptr},
        {"paid on the due date", kPay.addDays(-3), "7.00", "0.00", "1007.00", nullptr},
        {"a day after the due date", kPay.addDays(-2), "8.00", "5.00", "1013.00", nullptr},
        {"picked before the issue date", kPay.addDays(-30), "0.00", "0.00", "1000.00", "10.04.2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TLiquidateDebtForm dlg;
        // Before the form is filled, nothing is computed.
        EXPECT_TRUE(dlg.edtToPay->text().isEmpty());
        FillExample(dlg);
        dlg.show();
        // Setting the pay date text recomputes the amounts at once.
        dlg.edtReturnDate->setText(T(c.pay));
        EXPECT_EQ(dlg.edtPercent->text(), QString::fromLatin1(c.pct));
        EXPECT_EQ(dlg.edtFineSum->text(), QString::fromLatin1(c.fine));
        EXPECT_EQ(dlg.edtToPay->text(), QString::fromLatin1(c.toPay));
        if (c.shownPay) {
            EXPECT_EQ(dlg.edtReturnDate->text(), QString::fromLatin1(c.shownPay));
        }
    }
}

TEST_F(RepaymentDialog, FullRepaymentComputesOnShowAndRefusesRateZero)
{
    TLiquidateDebtForm dlg;
    // A fresh form shows rate 30.0000 and RUB/USD before FillExample changes anything.
    EXPECT_EQ(dlg.edtRate->text(), QStringLiteral("30.0000"));
    EXPECT_EQ(dlg.lblCurrency->text(), QStringLiteral("RUB/USD"));
    FillExample(dlg);
    dlg.edtReturnDate->setText(T(kPay));
    // The percent field is overwritten with 0.00 before show(). Show computes again from Percent
    // and PeriodKind, so 10.00 interest and 1025.00 return.
    dlg.edtPercent->setText(QStringLiteral("0.00"));
    dlg.show(); // the show step computes again with the terms
    EXPECT_EQ(dlg.edtToPay->text(), QStringLiteral("1025.00"));

    dlg.edtRate->clear();
    // After clearing the rate, finishing the edit shows it as 0.0000.
    dlg.edtRateEditingDone();
    EXPECT_EQ(dlg.edtRate->text(), QStringLiteral("0.0000"));
    // OK with rate 0 is refused with one message, and the dialog stays visible.
    EXPECT_EQ(PressButton(&dlg, QStringLiteral("btnOK")), QDialog::Rejected);
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Введите курс !")});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(PressButton(&dlg, QStringLiteral("btnCancel")), QDialog::Rejected);
    // Cancel closes without adding a second message.
    EXPECT_EQ(fake.messages.size(), 1);
}

class PartialDialog : public RepaymentDialog {
protected:
    // Fills the example, sets the new debt's terms (36.50 % and fine 5.00), sets the pay date kPay
    // and a new due date a week later, then shows the form.
    void Open(TPartialDebtForm &dlg)
    {
        FillExample(dlg);
        dlg.edtPercent->setText(QStringLiteral("36.50"));
        dlg.edtFine->setText(QStringLiteral("5.00"));
        dlg.edtReturnDate->setText(T(kPay));
        dlg.edtNewDateTo->setText(T(kPay.addDays(7)));
        dlg.show();
    }
};

TEST_F(PartialDialog, ShowsTheAmountsAndTheNewDebtForThePaySum)
{
    TPartialDebtForm dlg;
    Open(dlg);
    EXPECT_EQ(dlg.edtPercentSum->text(), QStringLiteral("10.00"));
    EXPECT_EQ(dlg.edtFineSum->text(), QStringLiteral("15.00"));
    EXPECT_EQ(dlg.edtToPay->text(), QStringLiteral("1025.00"));
    // The pay sum starts at 0.00, so the new debt equals the whole 1025.00 owed.
    EXPECT_EQ(dlg.edtPaySum->text(), QStringLiteral("0.00"));
    EXPECT_EQ(dlg.edtNewSum->text(), QStringLiteral("1025.00"));
    // Typing 400 updates the new sum to 625.00 immediately. Finishing the edit then reformats the
    // pay sum to 400.00.
    TypeInto(dlg.edtPaySum, QStringLiteral("400"));
    EXPECT_EQ(dlg.edtNewSum->text(), QStringLiteral("625.00"));
    dlg.edtPaySumEditingDone();
    EXPECT_EQ(dlg.edtPaySum->text(), QStringLiteral("400.00"));

    // The new debt's terms change no amount of the current one.
    dlg.edtPercent->setText(QStringLiteral("99"));
    dlg.edtFine->setText(QStringLiteral("50"));
    dlg.cmbPeriod->setCurrentIndex(0);
    // activated is emitted here by hand because setCurrentIndex does not emit it; QComboBox sends
    // it only on user choice.
    emit dlg.cmbPeriod->activated(0);
    EXPECT_EQ(dlg.edtToPay->text(), QStringLiteral("1025.00"));
    EXPECT_EQ(dlg.edtNewSum->text(), QStringLiteral("625.00"));

    // values() returns percent 99, fine 50 and period kind 1, the data behind combo index 0, all
    // taken from the new terms.
    const PartialValues v = dlg.values();
    EXPECT_EQ(v.payDate, kPay);
    EXPECT_EQ(v.newDueDate, kPay.addDays(7));
    EXPECT_DOUBLE_EQ(v.paySum, 400);
    EXPECT_DOUBLE_EQ(v.newSum, 625);
    EXPECT_DOUBLE_EQ(v.percent, 99);
    EXPECT_DOUBLE_EQ(v.fine, 50);
    EXPECT_EQ(v.periodKind, 1);
}

TEST_F(PartialDialog, PaySumRule)
{
    struct Case {
        const char *typed, *paySum, *newSum;
    } cases[] = {{"1025", "0.00", "1025.00"}, {"2000", "0.00", "1025.00"}, {"1024.99", "1024.99", "0.01"},
                 {".", "0.00", "1025.00"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TPartialDebtForm dlg;
        Open(dlg);
        TypeInto(dlg.edtPaySum, QString::fromLatin1(c.typed));
        EXPECT_EQ(dlg.edtPaySum->text(), QString::fromLatin1(c.paySum));
        EXPECT_EQ(dlg.edtNewSum->text(), QString::fromLatin1(c.newSum));
    }
    // Deleting the whole text shows 0.00 at once.
    TPartialDebtForm dlg;
    Open(dlg);
    TypeInto(dlg.edtPaySum, QStringLiteral("12"));
    dlg.edtPaySum->selectAll();
    // Backspace over the selected text empties the field, and it shows 0.00 at once.
    QTest::keyClick(dlg.edtPaySum, Qt::Key_Backspace);
    EXPECT_EQ(dlg.edtPaySum->text(), QStringLiteral("0.00"));
    EXPECT_EQ(dlg.edtNewSum->text(), QStringLiteral("1025.00"));
}

TEST_F(PartialDialog, ChangingEitherDateClearsThePaySumAndRecomputes)
{
    struct Case {
        const char *what;
        bool payDate;
        QDate to;
        const char *toPay;
    } cases[] = {{"pay date on the due date", true, kPay.addDays(-3), "1007.00"},
                 {"pay date before the issue date", true, kPay.addDays(-40), "1000.00"},
                 {"new due date", false, kPay.addDays(30), "1025.00"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TPartialDebtForm dlg;
        Open(dlg);
        TypeInto(dlg.edtPaySum, QStringLiteral("400"));
        (c.payDate ? dlg.edtReturnDate : dlg.edtNewDateTo)->setText(T(c.to));
        EXPECT_EQ(dlg.edtPaySum->text(), QStringLiteral("0.00"));
        EXPECT_EQ(dlg.edtToPay->text(), QString::fromLatin1(c.toPay));
        EXPECT_EQ(dlg.edtNewSum->text(), QString::fromLatin1(c.toPay));
    }
}

TEST_F(PartialDialog, CloseChecks)
{
    struct Case {
        const char *what, *pay, *rate, *percent;
        const char *message;
    } cases[] = {{"pay sum 0", "0", "1.0000", "1", "Введите сумму долга !"},
                 {"rate 0", "400", "0.0000", "1", "Введите курс !"},
                 {"new interest rate left empty", "400", "1.0000", "", "Введите сумму счета !"},
                 {"complete", "400", "1.0000", "1", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fake's messages persist across the loop, so they are cleared for each case.
        fake.messages.clear();
        TPartialDebtForm dlg;
        Open(dlg);
        TypeInto(dlg.edtPaySum, QString::fromLatin1(c.pay));
        dlg.edtRate->setText(QString::fromLatin1(c.rate));
        dlg.edtPercent->setText(QString::fromLatin1(c.percent));
        const int r = PressButton(&dlg, QStringLiteral("btnOK"));
        if (c.message) {
            EXPECT_EQ(r, QDialog::Rejected);
            EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_EQ(r, QDialog::Accepted);
            EXPECT_TRUE(fake.messages.isEmpty());
        }
    }
}

TEST_F(PartialDialog, EnglishTexts)
{
    // Message set 2 and a currency-2 row bring English labels and USD into the form.
    DebtTestMessages(2);
    SeedDebt s;
    s.currency = 2;
    s.issue = kPay.addDays(-10);
    s.due = kPay.addDays(-3);
    const auto row = ReadDebtRow(InsertSeedDebt(s));
    ASSERT_TRUE(row);
    TPartialDebtForm dlg;
    // LoadRow fills the form from the stored row, and the period combo and the per-day label are
    // set by it.
    dlg.LoadRow(*row, 30);
    QStringList periods;
    for (int i = 0; i < dlg.cmbPeriod->count(); ++i)
        periods << dlg.cmbPeriod->itemText(i);
    EXPECT_EQ(periods, (QStringList{"in day", "in week", "in month", "in year"}));
    EXPECT_EQ(dlg.lblSumInDay->text(), QStringLiteral("USD in day"));
    // The title and the other labels are checked after show().
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Partial liquidate debt"));
    EXPECT_EQ(dlg.lblFineSum->text(), QStringLiteral("Fine sum:"));
    EXPECT_EQ(dlg.lblNewDateTo->text(), QStringLiteral("Date of new debt:"));
    EXPECT_EQ(dlg.lblSumToPay1->text(), QStringLiteral("Pay:"));
    EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("ОК"));
}
