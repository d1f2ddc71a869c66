// The operation commands through the real main window, on both kinds: the
// tool buttons, keys and double click of the journal, the dialog scripted,
// the journal reloaded in its current sort and positioned as the user expects.
#include "gridtexts.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "frmoperation.h"
#include "frmtotal.h"
#include "journalfixture.h"
#include "journalmodel.h"
#include "journaltestutil.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TOperationForm *Form(QDialog *d)
{
    // The cast is unchecked; it is used only inside handlers registered for "OperationForm".
    return static_cast<TOperationForm *>(d);
}

// Types into an amount field the way a user does.
void Type(QLineEdit *field, const QString &text)
{
    // Selecting all first makes the typed text replace the field's value instead of being added to
    // it. Typing key by key runs the field's own key handling, which setText would bypass.
    field->selectAll();
    QTest::keyClicks(field, text);
}

QImage Picture(const QIcon &icon)
{
    // Icons are compared as 16×16 images because QIcon has no comparison by content.
    return icon.pixmap(16, 16).toImage();
}

// The type icon the journal shows on the row of the operation.
QImage IconOf(TMainForm &f, qint64 id)
{
    const QModelIndex i = f.JournalModel()->index(f.JournalModel()->RowOfId(id), 0);
    return Picture(i.data(Qt::DecorationRole).value<QIcon>());
}

QString CellOf(TMainForm &f, qint64 id, int column)
{
    // The tests below read descriptions from column 3, income sums from column 4 and outgoing sums
    // from column 6.
    return f.JournalModel()->index(f.JournalModel()->RowOfId(id), column).data().toString();
}

void ClickButton(TMainForm &f, const char *name)
{
    // If the button is missing, ASSERT_TRUE returns from this helper only, so the calling test
    // goes on and may fail later on.
    auto *b = f.ToolBar->findChild<QToolButton *>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    b->click();
}

void Key(TMainForm &f, int key)
{
    // Keys are sent to the journal list itself, whichever widget holds the focus.
    QTest::keyClick(f.DBGrid, Qt::Key(key));
}

void DoubleClickCurrentRow(TMainForm &f)
{
    // The click lands at the centre of the current row's description cell.
    const QModelIndex i = f.DBGrid->CellOf(f.JournalPage->CurrentRow(), 3);
    const QPoint at = f.DBGrid->visualRect(i).center();
    // The double click event alone has no press before it: the view opens
    // nothing for an index it did not see pressed.
    QTest::mouseClick(f.DBGrid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.DBGrid->viewport(), Qt::LeftButton, {}, at);
}

qint64 CommissionRowOf(qint64 parent)
{
    Statement st(conn(), "SELECT ID FROM OPERATION WHERE OPERID = :P AND ISCOMMISSION = 1");
    st.bindInt("P", parent).exec();
    // Returns 0 when the operation has no commission row; the tests use this to check that a row
    // is absent.
    return st.next() ? st.toInt("ID") : 0;
}

qint64 Income(const QDate &date, double sum, const QString &description, double commissionSum = 0,
              qint64 account = 1)
{
    OperationValues v;
    v.date = date;
    v.number = "1";
    v.description = description;
    v.sum = sum;
    v.rate = 30;
    // The commission flag is set only for a positive commission sum, so the default of 0 books an
    // income with no commission row.
    v.commission = commissionSum > 0 ? 1 : 0;
    v.commissionSum = commissionSum;
    return InsertIncomeOutcome(OperIncome, account, v);
}

} // namespace

class MainOperations : public MainFormKinds {};

