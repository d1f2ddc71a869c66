// Conversions and transfers through the real main window, on both kinds:
// the tool buttons, keys and selector of the journal, the dialogs scripted.
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "frmconvert.h"
#include "frmtransfer.h"
#include "journalfixture.h"
#include "journalmodel.h"
#include "journaltestutil.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "statement.h"
#include "converttestutil.h"
#include "testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Renders the icon at 16x16 as an image, so that two icons can be compared pixel by pixel.
QImage Picture(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// An operation counts as shown when the journal model finds a row for its id; RowOfId gives a
// negative row otherwise.
bool Shown(TMainForm &f, qint64 id)
{
    return f.JournalModel()->RowOfId(id) >= 0;
}

// Reads the decoration of column 0 in the operation's row, the icon the journal draws for its
// type.
QImage IconOf(TMainForm &f, qint64 id)
{
    const QModelIndex i = f.JournalModel()->index(f.JournalModel()->RowOfId(id), 0);
    return Picture(i.data(Qt::DecorationRole).value<QIcon>());
}

// The button is looked up by object name among the toolbar's children. ASSERT_TRUE in a void
// helper ends only this helper, so the calling test goes on after a missing button.
void ClickButton(TMainForm &f, const char *name)
{
    auto *b = f.ToolBar->findChild<QToolButton *>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    b->click();
}

void Key(TMainForm &f, int key)
{
    // Keys go to the grid itself, so the grid's own key handling decides what Delete or Return
    // does.
    QTest::keyClick(f.DBGrid, Qt::Key(key));
}

// Chooses the journal's account as the user does.
void ShowAccount(TMainForm &f, qint64 account)
{
    // The combo box stores account ids as item data. setCurrentIndex alone does not emit
    // activated, the signal Qt sends only for user choices, so it is emitted by hand to make the
    // window react.
    const int i = f.cmbAccounts->findData(QVariant(account));
    ASSERT_GE(i, 0);
    f.cmbAccounts->setCurrentIndex(i);
    emit f.cmbAccounts->activated(i);
}

qint64 CommissionRowOf(qint64 parent)
{
    // Returns 0 when the parent has no commission row; with several, it returns the first the
    // query yields.
    Statement st(conn(), "SELECT ID FROM OPERATION WHERE OPERID = :P AND ISCOMMISSION = 1");
    st.bindInt("P", parent).exec();
    return st.next() ? st.toInt("ID") : 0;
}

} // namespace

// Each test runs once for each kind. SetUp adds a second account as the target of transfers; if
// the base setup was skipped or failed, card stays 0.
class MainExchange : public MainFormKinds {
protected:
    void SetUp() override
    {
        MainFormKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        card = AddAccount("Карта");
    }
    // A transfer of 500 from account 1 to the card through the dialog, with
    // a commission on each side; the journal stands on its outgoing leg.
    qint64 TransferThroughTheWindow(TMainForm &f)
    {
        // The script is registered before the button is clicked, because the click is what opens
        // the dialog; the account-from field is checked against account 1's name.
        fake->onDialog("TransferForm", [this](QDialog *d) {
            auto *t = static_cast<TTransferForm *>(d);
            EXPECT_EQ(t->edtAccountFrom->text(), "Основной счет");
            t->edtDescription->setText("На карту");
            Choose(t->cmbAccounts, card);
            Type(t->edtSum, "500");
            t->edtSumEditingDone();
            Type(t->edtCommissionSum, "5");
            t->edtCommissionSumEditingDone(); // 1 %
            Type(t->edtCommissionSumTo, "2");
            t->edtCommissionSumToEditingDone(); // 0.4 %
            t->IsSignTo->setChecked(true);
            return PressButton(d, "btnOK");
        });
        ClickButton(f, "btnTransfer");
        // After OK the journal's current row is the new outgoing leg, and its id is the result.
        return f.CurrentJournalID();
    }

    qint64 card = 0;
};

