// The debt dialog driven through its own handlers and keys: defaults, the
// currency and period change, the date rules, number entry, the close check
// and the English texts.
#include "test_debtbookings_util.h"

#include "dateedit.h"
#include "fakeui.h"
#include "frmdebt.h"
#include "programstate.h"
#include "testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// currentData() of a combo with no current item is an invalid QVariant, so this gives 0.
qint64 Chosen(const QComboBox *c)
{
    return c->currentData().toLongLong();
}

void Choose(QComboBox *c, qint64 id)
{
    const int i = c->findData(QVariant(id));
    // A fatal assertion here returns only from Choose; the calling test keeps running with the old
    // choice.
    ASSERT_GE(i, 0);
    c->setCurrentIndex(i);
    // setCurrentIndex alone never emits activated, so without this line handlers tied to the
    // user's choice would not run (compare FillCurrency below, which keeps the rate).
    emit c->activated(i); // as the user's choice does
}

// Accepts the dialog through its OK button; the result tells whether it closed.
int PressOk(TDebtForm &dlg)
{
    // PressButton's result is the dialog's result code, compared against QDialog::Accepted or
    // QDialog::Rejected.
    dlg.show();
    return PressButton(&dlg, QStringLiteral("btnOK"));
}

} // namespace

class DebtDialog : public DesktopDb {
protected:
    // Each test gets a fresh desktop database and Russian shared messages, so expected texts are
    // Russian unless a test switches with DebtTestMessages(2).
    void SetUp() override
    {
        DesktopDb::SetUp();
        DebtTestMessages(1);
    }
    // Catches message boxes into fake.messages and lets a test answer a named dialog through
    // onDialog.
    FakeUi fake;
};

TEST_F(DebtDialog, NewDialogDefaults)
{
    TDebtForm dlg;
    // Currency 1 is chosen, yet the rate and unit shown are those of currency 2.
    EXPECT_EQ(Chosen(dlg.cmbCurrency), 1);
    EXPECT_EQ(dlg.edtRate->text(), QStringLiteral("30.0000")); // currency 2's rate
    EXPECT_EQ(dlg.lblCurrency->text(), QStringLiteral("RUB/USD"));
    for (QLineEdit *e : {dlg.edtSum, dlg.edtPercent, dlg.edtFineSum})
        EXPECT_EQ(e->text(), QStringLiteral("0.00")) << e->objectName().toStdString();
    // Four periods whose first item has data 1; the other tests choose data 3 and 4.
    EXPECT_EQ(dlg.cmbPeriod->count(), 4);
    EXPECT_EQ(dlg.cmbPeriod->currentText(), QStringLiteral("в день"));
    EXPECT_EQ(Chosen(dlg.cmbPeriod), 1);
    for (QComboBox *c : {dlg.cmbArticles, dlg.cmbProjects, dlg.cmbContragents, dlg.cmbAccounts})
        EXPECT_EQ(Chosen(c), 1) << c->objectName().toStdString();
    EXPECT_TRUE(dlg.edtDate->text().isEmpty());
    EXPECT_TRUE(dlg.edtDateTo->text().isEmpty());
    // Contragent groups are never offered.
    EXPECT_EQ(dlg.cmbContragents->findData(QVariant(qint64(0))), -1);
    // The per-day label and the title are read after show(), as EnglishTexts does.
    dlg.show();
    EXPECT_EQ(dlg.lblSumInDay->text(), QStringLiteral("RUB в день"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Долг"));
}

TEST_F(DebtDialog, CurrencyChoiceShowsTheRateCurrencysRateAndLabel)
{
    // Added before the dialog is built so its currency list includes the new row.
    const qint64 eur = AddTestCurrency(QStringLiteral("EUR"), 35.5, QStringLiteral("RUB/EUR"));
    struct Case {
        qint64 currency;
        const char *rate, *unit, *perDay;
    } cases[] = {{2, "30.0000", "RUB/USD", "USD в день"},
                 {1, "30.0000", "RUB/USD", "RUB в день"},
                 {eur, "35.5000", "RUB/EUR", "EUR в день"}};
    TDebtForm dlg;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.currency);
        // Reset before each choice so a value left by the previous case cannot pass; choosing 1
        // still shows currency 2's rate and unit, while the per-day label follows the chosen
        // currency.
        dlg.edtRate->setText(QStringLiteral("1.0000"));
        Choose(dlg.cmbCurrency, c.currency);
        EXPECT_EQ(dlg.edtRate->text(), QString::fromUtf8(c.rate));
        EXPECT_EQ(dlg.lblCurrency->text(), QString::fromUtf8(c.unit));
        EXPECT_EQ(dlg.lblSumInDay->text(), QString::fromUtf8(c.perDay));
    }
    // A choice made by code (the callers' presets) keeps the rate.
    dlg.edtRate->setText(QStringLiteral("7.0000"));
    // Selects without emitting activated, so the typed 7.0000 survives.
    dlg.FillCurrency(eur);
    EXPECT_EQ(dlg.edtRate->text(), QStringLiteral("7.0000"));
}

