// The transfer commands through their dialog, driven by FakeUi: a new
// transfer, copies from either leg, the edit of the outgoing leg and the
// view of the incoming one, with their presets, rights and failures.
#include "exchangecommands.h"
#include "frmoperation.h"
#include "frmtransfer.h"
#include "journalfixture.h"
#include "journaltestutil.h"
#include "converttestutil.h"
#include "transferbookings.h"

#include "dmunit.h"
#include "fakeui.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The dialog shown under the name "TransferForm" is cast to TTransferForm without a check.
TTransferForm *Form(QDialog *d)
{
    return static_cast<TTransferForm *>(d);
}

// Reads the key of the chosen entry the same way the operation form does.
qint64 Id(const QComboBox *list)
{
    return TOperationForm::ChosenId(list);
}

} // namespace

// The desktop fixture adds the destination account card and a EUR currency with rate 32.5 and the
// label "RUB/EUR".
class TransferCommands : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        // Russian texts by default; some tests switch to English per case.
        SetSharedMessages(false);
        card = AddAccount("Карта");
        euro = AddCurrency("EUR", 32.5, "RUB/EUR");
    }
    // 100 RUB from account 1 to 1.5 EUR on the card, dated 2025-12-01, with
    // commission amounts 3 and 0.04 that do not follow from the percents.
    TransferIds StoredTransfer()
    {
        // The values are chosen so the dialog shows something different from what it would
        // compute.
        ExchangeValues v = SampleExchange();
        // The leading space is stored; the copy dialog shows the description without it.
        v.description = " На карту";
        v.sumFrom = 100;
        v.rateFrom = 28;
        // EUR on the arriving side is why the arriving commission label reads "EUR".
        v.currencyToId = euro;
        v.sumTo = 1.5;
        v.rateTo = 33;
        v.commission = 1;
        v.commissionSum = 3;
        v.commissionTo = 2;
        v.commissionSumTo = 0.04;
        v.isSignTo = true;
        v.projectId = 2;
        v.destinationAccountId = card;
        return InsertTransfer(1, v, FirstLeg::Incoming);
    }
    // fake answers dialogs through handlers registered with onDialog by name. It also records the
    // messages shown and the dialogs opened.
    FakeUi fake;
    qint64 card = 0, euro = 0;
};

