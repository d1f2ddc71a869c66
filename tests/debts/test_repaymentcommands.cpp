// The debt commands through FakeUi: new, edit dispatch, delete, full and
// partial repayment, the read-only views from the pages and the journal,
// and the rights each one tests.
#include "test_debtbookings_util.h"

#include "dateedit.h"
#include "fakeui.h"
#include "frmdebt.h"
#include "frmliquidatedebt.h"
#include "frmpartialdebt.h"
#include "operationcommands.h"
#include "debteditroutines.h"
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

QString Today(int plus = 0)
{
    return DateText(QDate::currentDate().addDays(plus));
}

QDate D(const QVariant &v)
{
    QDate d = v.toDate();
    return d.isValid() ? d : QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

// The example debt: issued 10 days ago, due 3 days ago.
qint64 ExampleDebt(int kind, int state = DebtOpen)
{
    SeedDebt s;
    s.kind = kind;
    s.issue = QDate::currentDate().addDays(-10);
    s.due = QDate::currentDate().addDays(-3);
    s.state = state;
    if (state != DebtOpen) {
        s.returnDate = QDate::currentDate();
        s.paySum = 400;
        s.repaidSum = 1000;
        s.repaidRate = 1;
    }
    return InsertSeedDebt(s);
}

} // namespace

class DebtCommands : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        DebtTestMessages(1);
        // Every command below runs with user 1 set as the current user.
        state().CurrentUserID = 1;
    }
    FakeUi fake;
};

