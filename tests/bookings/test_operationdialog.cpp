// The operation dialog's own rules, driven through its handlers and keys.
#include "frmoperation.h"
#include "converttestutil.h"
#include "journaltestutil.h"

#include "fakeui.h"
#include "programstate.h"
#include "statement.h"
#include "dmunit.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class OperationDialog : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // When the base setup skipped or failed there is no database to write to, so the currency,
        // project and update steps are not run.
        if (IsSkipped() || HasFailure())
            return;
        SetSharedMessages(false);
        // The id is kept because tests choose the currency by id;
        // ListsOfferContragentsOnlyAndCurrenciesInKeyOrder shows it lands third, at index 2, after
        // ids 1 and 2.
        euro = AddCurrency("EUR", 32.5, "RUB/EUR");
        bank = AddProject("Банк", 1.5);
        // Project 1 has a default commission too, which a new dialog must
        // not apply on its own.
        Statement st(conn(), "UPDATE PROJECT SET COMMISSION = 2.5 WHERE ID = 1");
        // Statement is executed at once, so every dialog built later sees 2.5 on project 1;
        // NewDialogDefaults then proves the percent stays 0.00 although project 1 is chosen.
        st.exec();
    }
    // Each call builds a fresh dialog after SetUp, so its lists already hold the fixture's rows
    // when it is constructed.
    std::unique_ptr<TOperationForm> dialog()
    {
        auto d = std::make_unique<TOperationForm>();
        return d;
    }
    // Lives as long as the test, so messages from every dialog in a test collect in one list;
    // tests clear it before the step they check.
    FakeUi fake;
    qint64 euro = 0, bank = 0;
};