TEST_F(DebtDialog, ChangingThePeriodReplacesATypedRate)
{
    TDebtForm dlg;
    dlg.edtRate->setText(QStringLiteral("31.5000"));
    // The typed 31.5000 gives way to 30.0000, the same text the new dialog showed as its rate.
    Choose(dlg.cmbPeriod, 3);
    EXPECT_EQ(dlg.edtRate->text(), QStringLiteral("30.0000"));
}

TEST_F(DebtDialog, DateRules)
{
    struct Case {
        const char *what, *issue, *due, *newIssue, *newDue, *expectedDue;
    } cases[] = {
        {"issue moved past the due date", "01.03.2026", "08.03.2026", "10.03.2026", nullptr, "17.03.2026"},
        {"issue moved before the due date", "01.03.2026", "08.03.2026", "05.03.2026", nullptr, "08.03.2026"},
        {"due date before the issue date", "01.03.2026", "08.03.2026", nullptr, "20.02.2026", "01.03.2026"},
        {"due date equal to the issue date", "01.03.2026", "08.03.2026", nullptr, "01.03.2026", "01.03.2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog per case so one case's dates cannot leak into the next.
        TDebtForm dlg;
        // Issue is set before due, then one of them is changed; e.g. issue 01.03 to 10.03 past due
        // 08.03 moves due to 17.03, keeping the 7-day gap, and due 20.02 is pulled up to issue
        // 01.03.
        dlg.edtDate->setText(QString::fromLatin1(c.issue));
        dlg.edtDateTo->setText(QString::fromLatin1(c.due));
        if (c.newIssue)
            dlg.edtDate->setText(QString::fromLatin1(c.newIssue));
        if (c.newDue)
            dlg.edtDateTo->setText(QString::fromLatin1(c.newDue));
        EXPECT_EQ(dlg.edtDateTo->text(), QString::fromLatin1(c.expectedDue));
    }
    // The dates are picked, not typed.
    TDebtForm dlg;
    // Edit is the inner line edit of the date control; read-only, so code reaches it only through
    // setText.
    EXPECT_TRUE(dlg.edtDate->Edit->isReadOnly());
    EXPECT_TRUE(dlg.edtDateTo->Edit->isReadOnly());
}

TEST_F(DebtDialog, NumberKeysAsATable)
{
    struct Case {
        const char *typed, *expected;
    } cases[] = {{"12.5", "12.5"}, {"1.2.3", "1.23"}, {"1,5", "1.5"}, {"-5", "5"}, {"a7b", "7"}, {"1,2.3", "1.23"}};
    TDebtForm dlg;
    for (QLineEdit *e : {dlg.edtSum, dlg.edtRate, dlg.edtPercent, dlg.edtFineSum}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(e->objectName().toStdString() + " " + c.typed);
            // keyClicks types at the cursor, so the field is emptied first.
            e->clear();
            // Real key events go through the field's key handling; setText would bypass it.
            QTest::keyClicks(e, QString::fromLatin1(c.typed));
            EXPECT_EQ(e->text(), QString::fromLatin1(c.expected));
        }
    }
}