TEST_P(MainExchange, ConversionAndTransferWithCommissionsAppearInTheJournal)
{
    TMainForm &f = Open();
    ASSERT_EQ(f.GetAccountID(), 1);

    // The conversion is the first operation of the database, hence number 1 in the form.
    fake->onDialog("ConvertForm", [](QDialog *d) {
        auto *c = static_cast<TConvertForm *>(d);
        EXPECT_EQ(c->edtOperNumber->text(), "1");
        c->edtDescription->setText("Покупка долларов");
        Type(c->edtSum, "3000");
        c->edtSumEditingDone();
        Type(c->edtCommission, "1.5");
        Type(c->edtCommissionSumTo, "1");
        c->edtCommissionSumToEditingDone();
        return PressButton(d, "btnOK");
    });
    ClickButton(f, "btnConvert");
    const qint64 conversion = f.CurrentJournalID();
    const QVariantMap row = OperationRow(conversion);
    EXPECT_EQ(row["OPERTYPE"].toInt(), 3);
    EXPECT_DOUBLE_EQ(row["SUMTO"].toDouble(), 100);
    EXPECT_EQ(IconOf(f, conversion), Picture(dm->ImageList.icon(24)));
    EXPECT_EQ(f.JournalRowCount(), 3) << "the conversion and its two commission rows";

    const qint64 outgoing = TransferThroughTheWindow(f);
    // The outgoing leg's OPERID holds the id of its incoming leg; the commission rows hang on each
    // leg by the same field.
    const qint64 incoming = OperationRow(outgoing)["OPERID"].toLongLong();
    EXPECT_EQ(OperationRow(outgoing)["OPERTYPE"].toInt(), 4) << "the journal stands on the outgoing leg";
    EXPECT_EQ(OperationRow(incoming)["OPERTYPE"].toInt(), 5);
    EXPECT_EQ(IconOf(f, outgoing), Picture(dm->ImageList.icon(23)));
    // Account 1 shows the outgoing leg and its commission row only.
    EXPECT_TRUE(Shown(f, CommissionRowOf(outgoing)));
    EXPECT_FALSE(Shown(f, incoming));
    EXPECT_FALSE(Shown(f, CommissionRowOf(incoming)));
    // The five rows are the conversion with its two commissions, plus the outgoing leg and its
    // commission.
    EXPECT_EQ(f.JournalRowCount(), 5);
    // The card shows the incoming leg and its commission row.
    ShowAccount(f, card);
    // The card shows only this transfer's incoming leg and its commission row.
    EXPECT_EQ(f.JournalRowCount(), 2);
    EXPECT_TRUE(Shown(f, incoming));
    EXPECT_TRUE(Shown(f, CommissionRowOf(incoming)));
    EXPECT_EQ(IconOf(f, incoming), Picture(dm->ImageList.icon(23)));
    EXPECT_EQ(f.StatusPanel1->text(), "Количество операций: 2");
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_P(MainExchange, DeletingEitherLegRemovesAllFourRows)
{
    TMainForm &f = Open();
    // Both passes run in one window: each starts on account 1, books a fresh transfer and deletes
    // it. The journal ends empty after the first pass, so the second starts from the same state.
    for (bool fromIncoming : {false, true}) {
        SCOPED_TRACE(fromIncoming ? "from the incoming leg" : "from the outgoing leg");
        ShowAccount(f, 1);
        const qint64 outgoing = TransferThroughTheWindow(f);
        const qint64 incoming = OperationRow(outgoing)["OPERID"].toLongLong();
        const qint64 rows[] = {outgoing, incoming, CommissionRowOf(outgoing), CommissionRowOf(incoming)};
        for (qint64 id : rows)
            ASSERT_GT(id, 0);
        if (fromIncoming) {
            ShowAccount(f, card);
            // Locate makes the incoming leg current, so the Delete key acts on that leg.
            f.JournalPage->Locate(incoming);
        }
        Key(f, Qt::Key_Delete);
        for (qint64 id : rows)
            EXPECT_TRUE(OperationRow(id).isEmpty()) << id;
        EXPECT_EQ(OperationCount(), 0);
        EXPECT_EQ(f.JournalRowCount(), 0);
    }
    // There is one confirmation per deletion, and each names the transfer by its description.
    EXPECT_EQ(fake->confirmations, (QStringList{"Вы уверены, что хотите удалить запись \"На карту\"?",
                                                "Вы уверены, что хотите удалить запись \"На карту\"?"}));
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_P(MainExchange, EditCopyAndViewFromTheJournal)
{
    TMainForm &f = Open();
    const qint64 outgoing = TransferThroughTheWindow(f);
    const qint64 incoming = OperationRow(outgoing)["OPERID"].toLongLong();

    // Enter on the outgoing leg edits the transfer and stays on the leg.
    fake->onDialog("TransferForm", [](QDialog *d) {
        auto *t = static_cast<TTransferForm *>(d);
        EXPECT_TRUE(t->edtSum->isEnabled());
        Type(t->edtSum, "600");
        t->edtSumEditingDone();
        return PressButton(d, "btnOK");
    });
    Key(f, Qt::Key_Return);
    EXPECT_EQ(f.CurrentJournalID(), outgoing);
    EXPECT_DOUBLE_EQ(OperationRow(incoming)["SUMTO"].toDouble(), 600);
    // The commissions follow the new sum at the same percents: 1 % of 600 is 6 and 0.4 % of 600 is
    // 2.4.
    EXPECT_EQ(CountWhere("OPERID = :P AND ISCOMMISSION = 1 AND SUMFROM = 6", {{"P", outgoing}}), 1);
    EXPECT_EQ(CountWhere("OPERID = :P AND ISCOMMISSION = 1 AND SUMFROM = 2.4", {{"P", incoming}}), 1);

    // The copy command on it books a new transfer and stands on its leg.
    fake->onDialog("TransferForm", [](QDialog *d) { return PressButton(d, "btnOK"); });
    ClickButton(f, "btnCopy");
    const qint64 copy = f.CurrentJournalID();
    EXPECT_NE(copy, outgoing);
    EXPECT_EQ(OperationRow(copy)["OPERTYPE"].toInt(), 4);
    // Eight rows: four for the edited transfer (two legs and two commissions) and four for its
    // copy.
    EXPECT_EQ(OperationCount(), 8);

    // On the card, Enter on the incoming leg only shows the transfer.
    ShowAccount(f, card);
    f.JournalPage->Locate(incoming);
    const QList<QVariantMap> before = AllOperations();
    fake->onDialog("TransferForm", [](QDialog *d) {
        EXPECT_FALSE(static_cast<TTransferForm *>(d)->edtSum->isEnabled());
        return PressButton(d, "btnOK");
    });
    Key(f, Qt::Key_Return);
    // Comparing every row before and after shows that opening the transfer from the incoming leg
    // writes nothing.
    EXPECT_EQ(AllOperations(), before);
    EXPECT_EQ(f.CurrentJournalID(), incoming);
    // Four dialogs: the first transfer, its edit, the copy and the view from the card.
    EXPECT_EQ(fake->dialogsShown.size(), 4);
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

// Instantiates every MainExchange test for both kinds.
TOBRIX_BOTH_KINDS(MainExchange);