TEST_F(TransferCommands, NewTransferPresets)
{
    // The offered number is the row count plus one, so ten seeded rows give "11".
    SeedOperations(10);
    struct Case {
        bool english;
        const char *caption, *isSign, *isSignTo;
    } cases[] = {
        {false, "Перевод", "приходовать на счет", "расходовать со счета"},
        {true, "Transfer", "to account", "from account"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        SetSharedMessages(c.english);
        // The handler only inspects the presets and cancels.
        fake.onDialog("TransferForm", [&](QDialog *d) {
            TTransferForm *f = Form(d);
            EXPECT_EQ(f->windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(f->IsSign->text(), QString::fromUtf8(c.isSign));
            EXPECT_EQ(f->IsSignTo->text(), QString::fromUtf8(c.isSignTo));
            EXPECT_EQ(f->edtAccountFrom->text(), "Основной счет");
            EXPECT_EQ(f->cmbAccounts->currentText(), "");
            EXPECT_EQ(f->edtOperNumber->text(), "11");
            EXPECT_EQ(f->edtDate->text(), QDate::currentDate().toString("dd.MM.yyyy"));
            EXPECT_EQ(Id(f->cmbArticles), 1); // "Доходы", the first by name
            EXPECT_EQ(Id(f->cmbProjects), 3); // "Работа", the second by name
            EXPECT_EQ(Id(f->cmbCurrency), 1);
            EXPECT_EQ(Id(f->cmbCurrencyTo), 1);
            // Both commission labels show RUB because both currency selectors preset to currency
            // 1.
            EXPECT_EQ(f->lblCurrencyCommissionSum->text(), "RUB");
            EXPECT_EQ(f->lblCurrencyCommissionSumTo->text(), "RUB");
            return PressButton(d, "btnCancel");
        });
        // Cancel returns Nothing, and the row count afterwards confirms nothing was written.
        EXPECT_EQ(ActionTransferExecute(Context(1)), JournalNext::Nothing());
    }
    EXPECT_EQ(OperationCount(), 10);
}

TEST_F(TransferCommands, NewTransferThroughTheDialog)
{
    fake.onDialog("TransferForm", [&](QDialog *d) {
        TTransferForm *f = Form(d);
        f->edtDescription->setText("На карту");
        Choose(f->cmbAccounts, card);
        Type(f->edtSum, "100");
        // Calls the editing-done slot directly, which fills the arriving sum; with the same
        // currency on both sides, 100 becomes "100.00".
        f->edtSumEditingDone();
        EXPECT_EQ(f->edtSumTo->text(), "100.00"); // same currency
        // Only a leaving commission, so exactly one commission row is written, on account 1.
        Type(f->edtCommissionSum, "1");
        return PressButton(d, "btnOK");
    });
    const JournalNext next = ActionTransferExecute(Context(1));
    // The journal reloads on the source account and is positioned on the outgoing leg.
    ASSERT_TRUE(next.reload);
    EXPECT_EQ(next.accountId, 1);
    const QVariantMap out = OperationRow(next.positionId);
    EXPECT_EQ(out["OPERTYPE"].toInt(), 4); // the journal stands on the outgoing leg
    EXPECT_EQ(out["ACCOUNTID"].toInt(), 1);
    EXPECT_EQ(out["TACCOUNTID"].toLongLong(), card);
    const QVariantMap in = OperationRow(out["OPERID"].toLongLong());
    EXPECT_EQ(in["OPERTYPE"].toInt(), 5);
    EXPECT_EQ(in["ACCOUNTID"].toLongLong(), card);
    EXPECT_DOUBLE_EQ(in["SUMTO"].toDouble(), 100);
    EXPECT_EQ(in["OPERID"].toLongLong(), next.positionId);
    // 2 legs plus 1 commission row.
    EXPECT_EQ(OperationCount(), 3);
    EXPECT_EQ(CountWhere("OPERID = :P AND ISCOMMISSION = 1 AND ACCOUNTID = 1", {{"P", next.positionId}}), 1);
}

TEST_F(TransferCommands, NewTransferNeedsAnAccountAndItsRight)
{
    // account -1 means no account is chosen. allowed lists the rights the context grants.
    struct Case {
        bool english;
        qint64 account;
        QStringList allowed;
        QStringList messages;
    } cases[] = {
        {false, -1, {"*"}, {"Следует выбрать счет !!!"}},
        {true, -1, {"*"}, {"Please select account !!!"}},
        {false, 1, {"ActionConvert", "ActionCopyOperation"}, {}},
    };
    for (const Case &c : cases) {
        SetSharedMessages(c.english);
        fake.messages.clear();
        EXPECT_EQ(ActionTransferExecute(Context(c.account, c.allowed)), JournalNext::Nothing());
        EXPECT_EQ(fake.messages, c.messages);
    }
    // The dialog is never opened in any case.
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
}

TEST_F(TransferCommands, AFailedNewTransferShowsErrorAndWritesNothing)
{
    SeedOperations(2);
    const QList<QVariantMap> before = AllOperations();
    // Commission inserts fail, so saving the leaving commission after OK throws.
    FailCommissionInserts();
    SetSharedMessages(true);
    fake.onDialog("TransferForm", [&](QDialog *d) {
        TTransferForm *f = Form(d);
        f->edtDescription->setText("x");
        Choose(f->cmbAccounts, card);
        Type(f->edtSum, "100");
        f->edtSumEditingDone();
        Type(f->edtCommissionSum, "1");
        return PressButton(d, "btnOK");
    });
    EXPECT_EQ(ActionTransferExecute(Context(1)), JournalNext::Nothing());
    // Under English texts the failure shows "ERROR !!!" and the command returns Nothing.
    EXPECT_EQ(fake.messages, QStringList{"ERROR !!!"});
    EXPECT_EQ(AllOperations(), before);
}

// Either leg opens the dialog with the same values; only the order of the
// inserts and the row the journal stands on differ.
TEST_F(TransferCommands, CopyFromEitherLeg)
{
    const TransferIds src = StoredTransfer();
    const QList<QVariantMap> original = AllOperations();
    // User 2 copies, so the new rows' creator is 2.
    state().CurrentUserID = 2;
    for (qint64 leg : {src.outgoing, src.incoming}) {
        SCOPED_TRACE(leg == src.outgoing ? "outgoing leg" : "incoming leg");
        const int countBefore = OperationCount();
        fake.onDialog("TransferForm", [&](QDialog *d) {
            TTransferForm *f = Form(d);
            EXPECT_EQ(f->edtDescription->text(), "На карту");
            EXPECT_EQ(f->edtAccountFrom->text(), "Основной счет");
            EXPECT_EQ(Id(f->cmbAccounts), card);
            EXPECT_EQ(f->edtDate->text(), "01.12.2025");
            EXPECT_EQ(f->edtSum->text(), "100.00");
            EXPECT_EQ(f->edtRate->text(), "28.0000");
            EXPECT_EQ(Id(f->cmbCurrencyTo), euro);
            EXPECT_EQ(f->edtSumTo->text(), "1.50");
            EXPECT_EQ(f->edtRateTo->text(), "33.0000");
            // 1 % of 100 would be 1.00, so seeing 3.00 in the next field shows the stored amount
            // wins over the percent.
            EXPECT_EQ(f->edtCommission->text(), "1.00");
            EXPECT_EQ(f->edtCommissionSum->text(), "3.00"); // stored: filled after the sums
            EXPECT_EQ(f->edtCommissionTo->text(), "2.00");
            EXPECT_EQ(f->edtCommissionSumTo->text(), "0.04");
            EXPECT_TRUE(f->IsSignTo->isChecked());
            EXPECT_EQ(Id(f->cmbProjects), 2);
            EXPECT_EQ(f->lblCurrencyTo->text(), "RUB/EUR");
            EXPECT_EQ(f->lblCurrencyCommissionSumTo->text(), "EUR");
            // Each copy offers the row count plus one, which grows after the first copy.
            EXPECT_EQ(f->edtOperNumber->text(), QString::number(countBefore + 1));
            return PressButton(d, "btnOK");
        });
        // Context account 7 differs from the transfer's source. The journal reloads on 7, but the
        // rows are booked from 1.
        const JournalNext next = ActionCopyOperationExecute(Context(7), ReadJournalRow(leg));
        ASSERT_TRUE(next.reload);
        EXPECT_EQ(next.accountId, 7);
        const QVariantMap stand = OperationRow(next.positionId);
        EXPECT_EQ(stand["OPERTYPE"].toInt(), leg == src.outgoing ? 4 : 5);
        const QList<QVariantMap> added = AllOperations().mid(countBefore);
        // Both commission amounts are nonzero, so each copy adds 2 legs and 2 commission rows.
        ASSERT_EQ(added.size(), 4);
        // The copied leg's kind is written second.
        EXPECT_EQ(added[0]["OPERTYPE"].toInt(), leg == src.outgoing ? 5 : 4);
        // Order: other leg, its commission, copied leg's kind, its commission; the journal stands
        // on the third row.
        EXPECT_EQ(added[2]["ID"].toLongLong(), next.positionId);
        // The copy books from the copied source, whatever the selector says.
        const qint64 newOut = leg == src.outgoing ? next.positionId : stand["OPERID"].toLongLong();
        EXPECT_EQ(OperationRow(newOut)["ACCOUNTID"].toInt(), 1);
        EXPECT_EQ(OperationRow(newOut)["OUSERID"].toInt(), 2);
    }
    EXPECT_EQ(AllOperations().mid(0, original.size()), original); // the copied rows stay
}

TEST_F(TransferCommands, CopyNeedsTheTransferRight)
{
    const TransferIds src = StoredTransfer();
    for (qint64 leg : {src.outgoing, src.incoming})
        EXPECT_EQ(ActionCopyOperationExecute(Context(1, {"ActionCopyOperation", "ActionEditOperation"}),
                                             ReadJournalRow(leg)),
                  JournalNext::Nothing());
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    EXPECT_TRUE(fake.messages.isEmpty());
    // Still only the stored 2 legs and 2 commission rows.
    EXPECT_EQ(OperationCount(), 4);
}

TEST_F(TransferCommands, ALegWithoutItsTwinIsReportedAndNothingWritten)
{
    const TransferIds src = StoredTransfer();
    Statement st(conn(), "DELETE FROM OPERATION WHERE ID = :ID");
    // Deleting the incoming leg leaves the outgoing leg without its twin.
    st.bindInt("ID", src.incoming);
    st.exec();
    const QList<QVariantMap> before = AllOperations();
    // title is an output of the edit command that these tests do not inspect.
    bool title = false;
    // Copy and edit both report the missing twin before any dialog opens, giving two messages.
    EXPECT_EQ(CopyTransferFrom(Context(1), ReadJournalRow(src.outgoing)), JournalNext::Nothing());
    EXPECT_EQ(ActionEditOperationExecute(Context(1), ReadJournalRow(src.outgoing), title), JournalNext::Nothing());
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    ASSERT_EQ(fake.messages.size(), 2);
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("Второй части перевода"))) << fake.messages[0].toStdString();
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(TransferCommands, EditOfTheOutgoingLegRewritesTheTransfer)
{
    const TransferIds src = StoredTransfer();
    const qint64 third = AddAccount("Вклад");
    fake.onDialog("TransferForm", [&](QDialog *d) {
        TTransferForm *f = Form(d);
        EXPECT_EQ(f->windowTitle(), "Перевод");
        EXPECT_TRUE(f->edtSum->isEnabled());
        // The edit shows the stored number "7", not a new one.
        EXPECT_EQ(f->edtOperNumber->text(), "7");
        EXPECT_EQ(f->edtAccountFrom->text(), "Основной счет");
        EXPECT_EQ(Id(f->cmbAccounts), card);
        EXPECT_EQ(f->edtCommissionSum->text(), "3.00");
        EXPECT_EQ(f->edtCommissionSumTo->text(), "0.04");
        // Moves the transfer to the third account, doubles the sum and changes the leaving
        // commission to 5.
        Choose(f->cmbAccounts, third);
        Type(f->edtSum, "200");
        Type(f->edtCommissionSum, "5");
        return PressButton(d, "btnOK");
    });
    bool title = false;
    // An edit needs no chosen account: it reloads with account -1 and stands on the outgoing leg.
    EXPECT_EQ(ActionEditOperationExecute(Context(-1), ReadJournalRow(src.outgoing), title),
              JournalNext::Reload(src.outgoing, -1));
    EXPECT_EQ(OperationRow(src.incoming)["ACCOUNTID"].toLongLong(), third);
    EXPECT_EQ(OperationRow(src.outgoing)["TACCOUNTID"].toLongLong(), third);
    EXPECT_DOUBLE_EQ(OperationRow(src.outgoing)["SUMFROM"].toDouble(), 200);
    // The incoming leg's commission row followed the leg to the new account.
    EXPECT_EQ(CountWhere("OPERID = :P AND ISCOMMISSION = 1 AND ACCOUNTID = :A", {{"P", src.incoming}, {"A", third}}),
              1);
    // With isSign unset, the leaving commission is paid from the source, so 5 lands in SUMFROM,
    // not SUMTO.
    EXPECT_EQ(CountWhere("OPERID = :P AND ISCOMMISSION = 1 AND SUMTO = 5", {{"P", src.outgoing}}), 0);
    EXPECT_EQ(CountWhere("OPERID = :P AND ISCOMMISSION = 1 AND SUMFROM = 5", {{"P", src.outgoing}}), 1);
    // Still 4 rows: the rewritten legs and one commission row each.
    EXPECT_EQ(OperationCount(), 4);
}

TEST_F(TransferCommands, AFailedEditShowsTheErrorsTextAndChangesNothing)
{
    const TransferIds src = StoredTransfer();
    const QList<QVariantMap> before = AllOperations();
    FailCommissionInserts();
    fake.onDialog("TransferForm", [](QDialog *d) {
        Type(Form(d)->edtSum, "999");
        return PressButton(d, "btnOK");
    });
    // Called directly rather than through ActionEditOperationExecute. The message shown carries
    // the DbError's own text.
    EXPECT_EQ(EditTransferFrom(Context(1), ReadJournalRow(src.outgoing)), JournalNext::Nothing());
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains("refused by the test")) << fake.messages[0].toStdString();
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(TransferCommands, TheIncomingLegIsOnlyShown)
{
    const TransferIds src = StoredTransfer();
    const QList<QVariantMap> before = AllOperations();
    // The incoming leg's dialog is only a view: both OK and Cancel close it and change nothing.
    for (const char *button : {"btnOK", "btnCancel"}) {
        fake.onDialog("TransferForm", [&](QDialog *d) {
            TTransferForm *f = Form(d);
            EXPECT_FALSE(f->edtSum->isEnabled());
            EXPECT_FALSE(f->cmbAccounts->isEnabled());
            EXPECT_FALSE(f->btnRef4->isVisible());
            EXPECT_EQ(f->edtAccountFrom->text(), "Основной счет");
            EXPECT_EQ(Id(f->cmbAccounts), card);
            EXPECT_EQ(f->edtSum->text(), "100.00");
            EXPECT_EQ(f->edtSumTo->text(), "1.50");
            EXPECT_EQ(f->edtCommissionSum->text(), "3.00");
            // A cleared description would be checked on OK in the editable dialog; here OK still
            // closes without a message.
            f->edtDescription->clear(); // OK checks nothing in the view
            const int r = PressButton(d, button);
            EXPECT_FALSE(d->isVisible());
            return r;
        });
        bool title = false;
        // Both buttons return Nothing, so the journal is not reloaded.
        EXPECT_EQ(ActionEditOperationExecute(Context(1), ReadJournalRow(src.incoming), title),
                  JournalNext::Nothing());
    }
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(AllOperations(), before);
    // Only the edit right is needed to look.
    fake.onDialog("TransferForm", [](QDialog *d) { return PressButton(d, "btnCancel"); });
    EXPECT_EQ(EditTransferTo(Context(1, {"ActionEditOperation"}), ReadJournalRow(src.incoming)),
              JournalNext::Nothing());
    // Two views from the loop plus this one.
    EXPECT_EQ(fake.dialogsShown.size(), 3);
}