TEST_P(MainOperations, IncomeIsShownCurrentWithItsIconItsCommissionViewAndTheTotals)
{
    SeedOperations(2); // 10.00 and 11.00 in January 2026
    // The date in 2099 keeps this row last in the journal, after the income the test adds.
    const qint64 later = Income(QDate(2099, 1, 1), 5, "Будущее");
    TMainForm &f = Open();
    ASSERT_EQ(f.JournalRowCount(), 3);

    fake->onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *o = Form(d);
        EXPECT_EQ(o->windowTitle(), "Приход");
        EXPECT_EQ(o->edtOperNumber->text(), "4");
        o->edtDescription->setText("Зарплата");
        Type(o->edtSum, "200");
        Type(o->edtCommissionSum, "3");
        // The handler for the end of commission editing is called directly, after both sums have
        // been typed.
        o->edtCommissionSumEditingDone();
        o->IsSign->setChecked(true); // the bank keeps its commission
        return PressButton(d, "btnOK");
    });
    ClickButton(f, "btnNew");
    EXPECT_EQ(fake->dialogsShown, QStringList{"OperationForm"});

    // After OK the journal is reloaded with the new income as its current row.
    const qint64 income = f.CurrentJournalID();
    const QVariantMap row = OperationRow(income);
    EXPECT_EQ(row["OPERTYPE"].toInt(), 1);
    EXPECT_EQ(row["ISCOMMISSION"].toInt(), 0);
    EXPECT_EQ(DecodeStoredText(row["DESCRIPTION"].toString()), "Зарплата");
    const qint64 commission = CommissionRowOf(income);
    ASSERT_GT(commission, 0);
    // Five rows: the three rows from before, the new income and its commission row.
    EXPECT_EQ(f.JournalRowCount(), 5);
    EXPECT_EQ(f.StatusPanel1->text(), "Количество операций: 5");
    // Row 4 still holds the 2099 row, so being current on row 4 would mean the journal went to the
    // last row instead of the new one.
    EXPECT_NE(f.JournalPage->CurrentRow(), 4) << "positioned on the new row, not on the last one";
    EXPECT_EQ(f.JournalModel()->IdAt(4), later);

    EXPECT_EQ(IconOf(f, income), Picture(dm->ImageList.icon(12))) << "income";
    // The commission row shows the outcome icon, not the income icon of its parent.
    EXPECT_EQ(IconOf(f, commission), Picture(dm->ImageList.icon(13))) << "outcome-type commission row";
    EXPECT_EQ(CellOf(f, income, 4), "200.00");
    EXPECT_EQ(CellOf(f, commission, 6), "3.00");
    // The percentage is the commission over the sum: 3 / 200 × 100 = 1.5.
    EXPECT_EQ(CellOf(f, commission, 3), "Комиссия за Зарплата (1.5 % от 200.00) со счета");

    // Enter on the commission row opens its read-only view and writes nothing.
    f.JournalPage->Locate(commission);
    // This snapshot of every operation shows later that the read-only view wrote nothing.
    const QList<QVariantMap> before = AllOperations();
    fake->onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *o = Form(d);
        EXPECT_EQ(o->windowTitle(), "Комиссия");
        EXPECT_EQ(o->edtSum->text(), "3.00");
        EXPECT_FALSE(o->edtSum->isEnabled());
        EXPECT_FALSE(o->cmbCurrency->isEnabled());
        EXPECT_TRUE(o->IsSign->isHidden());
        return PressButton(d, "btnOK");
    });
    Key(f, Qt::Key_Return);
    // The second dialog shown is the commission view.
    EXPECT_EQ(fake->dialogsShown.size(), 2);
    EXPECT_EQ(AllOperations(), before);
    EXPECT_EQ(f.CurrentJournalID(), commission) << "a view does not reload the journal";

    // Copy and delete refuse the commission row without a word.
    ClickButton(f, "btnCopy");
    Key(f, Qt::Key_Delete);
    // The count is still two, so neither Copy nor Delete opened a dialog, and no confirmation was
    // asked either.
    EXPECT_EQ(fake->dialogsShown.size(), 2);
    EXPECT_TRUE(fake->confirmations.isEmpty());

    fake->onDialog("TotalForm", [](QDialog *d) {
        auto *t = static_cast<TTotalForm *>(d);
        // The second index picks the currency; the first picks its name in row 0 and its total in
        // row 1.
        EXPECT_EQ(GridRows(t->TotalGrid), 3);
        EXPECT_EQ(GridText(t->TotalGrid, 0, 1), "RUB");
        EXPECT_EQ(GridText(t->TotalGrid, 1, 1), "223.00") << "10 + 11 + 5 + 200 - 3";
        EXPECT_EQ(GridText(t->TotalGrid, 0, 2), "USD");
        EXPECT_EQ(GridText(t->TotalGrid, 1, 2), "") << "nothing in dollars";
        return PressButton(d, "btnOK");
    });
    ClickButton(f, "btnTotal");
    EXPECT_EQ(fake->dialogsShown.last(), "TotalForm");
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_P(MainOperations, CopyAndEditReloadOnTheirRowInTheJournalsSort)
{
    // The source has a commission of 4, so its copy starts with that commission too.
    const qint64 src = Income(QDate(2025, 3, 1), 200, "Аренда", 4);
    Income(QDate(2025, 3, 2), 100, "Премия");
    Income(QDate(2025, 3, 3), 300, "Продажа");
    TMainForm &f = Open();

    // "Доход" twice: by income, largest first.
    emit f.DBGrid->horizontalHeader()->sectionClicked(4);
    emit f.DBGrid->horizontalHeader()->sectionClicked(4);
    ASSERT_EQ(f.Sort.Field, "SUMTO");
    ASSERT_EQ(f.Sort.Order, "DESC");
    f.JournalPage->Locate(src);

    // The title click still holds: the first Enter opens nothing, the second does.
    Key(f, Qt::Key_Return);
    EXPECT_TRUE(fake->dialogsShown.isEmpty());
    EXPECT_FALSE(f.TitleClicked);
    // Cancel keeps this edit from writing anything.
    fake->onDialog("OperationForm", [](QDialog *d) { return PressButton(d, "btnCancel"); });
    Key(f, Qt::Key_Return);
    EXPECT_EQ(fake->dialogsShown.size(), 1);

    // A copy with a larger sum lands on top and is current.
    const int count = f.JournalRowCount();
    fake->onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *o = Form(d);
        EXPECT_EQ(o->edtDescription->text(), "Аренда");
        EXPECT_EQ(o->edtCommissionSum->text(), "4.00");
        Type(o->edtSum, "500");
        return PressButton(d, "btnOK");
    });
    ClickButton(f, "btnCopy");
    const qint64 copy = f.CurrentJournalID();
    EXPECT_NE(copy, src);
    EXPECT_EQ(f.JournalRowCount(), count + 2) << "the copy and its commission row";
    // At 500, the copy is the largest income, so in descending order it is row 0.
    EXPECT_EQ(f.JournalPage->CurrentRow(), 0);
    EXPECT_EQ(f.Sort.Field, "SUMTO");
    EXPECT_EQ(f.Sort.Order, "DESC");
    EXPECT_EQ(CellOf(f, copy, 4), "500.00");
    EXPECT_GT(CommissionRowOf(copy), 0);

    // Editing it by double click moves it down the order and stays on it.
    fake->onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *o = Form(d);
        EXPECT_EQ(o->edtSum->text(), "500.00");
        Type(o->edtSum, "150");
        // A commission of 0 makes the edit remove the copy's commission row.
        Type(o->edtCommissionSum, "0");
        return PressButton(d, "btnOK");
    });
    DoubleClickCurrentRow(f);
    ASSERT_EQ(fake->dialogsShown.size(), 3);
    EXPECT_EQ(f.CurrentJournalID(), copy);
    EXPECT_EQ(CellOf(f, copy, 4), "150.00");
    // The copy stays; only its commission row is gone.
    EXPECT_EQ(f.JournalRowCount(), count + 1) << "commission 0 removed the commission row";
    EXPECT_EQ(CommissionRowOf(copy), 0);
    EXPECT_EQ(f.JournalPage->CurrentRow(), 2) << "after 300 and 200";
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_P(MainOperations, DeleteAsksAndLandsOnTheNeighbour)
{
    // This income has a commission of 1, so deleting it removes two rows.
    const qint64 a = Income(QDate(2025, 5, 1), 10, "Аванс", 1);
    const qint64 aCommission = CommissionRowOf(a);
    // The leading spaces are not shown in the confirmation text, which quotes "Аренда".
    const qint64 b = Income(QDate(2025, 5, 2), 20, "  Аренда");
    const qint64 c = Income(QDate(2025, 5, 3), 30, "Премия");
    const qint64 d = Income(QDate(2025, 5, 4), 40, "Продажа");
    TMainForm &f = Open();
    // Five rows: four incomes and the commission row of the first one.
    ASSERT_EQ(f.JournalRowCount(), 5);

    f.JournalPage->Locate(b);
    // The only scripted answer is No; once it is used up, the later confirmations go through, as
    // the deletions below show.
    fake->confirmAnswers = {false};
    Key(f, Qt::Key_Delete);
    EXPECT_EQ(fake->confirmations, QStringList{"Вы уверены, что хотите удалить запись \"Аренда\"?"});
    EXPECT_EQ(f.JournalRowCount(), 5) << "No deletes nothing";

    struct Step {
        qint64 current, expected;
        int rowsLeft;
        const char *what;
    } steps[] = {
        {b, c, 4, "a middle row: the next one"},
        {d, c, 3, "the last row: the one before"},
        {a, c, 1, "its commission row goes too; the next surviving row"},
        {c, 0, 0, "the only row: an empty list"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        f.JournalPage->Locate(s.current);
        Key(f, Qt::Key_Delete);
        EXPECT_TRUE(OperationRow(s.current).isEmpty());
        EXPECT_EQ(f.JournalRowCount(), s.rowsLeft);
        EXPECT_EQ(f.CurrentJournalID(), s.expected);
    }
    EXPECT_TRUE(OperationRow(aCommission).isEmpty());
    EXPECT_EQ(OperationCount(), 0);
    EXPECT_EQ(f.StatusPanel1->text(), "Количество операций: 0");
    // Five confirmations: the one answered No plus one for each of the four steps.
    EXPECT_EQ(fake->confirmations.size(), 5);
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_P(MainOperations, AFailedDeleteStaysOnTheOperation)
{
    const qint64 a = Income(QDate(2025, 5, 1), 10, "Аванс", 1);
    Income(QDate(2025, 5, 2), 20, "Аренда");
    TMainForm &f = Open();
    const QList<QVariantMap> before = AllOperations();
    // Only this operation's delete is made to fail; the error shown is the only message.
    FailDeleteOf(a);
    f.JournalPage->Locate(a);
    ClickButton(f, "btnDelete");
    EXPECT_EQ(fake->messages, QStringList{"ERROR !!!"});
    EXPECT_EQ(AllOperations(), before);
    EXPECT_EQ(f.CurrentJournalID(), a);
    // Three rows remain: the income, its commission row and the second income.
    EXPECT_EQ(f.JournalRowCount(), 3);
}

TEST_P(MainOperations, RefusedCommandsDoNothingWhateverInvokesThem)
{
    const qint64 income = Income(QDate(2025, 5, 1), 10, "Аванс", 1);
    using Invoke = std::function<void(TMainForm &)>;
    // Each case grants the user exactly the listed rights. The first group lacks Income, the
    // second Edit and the third Delete. The last three grant only the right that is needed and so
    // must open something.
    const struct Case {
        QStringList rights;
        const char *how;
        Invoke invoke;
        bool opens;
    } cases[] = {
        {{"Outcome", "Copy", "Edit", "Delete"}, "Insert key", [](TMainForm &f) { Key(f, Qt::Key_Insert); }, false},
        {{"Outcome", "Copy", "Edit", "Delete"}, "income handler called directly",
         [](TMainForm &f) { f.ActionIncomeExecute(); }, false},
        {{"Outcome", "Copy", "Edit", "Delete"}, "income command", [](TMainForm &f) { f.Execute("ActionIncome"); },
         false},
        {{"Outcome", "Copy", "Edit", "Delete"}, "copy of an income", [](TMainForm &f) { f.ActionCopyOperationExecute(); },
         false},
        {{"Income", "Copy", "Delete"}, "double click", [](TMainForm &f) { DoubleClickCurrentRow(f); }, false},
        {{"Income", "Copy", "Delete"}, "Enter key", [](TMainForm &f) { Key(f, Qt::Key_Return); }, false},
        {{"Income", "Copy", "Delete"}, "edit handler called directly",
         [](TMainForm &f) { f.ActionEditOperationExecute(); }, false},
        {{"Income", "Copy", "Edit"}, "Delete key", [](TMainForm &f) { Key(f, Qt::Key_Delete); }, false},
        {{"Income", "Copy", "Edit"}, "delete handler called directly",
         [](TMainForm &f) { f.ActionDeleteOperationExecute(); }, false},
        // The same ways with the right.
        {{"Income"}, "Insert key with the right", [](TMainForm &f) { Key(f, Qt::Key_Insert); }, true},
        {{"Edit"}, "double click with the right", [](TMainForm &f) { DoubleClickCurrentRow(f); }, true},
        {{"Delete"}, "Delete key with the right", [](TMainForm &f) { Key(f, Qt::Key_Delete); }, true},
    };
    const QList<QVariantMap> before = AllOperations();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // The window of the previous case is dropped first, and each case logs in a new user
        // numbered by n, so the user names never repeat.
        form.reset();
        fake.reset(); // a fresh seam: no script left over from the case before
        fake = std::make_unique<FakeUi>();
        const int user = AddMainFormUser(QStringLiteral("Кассир %1").arg(++n), c.rights);
        TMainForm &f = Open(user);
        f.JournalPage->Locate(income);
        if (c.opens) {
            // When something is expected to open, Cancel and No make sure it writes nothing.
            fake->onDialog("OperationForm", [](QDialog *d) { return PressButton(d, "btnCancel"); });
            fake->confirmAnswers = {false};
        }
        c.invoke(f);
        // Either a dialog or a confirmation counts as opened, because Delete only asks for
        // confirmation.
        const bool opened = !fake->dialogsShown.isEmpty() || !fake->confirmations.isEmpty();
        EXPECT_EQ(opened, c.opens);
        // A refusal here is silent: no message is shown.
        EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
    }
    // Across all cases, no operation was written or deleted.
    EXPECT_EQ(AllOperations(), before);
}

TEST_P(MainOperations, AllAccountsViewWantsAnAccountForNewRowsAndStaysAfterAnEdit)
{
    const qint64 account2 = AddAccount("Карта");
    const qint64 other = Income(QDate(2025, 6, 1), 70, "Премия", 2, account2);
    Income(QDate(2025, 6, 2), 80, "Аренда");
    // Language 2 is the one whose texts this test expects in English.
    TMainForm &f = Open(1, 2);
    f.ActionNullAccountExecute();
    // With every account shown there are three rows: two incomes and one commission row.
    ASSERT_EQ(f.JournalRowCount(), 3);

    ClickButton(f, "btnNew");
    ClickButton(f, "btnOutcome");
    // Each of the two buttons gives the same message and opens no dialog.
    EXPECT_EQ(fake->messages, QStringList({"Please select account !!!", "Please select account !!!"}));
    EXPECT_TRUE(fake->dialogsShown.isEmpty());

    f.JournalPage->Locate(other);
    fake->onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *o = Form(d);
        EXPECT_EQ(o->windowTitle(), "Income");
        Type(o->edtSum, "75");
        return PressButton(d, "btnOK");
    });
    ClickButton(f, "btnEdit");
    // -1 is the value that stands for the all-accounts view, and the view stays in place after the
    // edit.
    EXPECT_EQ(f.GetAccountID(), -1);
    EXPECT_EQ(f.JournalRowCount(), 3) << "still every account";
    EXPECT_EQ(f.CurrentJournalID(), other);
    // After the edit the commission row keeps the account of its income, not the default account
    // 1.
    EXPECT_EQ(OperationRow(CommissionRowOf(other))["ACCOUNTID"].toLongLong(), account2);
    EXPECT_EQ(CellOf(f, other, 4), "75.00");
}

TOBRIX_BOTH_KINDS(MainOperations);