TEST_F(DebtDialog, LeavingTheSumAndRateNormalisesThemButNotPercentAndFine)
{
    TDebtForm dlg;
    struct Case {
        QLineEdit *field;
        // A member-function pointer lets the table call each leave handler directly instead of
        // through a signal.
        void (TDebtForm::*leave)();
        const char *typed, *expected;
    } cases[] = {{dlg.edtSum, &TDebtForm::edtSumEditingDone, ".", "0.00"},
                 {dlg.edtSum, &TDebtForm::edtSumEditingDone, "", "0.00"},
                 {dlg.edtSum, &TDebtForm::edtSumEditingDone, "12.345", "12.35"},
                 {dlg.edtRate, &TDebtForm::edtRateEditingDone, "", "0.0000"},
                 {dlg.edtRate, &TDebtForm::edtRateEditingDone, "3.14159", "3.14159"}, // as stored
                 {dlg.edtRate, &TDebtForm::edtRateEditingDone, "3.1", "3.1000"}};
    for (const Case &c : cases) {
        c.field->setText(QString::fromLatin1(c.typed));
        (dlg.*c.leave)();
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.expected)) << c.typed;
    }
    dlg.edtPercent->setText(QStringLiteral("12.345678"));
    // Percent and fine go through the real signal and still keep the text unchanged, empty
    // included.
    emit dlg.edtPercent->editingFinished();
    EXPECT_EQ(dlg.edtPercent->text(), QStringLiteral("12.345678"));
    dlg.edtFineSum->setText(QString());
    emit dlg.edtFineSum->editingFinished();
    EXPECT_EQ(dlg.edtFineSum->text(), QString());
}

TEST_F(DebtDialog, CloseCheckInOrder)
{
    struct Case {
        const char *what, *description, *sum, *rate, *percent, *fine;
        const char *message; // nullptr: the dialog closes
        const char *focus;
    } cases[] = {
        {"empty description", "", "0.00", "0.0000", "0.00", "0.00", "Следует ввести наименование !!!", "edtDescription"},
        {"blank description passes, sum 0", "   ", "0.00", "1.0000", "0.00", "0.00", "Введите сумму долга !", "edtSum"},
        {"a lone separator as sum", "x", ".", "1.0000", "0.00", "0.00", "Введите сумму долга !", "edtSum"},
        {"rate 0", "x", "10.00", "0.0000", "0.00", "0.00", "Введите курс !", "edtRate"},
        {"interest rate left empty", "x", "10.00", "1.0000", "", "0.00", "Введите сумму счета !", "edtPercent"},
        {"fine a lone separator", "x", "10.00", "1.0000", "1.00", ".", "Введите сумму счета !", "edtFineSum"},
        {"complete", "   ", "10.00", "1.0000", "1.00", "0.50", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so the equality sees this case's message only.
        fake.messages.clear();
        TDebtForm dlg;
        dlg.edtDescription->setText(QString::fromUtf8(c.description));
        dlg.edtSum->setText(QString::fromLatin1(c.sum));
        dlg.edtRate->setText(QString::fromLatin1(c.rate));
        dlg.edtPercent->setText(QString::fromLatin1(c.percent));
        dlg.edtFineSum->setText(QString::fromLatin1(c.fine));
        const int r = PressOk(dlg);
        if (c.message) {
            EXPECT_EQ(r, QDialog::Rejected);
            EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(c.message)});
            // Checked before dereferencing focusWidget; failing stops this test.
            ASSERT_NE(dlg.focusWidget(), nullptr);
            EXPECT_EQ(dlg.focusWidget()->objectName(), QString::fromLatin1(c.focus));
        } else {
            EXPECT_EQ(r, QDialog::Accepted);
            EXPECT_TRUE(fake.messages.isEmpty());
        }
    }
    // Cancel checks nothing.
    fake.messages.clear();
    // Its description is empty, which would fail OK's first check, yet Cancel closes with no
    // message.
    TDebtForm dlg;
    dlg.show();
    EXPECT_EQ(PressButton(&dlg, QStringLiteral("btnCancel")), QDialog::Rejected);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(DebtDialog, ValuesHandedBack)
{
    TDebtForm dlg;
    dlg.edtDate->setText(QStringLiteral("01.03.2026"));
    dlg.edtDateTo->setText(QStringLiteral("08.03.2026"));
    dlg.edtDescription->setText(QStringLiteral(" Заём"));
    dlg.edtSum->setText(QStringLiteral("1000.00"));
    dlg.edtRate->setText(QStringLiteral("30.0000"));
    dlg.edtPercent->setText(QStringLiteral("12.345678"));
    dlg.edtFineSum->setText(QStringLiteral("5"));
    Choose(dlg.cmbPeriod, 4);
    // Passing an id selects that item; values() then reads every combo and field.
    dlg.FillArticles(2);
    dlg.FillProjects(3);
    const DebtValues v = dlg.values();
    EXPECT_EQ(v.issueDate, QDate(2026, 3, 1));
    EXPECT_EQ(v.dueDate, QDate(2026, 3, 8));
    EXPECT_EQ(v.description, QStringLiteral(" Заём")); // not trimmed
    EXPECT_DOUBLE_EQ(v.sum, 1000);
    EXPECT_DOUBLE_EQ(v.percent, 12.345678); // rounded when bound
    EXPECT_DOUBLE_EQ(v.fine, 5);
    EXPECT_EQ(v.periodKind, 4);
    EXPECT_EQ(v.articleId, 2);
    EXPECT_EQ(v.projectId, 3);
    EXPECT_EQ(v.currencyId, 1);
}