TEST_F(DebtCommands, NewDebtOnOurPageThroughTheDialog)
{
    // The count is taken first so the check can require exactly one new row and not merely some
    // rows.
    const int before = OperationCount();
    // The handler first checks the defaults a new debt opens with on our page: today as the issue
    // date, a due date a week later, and the account caption of this page. It then types a
    // description and a sum and presses OK. The handler's return value becomes the dialog's
    // result.
    fake.onDialog(QStringLiteral("DebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TDebtForm *>(d);
        EXPECT_EQ(dlg->edtDate->text(), Today());
        EXPECT_EQ(dlg->edtDateTo->text(), Today(7));
        EXPECT_EQ(dlg->lblAccount->text(), QStringLiteral("Принять на счет:"));
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Долг"));
        dlg->edtDescription->setText(QStringLiteral("Кредит"));
        dlg->edtSum->setText(QStringLiteral("500"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    // On success, NewDebtCommand returns reload set and positionId pointing at the inserted row.
    // The test reads that row back by the returned id.
    const DebtNext next = NewDebtCommand(DebtTestContext(), DebtOurs);
    ASSERT_TRUE(next.reload);
    EXPECT_EQ(OperationCount(), before + 1);
    const QVariantMap r = OperationRow(next.positionId);
    // The row stored from the dialog has type 7, 500 in SUMTO, nothing in SUMFROM and no interest.
    // Its DATETO is the untouched default of today plus 7.
    EXPECT_EQ(r["OPERTYPE"].toInt(), 7);
    EXPECT_DOUBLE_EQ(r["SUMTO"].toDouble(), 500);
    EXPECT_DOUBLE_EQ(r["SUMFROM"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(r["PERCENTDEBT"].toDouble(), 0);
    EXPECT_EQ(D(r["DATETO"]), QDate::currentDate().addDays(7));
}

TEST_F(DebtCommands, CancelWritesNothing)
{
    // A single open debt that every edit-type command is aimed at.
    const qint64 id = ExampleDebt(DebtOwedToUs);
    // A snapshot of every operation row, compared at the end to prove that a cancelled dialog
    // leaves the table as it was.
    const auto before = AllOperations();
    // Cancel is registered for each dialog any of the four commands could open, so whichever one
    // appears is closed with btnCancel.
    for (const char *name : {"DebtForm", "LiquidateDebtForm", "PartialDebtForm"})
        fake.onDialog(QString::fromLatin1(name), [](QDialog *d) { return PressButton(d, QStringLiteral("btnCancel")); });
    fake.onDialog(QStringLiteral("DebtForm"), [](QDialog *d) { return PressButton(d, QStringLiteral("btnCancel")); });
    // Each command turns a cancelled dialog into DebtNext::Nothing rather than a reload.
    EXPECT_EQ(NewDebtCommand(DebtTestContext(), DebtOwedToUs), DebtNext::Nothing());
    EXPECT_EQ(LiquidateDebtCommand(DebtTestContext(), DebtOwedToUs, id), DebtNext::Nothing());
    EXPECT_EQ(PartialDebtCommand(DebtTestContext(), DebtOwedToUs, id), DebtNext::Nothing());
    EXPECT_EQ(EditOpenDebt(DebtTestContext(), DebtOwedToUs, id), DebtNext::Nothing());
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(DebtCommands, RightsEachCommandTests)
{
    // The open debt on our page that the cases below try to act on.
    const qint64 open = ExampleDebt(DebtOurs);
    // Each case grants exactly one command name through DebtTestContext(allowed). That name is
    // close to the right one but is not what the command checks, so the command must refuse and
    // return Nothing.
    struct Case {
        const char *what;
        QStringList allowed;
        std::function<DebtNext(const DebtContext &)> run;
    } cases[] = {
        {"new on our page without Add on the first page", {"ActionNewDebtTo"},
         [](const DebtContext &c) { return NewDebtCommand(c, DebtOurs); }},
        {"new on our page without its own Add", {"ActionNewDebt"},
         [](const DebtContext &c) { return NewDebtCommand(c, DebtOurs); }},
        {"repay our debt with Liquidate but without Edit of the first page", {"ActionLiquidateDebtTo"},
         [open](const DebtContext &c) { return LiquidateDebtCommand(c, DebtOurs, open); }},
        {"part repayment with PartialLiquidate but without Edit of the first page", {"ActionPartialDebtTo"},
         [open](const DebtContext &c) { return PartialDebtCommand(c, DebtOurs, open); }},
        {"edit without Edit of the first page", {"ActionEditDebtTo"},
         [open](const DebtContext &c) { return EditOpenDebt(c, DebtOurs, open); }},
        {"delete without Delete of the first page", {"ActionDeleteDebtTo"},
         [open](const DebtContext &c) {
             // DeleteDebtCommand takes a list view: the row count 1, the current index 0, and an
             // accessor that returns the id for any index.
             return DeleteDebtCommand(c, DebtOurs, {1, 0, [open](int) { return open; }});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(DebtTestContext(c.allowed)), DebtNext::Nothing());
    }
    // The rights are checked before anything is shown: no dialog, message or question appears in
    // any of the six cases.
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_TRUE(fake.confirmations.isEmpty());
}

TEST_F(DebtCommands, EditDispatchByState)
{
    // EditDebtCommand picks the dialog from the row's DEBTSTATE. The dialog field names the dialog
    // expected, or nullptr when that state opens none.
    struct Case {
        int state;
        const char *dialog; // nullptr: nothing opens
    } cases[] = {{DebtOpen, "DebtForm"}, {DebtRepaid, "LiquidateDebtForm"}, {DebtPartlyRepaid, "PartialDebtForm"},
                 {4, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        fake.dialogsShown.clear();
        // ExampleDebt fills repayment fields for any state other than open. The state-4 row is
        // therefore seeded as open and then given state 4 by a direct UPDATE.
        const qint64 id = ExampleDebt(DebtOwedToUs, c.state == 4 ? DebtOpen : c.state);
        if (c.state == 4)
            DebtTestExec(QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 4 WHERE ID = %1").arg(id));
        // State 4 gets no handler, and the check below expects no dialog at all for it.
        if (c.dialog)
            fake.onDialog(QString::fromLatin1(c.dialog),
                          [](QDialog *d) { return PressButton(d, QStringLiteral("btnCancel")); });
        bool titleClicked = false;
        // With titleClicked false the call is not swallowed, so the dialog for the state opens.
        EditDebtCommand(DebtTestContext(), DebtOwedToUs, id, titleClicked);
        EXPECT_EQ(fake.dialogsShown, c.dialog ? QStringList{QString::fromLatin1(c.dialog)} : QStringList{});
    }
    // A title click swallows one edit; the next one opens.
    const qint64 id = ExampleDebt(DebtOwedToUs);
    fake.dialogsShown.clear();
    // When titleClicked is true, EditDebtCommand only resets it to false and opens nothing. The
    // second call, now with false, opens DebtForm.
    bool titleClicked = true;
    EditDebtCommand(DebtTestContext(), DebtOwedToUs, id, titleClicked);
    EXPECT_FALSE(titleClicked);
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    // The handler is registered only after the swallowed call, because that call must show
    // nothing.
    fake.onDialog(QStringLiteral("DebtForm"), [](QDialog *d) { return PressButton(d, QStringLiteral("btnCancel")); });
    EditDebtCommand(DebtTestContext(), DebtOwedToUs, id, titleClicked);
    EXPECT_EQ(fake.dialogsShown.size(), 1);
}

TEST_F(DebtCommands, EditShowsTheRowAndStoresTheCorrection)
{
    const qint64 id = ExampleDebt(DebtOurs);
    fake.onDialog(QStringLiteral("DebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TDebtForm *>(d);
        // The dialog is filled from the seeded row, with sum and percent shown to two decimals and
        // the period combo's data at 4.
        EXPECT_EQ(dlg->edtSum->text(), QStringLiteral("1000.00"));
        EXPECT_EQ(dlg->edtPercent->text(), QStringLiteral("36.50"));
        EXPECT_EQ(dlg->cmbPeriod->currentData().toInt(), 4);
        EXPECT_EQ(dlg->edtDescription->text(), QStringLiteral("Заём соседу"));
        EXPECT_EQ(dlg->lblAccount->text(), QStringLiteral("Принять на счет:"));
        dlg->edtSum->setText(QStringLiteral("1200"));
        // A percent typed with six decimals is stored as 12.35, rounded to two places (12.345678
        // becomes 12.35).
        dlg->edtPercent->setText(QStringLiteral("12.345678"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    // Editing an open debt keeps its id, and the command asks for a reload positioned on that same
    // row.
    EXPECT_EQ(EditOpenDebt(DebtTestContext(), DebtOurs, id), DebtNext::Reload(id));
    const QVariantMap r = OperationRow(id);
    EXPECT_DOUBLE_EQ(r["SUMTO"].toDouble(), 1200);
    EXPECT_DOUBLE_EQ(r["PERCENTDEBT"].toDouble(), 12.35);
}

TEST_F(DebtCommands, FullRepaymentThroughTheDialog)
{
    const qint64 id = ExampleDebt(DebtOwedToUs);
    fake.onDialog(QStringLiteral("LiquidateDebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TLiquidateDebtForm *>(d);
        EXPECT_EQ(dlg->edtReturnDate->text(), Today());
        // 1025.00 is made of 1000 principal, 10.00 interest for 10 days at 0.1 % a day, and a
        // 15.00 fine for 3 days past due at 5 a day.
        EXPECT_EQ(dlg->edtToPay->text(), QStringLiteral("1025.00"));
        // In full repayment the sum is fixed by the computation. Only the rate and the return date
        // stay editable.
        EXPECT_FALSE(dlg->edtSum->isEnabled());
        EXPECT_TRUE(dlg->edtRate->isEnabled());
        EXPECT_TRUE(dlg->edtReturnDate->isEnabled());
        EXPECT_EQ(dlg->edtAccount->text(), QStringLiteral("Основной счет"));
        // The rate is typed with four decimals and stored unrounded as 1.2345.
        dlg->edtRate->setText(QStringLiteral("1.2345"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    EXPECT_EQ(LiquidateDebtCommand(DebtTestContext(), DebtOwedToUs, id), DebtNext::Reload(id));
    const QVariantMap r = OperationRow(id);
    // After full repayment the row has state 2. SUMTO and PAYSUM both hold the 1025 computed at
    // the pay date, and SUMFROM keeps the original 1000.
    EXPECT_EQ(r["DEBTSTATE"].toInt(), 2);
    EXPECT_DOUBLE_EQ(r["SUMTO"].toDouble(), 1025);
    EXPECT_DOUBLE_EQ(r["PAYSUM"].toDouble(), 1025);
    EXPECT_DOUBLE_EQ(r["RATETO"].toDouble(), 1.2345);
    EXPECT_DOUBLE_EQ(r["SUMFROM"].toDouble(), 1000);
    // Now repaid: the command does nothing more.
    fake.dialogsShown.clear();
    // Once the debt is repaid, neither repayment command opens a dialog: both return Nothing.
    EXPECT_EQ(LiquidateDebtCommand(DebtTestContext(), DebtOwedToUs, id), DebtNext::Nothing());
    EXPECT_EQ(PartialDebtCommand(DebtTestContext(), DebtOwedToUs, id), DebtNext::Nothing());
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
}

TEST_F(DebtCommands, PartialRepaymentThroughTheDialogAndItsView)
{
    const qint64 id = ExampleDebt(DebtOwedToUs);
    fake.onDialog(QStringLiteral("PartialDebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TPartialDebtForm *>(d);
        EXPECT_EQ(dlg->edtReturnDate->text(), Today());
        EXPECT_EQ(dlg->edtNewDateTo->text(), Today(7));
        EXPECT_EQ(dlg->edtToPay->text(), QStringLiteral("1025.00"));
        EXPECT_FALSE(dlg->edtDescription->isEnabled());
        EXPECT_TRUE(dlg->cmbAccounts->isEnabled());
        // Selecting all and then typing replaces the field's text keystroke by keystroke, the way
        // a user would.
        dlg->edtPaySum->selectAll();
        QTest::keyClicks(dlg->edtPaySum, QStringLiteral("400"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    // A partial repayment closes the original row and continues the rest of the debt as a new row.
    // positionId is that new row's id, so the page lands on the remainder.
    const DebtNext next = PartialDebtCommand(DebtTestContext(), DebtOwedToUs, id);
    ASSERT_TRUE(next.reload);
    EXPECT_NE(next.positionId, id); // the remainder becomes current
    EXPECT_EQ(OperationRow(id)["DEBTSTATE"].toInt(), 3);
    EXPECT_DOUBLE_EQ(OperationRow(id)["PAYSUM"].toDouble(), 400);
    // Repaid what was owed on the day, 625 of it carried on as a new debt.
    EXPECT_DOUBLE_EQ(OperationRow(id)["SUMTO"].toDouble(), 1025);
    // The new row's principal is what was owed on the day minus the payment: 1025 - 400 = 625.
    EXPECT_DOUBLE_EQ(OperationRow(next.positionId)["SUMFROM"].toDouble(), 625);

    // The view shows what the repayment saw, locked, and writes nothing.
    const auto before = AllOperations();
    // Opening the partly repaid row again through EditDebtCommand shows a locked view. It has the
    // same figures as the repayment: 10 interest, 15 fine, 1025 to pay, 400 paid and 625 carried
    // on. The reference button and the new due date are hidden.
    fake.onDialog(QStringLiteral("PartialDebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TPartialDebtForm *>(d);
        EXPECT_EQ(dlg->edtPercentSum->text(), QStringLiteral("10.00"));
        EXPECT_EQ(dlg->edtFineSum->text(), QStringLiteral("15.00"));
        EXPECT_EQ(dlg->edtToPay->text(), QStringLiteral("1025.00"));
        EXPECT_EQ(dlg->edtPaySum->text(), QStringLiteral("400.00"));
        EXPECT_EQ(dlg->edtNewSum->text(), QStringLiteral("625.00"));
        EXPECT_FALSE(dlg->edtPaySum->isEnabled());
        EXPECT_FALSE(dlg->cmbAccounts->isEnabled());
        EXPECT_FALSE(dlg->btnRef1->isVisible());
        EXPECT_FALSE(dlg->edtNewDateTo->isVisible());
        return PressButton(d, QStringLiteral("btnOK"));
    });
    bool titleClicked = false;
    // Pressing OK in the view returns Nothing and writes no row.
    EXPECT_EQ(EditDebtCommand(DebtTestContext(), DebtOwedToUs, id, titleClicked), DebtNext::Nothing());
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(DebtCommands, FailedBookingsShowErrorAndWriteNothing)
{
    const qint64 id = ExampleDebt(DebtOwedToUs);
    // Makes the insert of the chain's new row fail. The table comparing equal to the snapshot
    // afterwards shows the original row's own update was not kept either.
    FailChainInserts();
    const auto before = AllOperations();
    fake.onDialog(QStringLiteral("PartialDebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TPartialDebtForm *>(d);
        dlg->edtPaySum->selectAll();
        QTest::keyClicks(dlg->edtPaySum, QStringLiteral("400"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    EXPECT_EQ(PartialDebtCommand(DebtTestContext(), DebtOwedToUs, id), DebtNext::Nothing());
    // The failure is reported once, with a single message.
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("ERROR !!!")});
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(DebtCommands, DeleteAsksWithTheStoredDescriptionAndPicksTheNeighbour)
{
    SeedDebt s;
    // The dates are fixed and the description has leading spaces. This shows the question quotes
    // the description exactly as stored, without trimming.
    s.issue = QDate(2026, 1, 1);
    s.due = QDate(2026, 1, 8);
    s.description = QStringLiteral("  Заём");
    // Three identical rows, so only their position in the list tells them apart.
    const qint64 a = InsertSeedDebt(s), b = InsertSeedDebt(s), c = InsertSeedDebt(s);
    QList<qint64> ids{a, b, c};
    // list(current) builds a DebtListView over ids captured by reference. Removing an id from ids
    // therefore changes what later calls see.
    auto list = [&ids](int current) { return DebtListView{int(ids.size()), current, [&ids](int i) { return ids[i]; }}; };

    // The first question is answered no: the command returns Nothing and row b stays.
    fake.confirmAnswers = {false};
    EXPECT_EQ(DeleteDebtCommand(DebtTestContext(), DebtOwedToUs, list(1)), DebtNext::Nothing());
    EXPECT_EQ(fake.confirmations,
              QStringList{QStringLiteral("Вы уверены, что хотите удалить запись \"  Заём\"?")});
    EXPECT_FALSE(OperationRow(b).isEmpty());

    // Deleting the middle row moves to the row after it, so b gives way to c.
    EXPECT_EQ(DeleteDebtCommand(DebtTestContext(), DebtOwedToUs, list(1)), DebtNext::Reload(c)); // the next
    EXPECT_TRUE(OperationRow(b).isEmpty());
    // ids is kept in step with the table so the list view describes the rows that remain.
    ids.removeAt(1);
    // Index 1 is now the last row, c. With no row after it, the previous row a becomes current.
    EXPECT_EQ(DeleteDebtCommand(DebtTestContext(), DebtOwedToUs, list(1)), DebtNext::Reload(a)); // last: previous
    ids.removeAt(1);
    // With a as the only row, the delete removes it and the command returns Reload with a's id.
    EXPECT_EQ(DeleteDebtCommand(DebtTestContext(), DebtOwedToUs, list(0)), DebtNext::Reload(a)); // only row
    EXPECT_TRUE(OperationRow(a).isEmpty());
    // An empty list with current -1 and no accessor returns Nothing.
    EXPECT_EQ(DeleteDebtCommand(DebtTestContext(), DebtOwedToUs, {0, -1, {}}), DebtNext::Nothing());
}

TEST_F(DebtCommands, DeleteOfARowThatItsChainContinuesIsRefusedNamingTheChain)
{
    // A partly repaid head row and, linked to it through operId, an open remainder of 625 issued
    // on the head's return date.
    SeedDebt s;
    s.issue = QDate(2026, 1, 1);
    s.due = QDate(2026, 1, 8);
    s.state = DebtPartlyRepaid;
    s.returnDate = QDate(2026, 1, 11);
    s.paySum = 400;
    s.repaidSum = 1025;
    s.repaidRate = 1;
    const qint64 head = InsertSeedDebt(s);
    s.operId = head;
    s.state = DebtOpen;
    s.issue = QDate(2026, 1, 11);
    s.returnDate = QDate();
    s.principal = 625;
    s.paySum = s.repaidSum = s.repaidRate = 0;
    const qint64 rest = InsertSeedDebt(s);
    const auto before = AllOperations();
    QList<qint64> ids{head, rest};
    const DebtListView list{2, 0, [&ids](int i) { return ids[i]; }};
    // Deleting the head while its remainder exists is refused before any question is asked. The
    // single message names the chain by description and issue date, in the form "Заём соседу" от
    // 01.01.2026.
    EXPECT_EQ(DeleteDebtCommand(DebtTestContext(), DebtOwedToUs, list), DebtNext::Nothing());
    EXPECT_TRUE(fake.confirmations.isEmpty());
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("\"Заём соседу\" от 01.01.2026"))) << fake.messages[0].toStdString();
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(DebtCommands, FailedDeleteKeepsTheRowAndStaysOnIt)
{
    const qint64 id = ExampleDebt(DebtOurs);
    // The deletion of this row is made to fail. The command shows the error, keeps the row, and
    // returns Reload on the same id so the page stays on it.
    FailDebtDeleteOf(id);
    EXPECT_EQ(DeleteDebtCommand(DebtTestContext(), DebtOurs, {1, 0, [id](int) { return id; }}), DebtNext::Reload(id));
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("ERROR !!!")});
    EXPECT_FALSE(OperationRow(id).isEmpty());
}

TEST_F(DebtCommands, JournalRoutesDebtRowsToTheViews)
{
    // This hooks the debt views into the journal's edit command. SetDebtViewRoutines({}) at the
    // end unhooks them so later tests start without them.
    InstallJournalDebtViews();
    struct Case {
        int kind, state;
        const char *dialog;
    } cases[] = {{DebtOwedToUs, DebtOpen, "DebtForm"},         {DebtOurs, DebtOpen, "DebtForm"},
                 {DebtOwedToUs, DebtRepaid, "LiquidateDebtForm"}, {DebtOurs, DebtRepaid, "LiquidateDebtForm"},
                 {DebtOwedToUs, DebtPartlyRepaid, "PartialDebtForm"},
                 {DebtOurs, DebtPartlyRepaid, "PartialDebtForm"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.state));
        const qint64 id = ExampleDebt(c.kind, c.state);
        const auto before = AllOperations();
        fake.dialogsShown.clear();
        // The handler captures c by reference. This is valid because the dialog is shown and
        // answered inside this loop iteration.
        fake.onDialog(QString::fromLatin1(c.dialog), [&c](QDialog *d) {
            // Locked views: nothing can be changed.
            for (auto *e : d->findChildren<QLineEdit *>())
                if (e->isVisible() && e->objectName().startsWith(QStringLiteral("edt"))) {
                    EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
                }
            for (auto *l : d->findChildren<QComboBox *>())
                EXPECT_FALSE(l->isEnabled()) << l->objectName().toStdString();
            if (c.state == DebtOpen) {
                // In the journal's view of an open debt, the reference button is hidden. The
                // account caption stays "Выдать со счета:" even for our page, unlike the page
                // command's dialog.
                EXPECT_FALSE(static_cast<TDebtForm *>(d)->btnRef->isVisible());
                // The journal's views leave the account caption as laid out.
                EXPECT_EQ(static_cast<TDebtForm *>(d)->lblAccount->text(), QStringLiteral("Выдать со счета:"));
            }
            return PressButton(d, QStringLiteral("btnCancel"));
        });
        JournalContext ctx;
        // A journal context that allows every command, so routing alone decides which view opens.
        ctx.commandEnabled = [](const QString &) { return true; };
        bool titleClicked = false;
        const JournalRow row = ReadJournalRow(id);
        // The journal routes the row by kind and state to the matching view. Viewing returns
        // Nothing and changes no row.
        EXPECT_EQ(ActionEditOperationExecute(ctx, row, titleClicked), JournalNext::Nothing());
        EXPECT_EQ(fake.dialogsShown, QStringList{QString::fromLatin1(c.dialog)});
        EXPECT_EQ(AllOperations(), before);
    }
    // Without Edit on the first debt page the repaid views show nothing; the
    // open debt's view needs only the journal's edit command.
    const qint64 repaid = ExampleDebt(DebtOurs, DebtRepaid);
    JournalContext noDebtEdit;
    // Only the journal's own edit command is allowed here.
    noDebtEdit.commandEnabled = [](const QString &n) { return n == QStringLiteral("ActionEditOperation"); };
    fake.dialogsShown.clear();
    bool titleClicked = false;
    ActionEditOperationExecute(noDebtEdit, ReadJournalRow(repaid), titleClicked);
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    // Removes the journal's debt views installed at the start.
    SetDebtViewRoutines({});
}

TEST_F(DebtCommands, RepaidViewWithRateZeroCannotCloseWithOk)
{
    // Issued 1 January, due 8 January, returned 11 January: 10 days of interest (10.00) and 3 days
    // past due (15.00). The view computes 1025.00 from these dates, not from the stored 1015.
    SeedDebt s;
    s.issue = QDate(2026, 1, 1);
    s.due = QDate(2026, 1, 8);
    s.state = DebtRepaid;
    s.returnDate = QDate(2026, 1, 11);
    s.paySum = 1015;
    s.repaidSum = 1015;
    s.repaidRate = 0;
    const qint64 id = InsertSeedDebt(s);
    fake.onDialog(QStringLiteral("LiquidateDebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TLiquidateDebtForm *>(d);
        EXPECT_EQ(dlg->edtReturnDate->text(), QStringLiteral("11.01.2026"));
        EXPECT_EQ(dlg->edtPercent->text(), QStringLiteral("10.00")); // 10 days at 0.1 % a day
        EXPECT_EQ(dlg->edtFineSum->text(), QStringLiteral("15.00"));
        EXPECT_EQ(dlg->edtToPay->text(), QStringLiteral("1025.00"));
        // The stored rate 0 makes OK fail with the rate message and leaves the dialog open. Only
        // Cancel closes it.
        EXPECT_EQ(PressButton(d, QStringLiteral("btnOK")), QDialog::Rejected);
        return PressButton(d, QStringLiteral("btnCancel"));
    });
    ViewRepaidDebt(DebtTestContext(), id);
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Введите курс !")});
}