TEST_F(OperationDialog, NewDialogDefaults)
{
    auto d = dialog();
    // Each row pairs a label with the value got and the value wanted, so a failed EXPECT names the
    // field.
    struct Row {
        const char *what;
        QString got, want;
    } rows[] = {
        {"article", QString::number(TOperationForm::ChosenId(d->cmbArticles)), "1"},
        {"project", QString::number(TOperationForm::ChosenId(d->cmbProjects)), "1"},
        {"contragent", QString::number(TOperationForm::ChosenId(d->cmbContragents)), "1"},
        {"currency", QString::number(TOperationForm::ChosenId(d->cmbCurrency)), "1"},
        {"currency name", d->cmbCurrency->currentText(), "RUB"},
        {"unit label", d->lblCurrency->text(), "RUB/USD"},
        {"rate", d->edtRate->text(), "30.0000"},
        {"sum", d->edtSum->text(), "0.00"},
        {"percent", d->edtCommission->text(), "0.00"},
        {"commission sum", d->edtCommissionSum->text(), "0.00"},
        {"date", d->edtDate->text(), QDate::currentDate().toString("dd.MM.yyyy")},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
    // The object name matters because dialogs are matched by name, as fake.onDialog does with
    // "ArticleListForm".
    EXPECT_EQ(d->objectName(), "OperationForm");
    // No commission sum counts as typed.
    EXPECT_TRUE(PercentChangeRecomputes(d->edtSum, d->edtCommission, d->edtCommissionSum));
}

TEST_F(OperationDialog, ListsOfferContragentsOnlyAndCurrenciesInKeyOrder)
{
    auto d = dialog();
    // Id 0 is the root group; findData returning -1 shows only real contragents are listed.
    EXPECT_EQ(d->cmbContragents->findData(QVariant(qint64(0))), -1); // the root group
    ASSERT_EQ(d->cmbCurrency->count(), 3);
    EXPECT_EQ(d->cmbCurrency->itemData(2).toLongLong(), euro);
}

TEST_F(OperationDialog, CurrencyChoiceSetsRateAndLabel)
{
    auto d = dialog();
    struct Case {
        qint64 currency;
        const char *rate, *unit, *name;
    } cases[] = {
        {3, "32.5000", "RUB/EUR", "EUR"},
        {1, "30.0000", "RUB/USD", "RUB"},
        {2, "30.0000", "RUB/USD", "USD"},
    };
    for (const Case &c : cases) {
        // Typing 77 before each choice proves the choice overwrites a typed rate; the order 3, 1,
        // 2 also checks switching back from EUR.
        Type(d->edtRate, "77"); // a typed rate is replaced
        Choose(d->cmbCurrency, c.currency);
        EXPECT_EQ(d->edtRate->text(), c.rate) << c.currency;
        EXPECT_EQ(d->lblCurrency->text(), c.unit) << c.currency;
        EXPECT_EQ(d->lblCurrencyCommissionSum->text(), c.name) << c.currency;
    }
}

TEST_F(OperationDialog, ProjectChoiceProposesItsCommission)
{
    auto d = dialog();
    Type(d->edtSum, "200");
    // The editing-done handler is called directly because Type does not move focus out of the
    // field.
    d->edtSumEditingDone();
    Choose(d->cmbProjects, bank);
    EXPECT_EQ(d->edtCommission->text(), "1.50");
    // 1.5 % of 200 gives 3.00, with two decimals.
    EXPECT_EQ(d->edtCommissionSum->text(), "3.00");
    // Changing the sum recomputes the commission sum from the percent.
    Type(d->edtSum, "400");
    // Typing alone recomputes: 1.5 % of 400 gives 6.00 without leaving the sum field.
    EXPECT_EQ(d->edtCommissionSum->text(), "6.00");
}

TEST_F(OperationDialog, TypedCommissionSumGivesThePercent)
{
    {
        // Typed and not yet left, the commission sum is kept from a percent change.
        auto d = dialog();
        Type(d->edtSum, "200");
        Type(d->edtCommissionSum, "10");
        // While the typed commission sum has not been left it is marked as kept, so a percent
        // change must not overwrite it.
        EXPECT_FALSE(PercentChangeRecomputes(d->edtSum, d->edtCommission, d->edtCommissionSum));
    }
    auto d = dialog();
    Type(d->edtSum, "200");
    Type(d->edtCommissionSum, "10");
    d->edtCommissionSumEditingDone();
    // Leaving the field derives the percent: 10 / 200 × 100 gives 5.00.
    EXPECT_EQ(d->edtCommission->text(), "5.00");
    EXPECT_EQ(d->edtCommissionSum->text(), "10.00");
    Type(d->edtSum, "300");
    // With the percent fixed at 5.00, a sum of 300 gives 15.00.
    EXPECT_EQ(d->edtCommissionSum->text(), "15.00");
    // Leaving it ended the keeping (a typed sum keeps nothing).
    EXPECT_TRUE(PercentChangeRecomputes(d->edtSum, d->edtCommission, d->edtCommissionSum));
}

TEST_F(OperationDialog, TypedCommissionSumWithSumZeroLeavesThePercent)
{
    auto d = dialog();
    Type(d->edtCommissionSum, "10");
    d->edtCommissionSumEditingDone();
    // With sum 0 no percent can be derived, so it stays 0.00 rather than dividing by zero.
    EXPECT_EQ(d->edtCommission->text(), "0.00");
    EXPECT_EQ(d->edtCommissionSum->text(), "10.00");
    // The typed sum is still kept: the next change of the percent leaves it
    // and only clears the mark.
    Choose(d->cmbProjects, bank);
    EXPECT_EQ(d->edtCommission->text(), "1.50");
    // The project proposes 1.5 % but the kept 10.00 survives this one change; only the mark is
    // cleared.
    EXPECT_EQ(d->edtCommissionSum->text(), "10.00");
    EXPECT_TRUE(PercentChangeRecomputes(d->edtSum, d->edtCommission, d->edtCommissionSum));
}

// Typing a commission sum that gives the percent already shown changes no
// text; the mark must still be cleared, or the next percent change would be
// swallowed and leave a stale commission sum.
TEST_F(OperationDialog, TypedSumGivingTheSamePercentDoesNotSwallowTheNextChange)
{
    auto d = dialog();
    Type(d->edtSum, "200");
    Type(d->edtCommissionSum, "10");
    d->edtCommissionSumEditingDone();
    // The second 10 again gives 5.00, so no text changes; this is the case where the mark could
    // stay set.
    Type(d->edtCommissionSum, "10");
    d->edtCommissionSumEditingDone();
    ASSERT_EQ(d->edtCommission->text(), "5.00");
    Choose(d->cmbProjects, bank);
    // 1.5 % of 200 is 3.00, which shows the mark was cleared and the project's percent applied.
    EXPECT_EQ(d->edtCommissionSum->text(), "3.00");
}

TEST_F(OperationDialog, NumericEntryRules)
{
    auto d = dialog();
    struct Case {
        QLineEdit *field;
        const char *keys;
        const char *typed;
        const char *left; // after the field is left
    } cases[] = {
        {d->edtSum, "1,5", "1.5", "1.50"},
        {d->edtSum, "1.5.2", "1.52", "1.52"},
        {d->edtSum, "1,2,", "1.2", "1.20"},
        {d->edtSum, "12a-b3", "123", "123.00"},
        {d->edtSum, "-7", "7", "7.00"},
        {d->edtSum, ".", ".", "0.00"},
        {d->edtRate, ",", ".", "0.0000"},
        {d->edtRate, "31.25", "31.25", "31.2500"},
        {d->edtCommission, "e5", "5", "5.00"},
    };
    for (const Case &c : cases) {
        Type(c.field, c.keys);
        EXPECT_EQ(c.field->text(), c.typed) << c.keys;
        // Each field has its own editing-done handler, so the case's field pointer picks which one
        // to call.
        if (c.field == d->edtSum)
            d->edtSumEditingDone();
        else if (c.field == d->edtRate)
            d->edtRateEditingDone();
        else
            d->edtCommissionEditingDone();
        EXPECT_EQ(c.field->text(), c.left) << c.keys;
    }
    // An empty field also becomes 0 when left.
    d->edtCommissionSum->clear();
    d->edtCommissionSumEditingDone();
    EXPECT_EQ(d->edtCommissionSum->text(), "0.00");
    // The date comes from the calendar only.
    const QDate date = d->edtDate->date();
    // Typed digits and the Up arrow leave the date unchanged.
    QTest::keyClicks(d->edtDate, "1");
    QTest::keyClick(d->edtDate, Qt::Key_Up);
    EXPECT_EQ(d->edtDate->date(), date);
    // A paste that is no figure puts nothing in.
    QApplication::clipboard()->setText("abc");
    d->edtSum->clear();
    QTest::keySequence(d->edtSum, QKeySequence::Paste);
    EXPECT_EQ(d->edtSum->text(), "");
}

TEST_F(OperationDialog, ValidationOrder)
{
    struct Case {
        const char *description, *sum, *rate, *commission;
        QString message;
        const char *focus; // empty: accepted
    } cases[] = {
        {"", "0", "0", "0", state().msgInputDescription, "edtDescription"},
        {"   ", "0", "0", "0", state().msgInputSum, "edtSum"},
        {"x", ".", "30", "0", state().msgInputSum, "edtSum"},
        {"x", "", "30", "0", state().msgInputSum, "edtSum"},
        {"x", "5", "0", "0", state().msgInputRate, "edtRate"},
        {"x", "5", ".", "0", state().msgInputRate, "edtRate"},
        {"x", "5", "30", "1..2", state().msgInputSum, "edtCommission"},
        {"x", "5", "30", "", {}, ""},
        {"x", "5", "30", "0", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.description << "|" << c.sum << "|" << c.rate << "|" << c.commission);
        // A new dialog for each case keeps focus and text from carrying over. Showing it lets
        // isVisible and focusWidget report real state.
        auto d = dialog();
        d->show();
        d->edtDescription->setText(c.description);
        d->edtSum->setText(c.sum);
        d->edtRate->setText(c.rate);
        d->edtCommission->setText(c.commission);
        // Cleared so only messages from this press of OK are compared.
        fake.messages.clear();
        const int r = PressButton(d.get(), "btnOK");
        if (QString(c.focus).isEmpty()) {
            EXPECT_EQ(r, QDialog::Accepted);
            EXPECT_TRUE(fake.messages.isEmpty());
        } else {
            EXPECT_NE(r, QDialog::Accepted);
            EXPECT_TRUE(d->isVisible());
            // Exactly one message is expected per refused case, not a list of every fault.
            EXPECT_EQ(fake.messages, QStringList{c.message});
            ASSERT_NE(d->focusWidget(), nullptr);
            EXPECT_EQ(d->focusWidget()->objectName(), c.focus);
        }
    }
}

TEST_F(OperationDialog, CancelClosesWithoutChecks)
{
    auto d = dialog();
    d->show();
    EXPECT_EQ(PressButton(d.get(), "btnCancel"), QDialog::Rejected);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(OperationDialog, FillingChoosesIdOneForNoIdAndNothingForAnUnknownId)
{
    auto d = dialog();
    Statement st(conn(), "INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('Аванс', 1, 1)");
    // The inserted row is a new article id; ids 1 and 2 already exist, as the cases {2, 2} rely
    // on.
    const qint64 added = st.execInsert("ARTICLE");
    struct Case {
        qint64 id;
        int chosen; // -1: no item
    } cases[] = {{0, 1}, {-5, 1}, {2, 2}, {added, int(added)}, {99, -1}};
    for (const Case &c : cases) {
        d->FillArticles(c.id);
        if (c.chosen < 0) {
            EXPECT_EQ(d->cmbArticles->currentIndex(), -1) << c.id;
            // An edit of such a row keeps its reference instead of storing 0.
            EXPECT_EQ(TOperationForm::ChosenId(d->cmbArticles), c.id);
        } else {
            EXPECT_EQ(d->cmbArticles->currentData().toLongLong(), c.chosen) << c.id;
        }
    }
}

TEST_F(OperationDialog, CancelledPickerKeepsTheChoiceButShowsNewRows)
{
    auto d = dialog();
    Choose(d->cmbArticles, 2);
    Statement st(conn(), "INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('Аванс', 1, 1)");
    st.execInsert("ARTICLE");
    // The picker is rejected and its result returned, which is the answer the dialog then sees.
    const auto cancel = [](QDialog *picker) {
        picker->reject();
        return picker->result();
    };
    fake.onDialog("ArticleListForm", cancel);
    fake.onDialog("CurrencyListForm", cancel);
    d->btnRef1->click(); // the picker reports Cancel
    // The list is reloaded even on Cancel, so the article inserted above shows as a third item
    // while the chosen id stays 2.
    EXPECT_EQ(d->cmbArticles->count(), 3);
    EXPECT_EQ(TOperationForm::ChosenId(d->cmbArticles), 2);

    Type(d->edtRate, "12");
    d->btnRef->click();
    // A cancelled currency picker does not re-apply a currency, so the typed 12 stays.
    EXPECT_EQ(d->edtRate->text(), "12"); // no currency step on Cancel
    EXPECT_EQ(d->cmbCurrency->count(), 3);
}

TEST_F(OperationDialog, EnglishTexts)
{
    SetSharedMessages(true);
    auto d = dialog();
    d->setWindowTitle("Income");
    d->show();
    // OK and Cancel are expected to keep the same texts in English as well.
    const std::pair<QWidget *, const char *> texts[] = {
        {d->lblDate, "Date:"},           {d->CheckBoxPlan, "plan operation"}, {d->lblDescription, "Description:"},
        {d->lbSum, "Sum:"},              {d->lblCommission, "Commission:"},   {d->lblCommissionSum, "Commission sum:"},
        {d->lbRate, "Rate:"},            {d->lblArticle, "Item:"},            {d->lblProject, "Project:"},
        {d->lblContragent, "Contractor:"}, {d->lblOperNumber, "№:"},         {d->btnOK, "ОК"},
        {d->btnCancel, "Отмена"},
    };
    for (const auto &[w, t] : texts) {
        // Every widget in the table is either a label or a button, so one of the two casts
        // applies.
        const QString shown = qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                                        : qobject_cast<QAbstractButton *>(w)->text();
        EXPECT_EQ(shown, QString::fromUtf8(t)) << w->objectName().toStdString();
    }
    EXPECT_EQ(d->btnRef->toolTip(), "Select currency");
    EXPECT_EQ(d->btnRef1->toolTip(), "Select item");
    EXPECT_EQ(d->btnRef2->toolTip(), "Select project");
    EXPECT_EQ(d->btnRef3->toolTip(), "Select contractor");
    EXPECT_EQ(d->windowTitle(), "Income");

    SetSharedMessages(false);
    auto r = dialog();
    r->show();
    EXPECT_EQ(r->lblContragent->text(), "Контрагент:");
    EXPECT_EQ(r->btnRef3->toolTip(), "Выбрать контрагента");
}

TEST_F(OperationDialog, TabOrder)
{
    auto d = dialog();
    d->show();
    d->activateWindow();
    // Key clicks need an active window with focus; the assert stops the test rather than reading a
    // false order.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->edtDescription->setFocus();
    // The list ends with edtDescription again so the check proves Tab wraps round to the start.
    const QList<QWidget *> expected = {d->edtDescription, d->edtSum,         d->cmbCurrency,  d->edtCommission,
                                       d->IsSign,         d->edtCommissionSum, d->edtRate,     d->cmbArticles,
                                       d->cmbProjects,    d->cmbContragents, d->btnOK,        d->btnCancel,
                                       d->edtDate,        d->CheckBoxPlan,   d->edtOperNumber, d->edtDescription};
    // Focus can land on a child widget, such as a combo's inner line edit, so this climbs parents
    // to the listed widget that owns it.
    auto owner = [&](QWidget *w) {
        while (w && !expected.contains(w))
            w = w->parentWidget();
        return w;
    };
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget *w = owner(QApplication::focusWidget());
        seen << (w ? w->objectName() : QStringLiteral("?"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QStringList want;
    for (QWidget *w : expected)
        want << w->objectName();
    EXPECT_EQ(seen, want);
}

TEST_F(OperationDialog, CommissionViewIsReadOnlyAndClosesWithoutChecks)
{
    auto d = dialog();
    // The view is made before show, so the checks see its disabled fields and hidden buttons.
    d->MakeCommissionView();
    d->show();
    EXPECT_EQ(d->windowTitle(), "Комиссия");
    EXPECT_FALSE(d->IsSign->isVisible());
    for (QWidget *w : std::initializer_list<QWidget *>{d->edtDate, d->edtRate, d->edtSum, d->edtDescription,
                                                         d->CheckBoxPlan, d->cmbCurrency, d->cmbArticles,
                                                         d->cmbContragents, d->cmbProjects, d->edtOperNumber,
                                                         d->edtCommission, d->edtCommissionSum})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget *w : std::initializer_list<QWidget *>{d->btnRef, d->btnRef1, d->btnRef2, d->btnRef3})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // OK accepts at once with no messages, though every field was left at its default.
    EXPECT_EQ(PressButton(d.get(), "btnOK"), QDialog::Accepted);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(OperationDialog, ValuesHandedBack)
{
    auto d = dialog();
    // Set as dd.MM.yyyy text, read back as 5 February 2026.
    d->setDateText("05.02.2026");
    d->edtOperNumber->setText("A-7");
    d->edtDescription->setText("Оплата");
    Choose(d->cmbCurrency, euro);
    Type(d->edtSum, "100");
    Type(d->edtCommission, "2");
    d->CheckBoxPlan->setChecked(true);
    d->IsSign->setChecked(true);
    const OperationValues v = d->values();
    EXPECT_EQ(v.date, QDate(2026, 2, 5));
    EXPECT_EQ(v.number, "A-7");
    EXPECT_EQ(v.description, "Оплата");
    EXPECT_EQ(v.currencyId, euro);
    // Choosing euro put its rate 32.5 into edtRate; the commission sum 2 is 2 % of 100.
    EXPECT_DOUBLE_EQ(v.sum, 100);
    EXPECT_DOUBLE_EQ(v.rate, 32.5);
    EXPECT_DOUBLE_EQ(v.commission, 2);
    EXPECT_DOUBLE_EQ(v.commissionSum, 2);
    EXPECT_TRUE(v.plan);
    EXPECT_TRUE(v.isSign);
}