TEST_F(DebtDialog, EnglishTexts)
{
    // Switched after SetUp's Russian and before the dialog is built, so the period items come out
    // in English.
    DebtTestMessages(2);
    TDebtForm dlg;
    QStringList periods;
    for (int i = 0; i < dlg.cmbPeriod->count(); ++i)
        periods << dlg.cmbPeriod->itemText(i);
    EXPECT_EQ(periods, (QStringList{"in day", "in week", "in month", "in year"}));
    // Set to Russian before show(), and show() replaces it with the English text; the OK and
    // Cancel buttons keep their Russian texts.
    dlg.lblAccount->setText(QStringLiteral("Принять на счет:"));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Debt"));
    EXPECT_EQ(dlg.lblSumInDay->text(), QStringLiteral("RUB in day"));
    EXPECT_EQ(dlg.lblAccount->text(), QStringLiteral("Account:"));
    EXPECT_EQ(dlg.lblDateTo->text(), QStringLiteral("End date:"));
    EXPECT_EQ(dlg.lblContragent->text(), QStringLiteral("Contractor:"));
    EXPECT_EQ(dlg.btnRef4->toolTip(), QStringLiteral("Select account"));
    EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("ОК"));
    EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(dlg.lblP->text(), QStringLiteral("%"));
}

#include "frmreflist.h"
#include "statement.h"
#include "dmunit.h"

TEST_F(DebtDialog, PickersRefillTheirListsEitherWay)
{
    const qint64 eur = AddTestCurrency(QStringLiteral("EUR"), 35.5, QStringLiteral("RUB/EUR"));
    TDebtForm dlg;
    dlg.show();
    // Answers the currency list by object name: checks select mode, returns eur as the selection
    // and accepts; unlike FillCurrency, this path refills rate, unit and per-day label.
    fake.onDialog(QStringLiteral("CurrencyListForm"), [eur](QDialog *d) {
        EXPECT_TRUE(static_cast<TRefListForm *>(d)->SelectMode);
        static_cast<TRefListForm *>(d)->SelectedID = eur;
        return int(QDialog::Accepted);
    });
    dlg.btnRef->click();
    EXPECT_EQ(Chosen(dlg.cmbCurrency), eur);
    EXPECT_EQ(dlg.edtRate->text(), QStringLiteral("35.5000"));
    EXPECT_EQ(dlg.lblCurrency->text(), QStringLiteral("RUB/EUR"));
    EXPECT_EQ(dlg.lblSumInDay->text(), QStringLiteral("EUR в день"));

    // Cancelled after adding an article: the choice stays, the new row shows.
    dlg.FillArticles(2);
    // Inserts an article and then rejects: the dialog still reloads its list but keeps article 2
    // chosen.
    fake.onDialog(QStringLiteral("ArticleListForm"), [](QDialog *) {
        DebtTestExec(QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('Аренда', 1, 1)"));
        return int(QDialog::Rejected);
    });
    // Counted before the click so one more row proves the list was reloaded.
    const int before = dlg.cmbArticles->count();
    dlg.btnRef1->click();
    EXPECT_EQ(Chosen(dlg.cmbArticles), 2);
    EXPECT_EQ(dlg.cmbArticles->count(), before + 1);
    EXPECT_GE(dlg.cmbArticles->findText(QStringLiteral("Аренда")), 0);
    // The rate was not touched by a picker of another list.
    EXPECT_EQ(dlg.edtRate->text(), QStringLiteral("35.5000"));
}
