// The journal's operation commands: routing by kind, the dialog-driven
// bookings, the commission views and deletion.
#include "frmoperation.h"
#include "journaltestutil.h"
#include "operationcommands.h"

#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "programstate.h"
#include "statement.h"
#include "storedtable.h"
#include "testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The lambda captures the id list by value, so the view stays usable after the argument is gone.
JournalListView ListOf(const QList<qint64> &ids, int current)
{
    return {int(ids.size()), current, [ids](int i) { return ids.at(i); }};
}

// Every routine records its name and answers with a reload on the row.
OperationRoutines Recording(QStringList &calls)
{
    OperationRoutines r;
    // Each routine holds calls by reference, so the list must outlive the OperationRoutines built
    // here.
    auto rec = [&calls](const char *name) {
        return [&calls, name](const JournalContext &ctx, const JournalRow &row) {
            calls << QString::fromLatin1(name);
            // A routine answers with a reload on the row and the context's account, so a test can
            // tell its result was passed through.
            return JournalNext::Reload(row.id, ctx.accountId);
        };
    };
// Stringizing the member name makes the recorded name exactly the member that was invoked.
#define TOBRIX_REC(m) r.m = rec(#m)
    TOBRIX_REC(EditIncome);
    TOBRIX_REC(EditOutcome);
    TOBRIX_REC(ViewCommissionTo);
    TOBRIX_REC(ViewCommissionFrom);
    TOBRIX_REC(EditConvert);
    TOBRIX_REC(EditTransferFrom);
    TOBRIX_REC(EditTransferTo);
    TOBRIX_REC(EditDebt);
    TOBRIX_REC(EditLiquidateDebtFromAccount);
    TOBRIX_REC(EditPartialDebtFromAccount);
    TOBRIX_REC(EditDebtTo);
    TOBRIX_REC(EditLiquidateDebtToFromAccount);
    TOBRIX_REC(EditPartialDebtToFromAccount);
    TOBRIX_REC(CopyIncome);
    TOBRIX_REC(CopyOutcome);
    TOBRIX_REC(CopyConvert);
    TOBRIX_REC(CopyTransferFrom);
    TOBRIX_REC(CopyTransferTo);
#undef TOBRIX_REC
    return r;
}

TOperationForm *Form(QDialog *d)
{
    // Valid only for dialogs registered as "OperationForm", which are TOperationForm instances.
    return static_cast<TOperationForm *>(d);
}

} // namespace

// ---------------------------------------------------------------------------
// Routing (no database)

TEST(OperationRouting, EditAndCopyRouteByKindCommissionAndDebtState)
{
    // An empty edit means no routine runs and the command returns Nothing. Commission and debt
    // rows can never be copied.
    struct Case {
        int type, isCommission, debtState;
        const char *edit; // "" for none
        const char *copy;
    } cases[] = {
        {1, 0, 0, "EditIncome", "CopyIncome"},
        {1, 1, 0, "ViewCommissionTo", ""},
        {2, 0, 0, "EditOutcome", "CopyOutcome"},
        {2, 1, 0, "ViewCommissionFrom", ""},
        {3, 0, 0, "EditConvert", "CopyConvert"},
        {4, 0, 0, "EditTransferFrom", "CopyTransferFrom"},
        {5, 0, 0, "EditTransferTo", "CopyTransferTo"},
        {5, 1, 0, "EditTransferTo", ""},
        {6, 0, 1, "EditDebt", ""},
        {6, 0, 2, "EditLiquidateDebtFromAccount", ""},
        {6, 0, 3, "EditPartialDebtFromAccount", ""},
        {6, 0, 0, "", ""},
        {6, 0, 4, "", ""},
        {7, 0, 1, "EditDebtTo", ""},
        {7, 0, 2, "EditLiquidateDebtToFromAccount", ""},
        {7, 0, 3, "EditPartialDebtToFromAccount", ""},
        {7, 0, 9, "", ""},
        {0, 0, 0, "", ""},
        {8, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " commission " << c.isCommission << " state "
                                        << c.debtState);
        QStringList calls;
        const OperationRoutines r = Recording(calls);
        // Row id 42, with the case's type, commission flag and debt state.
        const JournalRow row{42, c.type, c.isCommission, c.debtState, 0};
        const JournalContext ctx = Context(3);
        bool title = false;

        const JournalNext edit = ActionEditOperationExecute(ctx, row, title, r);
        EXPECT_EQ(calls, QString(c.edit).isEmpty() ? QStringList{} : QStringList{c.edit});
        // A routine was reached exactly when Reload(42, 3) comes back, which is the recording
        // routine's answer for this context.
        EXPECT_EQ(edit, QString(c.edit).isEmpty() ? JournalNext::Nothing() : JournalNext::Reload(42, 3));

        calls.clear();
        const JournalNext copy = ActionCopyOperationExecute(ctx, row, r);
        EXPECT_EQ(calls, QString(c.copy).isEmpty() ? QStringList{} : QStringList{c.copy});
        EXPECT_EQ(copy, QString(c.copy).isEmpty() ? JournalNext::Nothing() : JournalNext::Reload(42, 3));
    }
}

TEST(OperationRouting, DisabledCommandsAndAnEmptyJournalDoNothing)
{
    QStringList calls;
    const OperationRoutines r = Recording(calls);
    const JournalRow income{7, 1, 0, 0, 0};
    bool title = false;
    // Each context allows only the other command, so neither call may route.
    ActionEditOperationExecute(Context(1, {"ActionCopyOperation"}), income, title, r);
    ActionCopyOperationExecute(Context(1, {"ActionEditOperation"}), income, r);
    // A default JournalRow stands for an empty journal, and neither command acts on it.
    ActionEditOperationExecute(Context(1), JournalRow{}, title, r);
    ActionCopyOperationExecute(Context(1), JournalRow{}, r);
    JournalContext none; // no gate at all allows nothing
    ActionEditOperationExecute(none, income, title, r);
    EXPECT_TRUE(calls.isEmpty());
}

TEST(OperationRouting, TitleClickSwallowsOneEditButNotACopy)
{
    QStringList calls;
    const OperationRoutines r = Recording(calls);
    const JournalRow income{7, 1, 0, 0, 0};
    bool title = true;
    // A copy leaves the title flag set. Only an edit consumes it.
    ActionCopyOperationExecute(Context(1), income, r);
    EXPECT_TRUE(title);
    // The first edit after a title click returns Nothing, calls no routine and clears the flag.
    // The next edit routes normally.
    EXPECT_EQ(ActionEditOperationExecute(Context(1), income, title, r), JournalNext::Nothing());
    EXPECT_FALSE(title);
    EXPECT_EQ(calls, QStringList{"CopyIncome"});
    ActionEditOperationExecute(Context(1), income, title, r);
    EXPECT_EQ(calls, (QStringList{"CopyIncome", "EditIncome"}));
}

TEST(OperationRouting, NeighbourAfterDelete)
{
    // 10 is the operation, 11 its commission row.
    struct Case {
        // Ids in journal order, the current index, the ids being deleted, and the row to land on
        // (0 for none).
        QList<qint64> ids;
        int current;
        QSet<qint64> gone;
        qint64 want;
    } cases[] = {
        {{10, 11, 12, 13}, 0, {10, 11}, 12}, // next surviving row
        {{12, 10, 13, 11}, 1, {10, 11}, 13},
        {{12, 13, 10, 11}, 2, {10, 11}, 13}, // last surviving: the one before
        {{12, 13, 10}, 2, {10}, 13},
        {{10, 11}, 0, {10, 11}, 0},          // nothing survives
        {{10}, 0, {10}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NeighbourAfterDelete(ListOf(c.ids, c.current), c.gone), c.want) << c.current;
}

// ---------------------------------------------------------------------------
// Commands on a desktop database

class OperationCommands : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // Skips the message setup when the desktop database is unavailable.
        if (IsSkipped() || HasFailure())
            return;
        SetSharedMessages(false);
    }
    // An income of 200 with a commission of 3 and its commission row.
    qint64 IncomeWithCommission(qint64 account = 1, const QString &description = "Зарплата")
    {
        // Rate 28 and commission sum 4 differ from the dialog's defaults of 30 and 3.00, so copy
        // and edit tests can tell stored values from defaults.
        OperationValues v;
        v.date = QDate(2025, 12, 1);
        v.number = "5";
        v.description = description;
        v.currencyId = 1;
        v.sum = 200;
        v.rate = 28;
        v.commission = 1.5;
        v.commissionSum = 4;
        return InsertIncomeOutcome(OperIncome, account, v);
    }
    // Scripts the dialogs and records the messages, confirmations and dialogs shown.
    FakeUi fake;
};

TEST_F(OperationCommands, NewOperationDialogDefaults)
{
    // Ten seeded rows make the proposed number "11".
    SeedOperations(10);
    struct Case {
        bool english;
        int kind;
        const char *caption, *isSign;
    } cases[] = {
        {false, OperIncome, "Приход", "расходовать со счета"},
        {false, OperOutcome, "Расход", "приходовать на счет"},
        {true, OperIncome, "Income", "from account"},
        {true, OperOutcome, "Outlay", "to account"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        SetSharedMessages(c.english);
        fake.onDialog("OperationForm", [&](QDialog *d) {
            TOperationForm *f = Form(d);
            EXPECT_EQ(f->windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(f->IsSign->text(), QString::fromUtf8(c.isSign));
            EXPECT_FALSE(f->IsSign->isChecked());
            EXPECT_FALSE(f->CheckBoxPlan->isChecked());
            EXPECT_EQ(f->edtOperNumber->text(), "11");
            EXPECT_EQ(f->edtDate->text(), QDate::currentDate().toString("dd.MM.yyyy"));
            EXPECT_EQ(TOperationForm::ChosenId(f->cmbCurrency), 1);
            EXPECT_EQ(f->lblCurrencyCommissionSum->text(), "RUB");
            EXPECT_EQ(f->edtRate->text(), "30.0000");
            EXPECT_EQ(f->lblCurrency->text(), "RUB/USD");
            for (QComboBox *list : {f->cmbArticles, f->cmbProjects, f->cmbContragents})
                EXPECT_EQ(TOperationForm::ChosenId(list), 1);
            // Cancelling books nothing, so the count still reads 10 after all four cases.
            return PressButton(d, "btnCancel");
        });
        const JournalContext ctx = Context(1);
        EXPECT_EQ(c.kind == OperIncome ? ActionIncomeExecute(ctx) : ActionOutcomeExecute(ctx), JournalNext::Nothing());
    }
    EXPECT_EQ(OperationCount(), 10);
}

TEST_F(OperationCommands, NewIncomeThroughTheDialogBooksAndPositionsOnIt)
{
    SeedOperations(10);
    fake.onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *f = Form(d);
        f->edtDescription->setText("Зарплата");
        // Selecting all first makes the typed digits replace the field's default text.
        f->edtSum->selectAll();
        QTest::keyClicks(f->edtSum, "200");
        f->edtCommissionSum->selectAll();
        QTest::keyClicks(f->edtCommissionSum, "3");
        // Finishing the commission sum derives the percent from it: 3 of 200 is the 1.5 checked
        // below.
        f->edtCommissionSumEditingDone();
        return PressButton(d, "btnOK");
    });
    const JournalNext next = ActionIncomeExecute(Context(1));
    ASSERT_TRUE(next.reload);
    EXPECT_EQ(next.accountId, 1);
    const QVariantMap op = OperationRow(next.positionId);
    EXPECT_EQ(op["OPERTYPE"].toInt(), 1);
    EXPECT_EQ(op["OPERNUMBER"].toString(), "11");
    EXPECT_DOUBLE_EQ(op["SUMTO"].toDouble(), 200);
    EXPECT_DOUBLE_EQ(op["COMMISSION"].toDouble(), 1.5);
    EXPECT_EQ(dateFromVariant(op["OPERDATE"]), QDate::currentDate());
    ASSERT_EQ(OperationCount(), 12);
    const QVariantMap c = AllOperations().last();
    EXPECT_EQ(c["OPERID"].toLongLong(), next.positionId);
    // Ten seeded rows, the income as 11 and its commission row as 12.
    EXPECT_EQ(c["OPERNUMBER"].toString(), "11/12");
    EXPECT_EQ(DecodeStoredText(c["DESCRIPTION"].toString()), "Комиссия за Зарплата (1.5 % от 200.00) на счет");
}

TEST_F(OperationCommands, NewOperationNeedsAnAccountAndItsRight)
{
    struct Case {
        bool english;
        qint64 account;
        QStringList allowed;
        bool income;
        QStringList messages;
    } cases[] = {
        {false, -1, {"*"}, true, {"Следует выбрать счет !!!"}},
        {true, -1, {"*"}, false, {"Please select account !!!"}},
        {false, 1, {"ActionOutcome"}, true, {}},
        {false, 1, {"ActionIncome"}, false, {}},
        {false, -1, {"ActionIncome"}, false, {}},
    };
    for (const Case &c : cases) {
        SetSharedMessages(c.english);
        fake.messages.clear();
        fake.dialogsShown.clear();
        const JournalContext ctx = Context(c.account, c.allowed);
        EXPECT_EQ(c.income ? ActionIncomeExecute(ctx) : ActionOutcomeExecute(ctx), JournalNext::Nothing());
        EXPECT_EQ(fake.messages, c.messages);
        EXPECT_TRUE(fake.dialogsShown.isEmpty());
    }
    EXPECT_EQ(OperationCount(), 0);
}

TEST_F(OperationCommands, AFailedBookingShowsTheErrorAndWritesNothing)
{
    SeedOperations(2);
    const QList<QVariantMap> before = AllOperations();
    FailCommissionInserts();
    fake.onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *f = Form(d);
        f->edtDescription->setText("x");
        f->edtSum->setText("100");
        f->edtCommissionSum->setText("1");
        return PressButton(d, "btnOK");
    });
    // The failed booking returns Nothing and reports the database's own error text in one message.
    EXPECT_EQ(ActionOutcomeExecute(Context(1)), JournalNext::Nothing());
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains("refused by the test")) << fake.messages[0].toStdString();
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(OperationCommands, CopyKeepsTheRowsValuesAndBooksOnTheSelectorsAccount)
{
    // The copy's dialog shows stored values and proposes number "3", since two rows exist.
    const qint64 src = IncomeWithCommission(1);
    state().CurrentUserID = 2;
    fake.onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *f = Form(d);
        EXPECT_EQ(f->windowTitle(), "Приход");
        EXPECT_EQ(f->edtDate->text(), "01.12.2025");
        EXPECT_EQ(f->edtRate->text(), "28.0000"); // stored, not today's 30
        EXPECT_EQ(f->edtSum->text(), "200.00");
        EXPECT_EQ(f->edtCommission->text(), "1.50");
        EXPECT_EQ(f->edtCommissionSum->text(), "4.00"); // stored, not 3.00
        EXPECT_EQ(f->edtOperNumber->text(), "3");
        EXPECT_EQ(f->edtDescription->text(), "Зарплата");
        EXPECT_EQ(f->lblCurrency->text(), "RUB/USD");
        return PressButton(d, "btnOK");
    });
    const JournalNext next = ActionCopyOperationExecute(Context(5), ReadJournalRow(src));
    ASSERT_TRUE(next.reload);
    EXPECT_NE(next.positionId, src);
    // The copy lands on account 5 from the context, and the current user 2 becomes its author.
    EXPECT_EQ(next.accountId, 5);
    const QVariantMap copy = OperationRow(next.positionId);
    EXPECT_EQ(copy["ACCOUNTID"].toInt(), 5);
    EXPECT_EQ(copy["OUSERID"].toInt(), 2);
    EXPECT_DOUBLE_EQ(copy["RATETO"].toDouble(), 28);
    EXPECT_EQ(copy["OPERNUMBER"].toString(), "3");
    EXPECT_EQ(dateFromVariant(copy["OPERDATE"]), QDate(2025, 12, 1));
    EXPECT_EQ(CountWhere("OPERID = :P AND ACCOUNTID = 5", {{"P", next.positionId}}), 1);
    // The source pair plus the copy's income and commission row make 4.
    EXPECT_EQ(OperationCount(), 4);
}

TEST_F(OperationCommands, CopyNeedsTheRightOfTheKindItCreatesAndAnAccount)
{
    const qint64 src = IncomeWithCommission(1);
    const JournalRow row = ReadJournalRow(src);
    // Copying an income needs the ActionIncome right, which this context lacks, so no dialog
    // opens.
    EXPECT_EQ(ActionCopyOperationExecute(Context(1, {"ActionCopyOperation", "ActionOutcome"}), row),
              JournalNext::Nothing());
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    // With no account chosen, the copy stops at the select-account prompt.
    EXPECT_EQ(ActionCopyOperationExecute(Context(-1), row), JournalNext::Nothing());
    EXPECT_EQ(fake.messages, QStringList{"Следует выбрать счет !!!"});
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    EXPECT_EQ(OperationCount(), 2);
}

TEST_F(OperationCommands, EditInTheAllAccountsViewKeepsTheRowsAccount)
{
    // Context -1 is the view of all accounts, so the row's own account 3 must be kept by the edit.
    const qint64 id = IncomeWithCommission(3, "  Зарплата");
    fake.onDialog("OperationForm", [](QDialog *d) {
        TOperationForm *f = Form(d);
        EXPECT_EQ(f->edtOperNumber->text(), "5");
        EXPECT_EQ(f->edtDescription->text(), "Зарплата");
        EXPECT_EQ(f->edtCommissionSum->text(), "4.00");
        f->edtSum->setText("300");
        f->edtCommissionSum->setText("6");
        return PressButton(d, "btnOK");
    });
    bool title = false;
    EXPECT_EQ(ActionEditOperationExecute(Context(-1), ReadJournalRow(id), title), JournalNext::Reload(id, -1));
    EXPECT_DOUBLE_EQ(OperationRow(id)["SUMTO"].toDouble(), 300);
    ASSERT_EQ(OperationCount(), 2);
    const QVariantMap c = AllOperations().last();
    EXPECT_EQ(c["ACCOUNTID"].toInt(), 3);
    EXPECT_DOUBLE_EQ(c["SUMTO"].toDouble(), 6);
    // The income took key 1 and its commission row key 2, and the edit keeps "5/2" on the
    // replacement row.
    EXPECT_EQ(c["OPERNUMBER"].toString(), "5/2");
}

TEST_F(OperationCommands, AFailedEditShowsErrorAndChangesNothing)
{
    const qint64 id = IncomeWithCommission(1);
    const QList<QVariantMap> before = AllOperations();
    FailCommissionInserts();
    fake.onDialog("OperationForm", [](QDialog *d) {
        Form(d)->edtSum->setText("999");
        return PressButton(d, "btnOK");
    });
    // Calls the income editor directly. The failure is reported only as the generic "ERROR !!!"
    // message.
    EXPECT_EQ(EditIncome(Context(1), ReadJournalRow(id)), JournalNext::Nothing());
    EXPECT_EQ(fake.messages, QStringList{"ERROR !!!"});
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(OperationCommands, CommissionViewShowsTheRowReadOnly)
{
    // Even with 8 rate decimals set, the rate field below shows four.
    state().RateDecimals = 8;
    const qint64 parent = IncomeWithCommission(1);
    // A commission row that is not read from the parent booking, so the view must show this row's
    // own values.
    const qint64 view = InsertRawOperation({{"OPERTYPE", 2}, {"ISCOMMISSION", 1}, {"OPERID", parent},
                                            {"OPERDATE", QDate(2025, 12, 1)}, {"ACCOUNTID", 1},
                                            {"CURRFROMID", 1}, {"SUMFROM", 2.5}, {"SUMTO", 0.0},
                                            {"RATEFROM", 30.12345678}, {"PLAN", 1}, {"OPERNUMBER", "5/9"},
                                            {"DESCRIPTION", EncodeStoredText(" Комиссия за X")},
                                            {"ARTICLEID", 2}, {"PROJECTID", 1}, {"CONTRAGENTID", 1},
                                            {"OUSERID", 1}, {"EDITOUSERID", 1}});
    const QList<QVariantMap> before = AllOperations();
    // The title stays "Комиссия" in both languages.
    for (bool english : {false, true}) {
        SetSharedMessages(english);
        fake.onDialog("OperationForm", [](QDialog *d) {
            TOperationForm *f = Form(d);
            EXPECT_EQ(f->windowTitle(), "Комиссия");
            EXPECT_EQ(f->edtRate->text(), "30.1235");
            EXPECT_EQ(f->edtSum->text(), "2.50");
            EXPECT_EQ(f->edtCommission->text(), "0.00");
            EXPECT_EQ(f->edtCommissionSum->text(), "0.00");
            EXPECT_EQ(f->edtOperNumber->text(), "5/9");
            EXPECT_EQ(f->edtDescription->text(), "Комиссия за X");
            EXPECT_TRUE(f->CheckBoxPlan->isChecked());
            EXPECT_EQ(TOperationForm::ChosenId(f->cmbArticles), 2);
            EXPECT_FALSE(f->edtSum->isEnabled());
            EXPECT_FALSE(f->IsSign->isVisible());
            EXPECT_FALSE(f->btnRef->isVisible());
            return PressButton(d, "btnOK");
        });
        bool title = false;
        // Pressing OK in the read-only view changes nothing and returns Nothing.
        EXPECT_EQ(ActionEditOperationExecute(Context(1), ReadJournalRow(view), title), JournalNext::Nothing());
    }
    EXPECT_EQ(fake.dialogsShown.size(), 2);
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(OperationCommands, DeleteAsksWithTheDescriptionAndLandsOnTheNeighbour)
{
    const qint64 a = IncomeWithCommission(1, "   Зарплата");
    // The commission row is inserted right after its income, so its key is one higher.
    const qint64 aComm = a + 1;
    ASSERT_EQ(OperationRow(aComm)["OPERID"].toLongLong(), a);
    const qint64 b = IncomeWithCommission(1, "Аренда");
    const QList<qint64> shown = {a, aComm, b, b + 1};

    fake.confirmAnswers = {false};
    // A declined confirmation deletes nothing. The question quotes the description without its
    // leading spaces.
    EXPECT_EQ(ActionDeleteOperationExecute(Context(1), ReadJournalRow(a), ListOf(shown, 0)), JournalNext::Nothing());
    EXPECT_EQ(fake.confirmations, QStringList{"Вы уверены, что хотите удалить запись \"Зарплата\"?"});
    EXPECT_EQ(OperationCount(), 4);

    // Deleting a also takes its commission row and lands on b, the first surviving row after them.
    EXPECT_EQ(ActionDeleteOperationExecute(Context(1), ReadJournalRow(a), ListOf(shown, 0)),
              JournalNext::Reload(b, 1));
    EXPECT_TRUE(OperationRow(a).isEmpty());
    EXPECT_TRUE(OperationRow(aComm).isEmpty());
    EXPECT_EQ(OperationCount(), 2);
}

TEST_F(OperationCommands, DeleteConfirmationOfAnEmptyDescription)
{
    // A conversion row with no description. The question then quotes an empty string.
    const qint64 id = InsertRawOperation({{"OPERTYPE", 3}, {"OPERDATE", QDate(2026, 1, 1)}, {"ACCOUNTID", 1},
                                          {"ISCOMMISSION", 0}, {"OUSERID", 1}, {"EDITOUSERID", 1}});
    SetSharedMessages(true);
    ActionDeleteOperationExecute(Context(1), ReadJournalRow(id), ListOf({id}, 0));
    EXPECT_EQ(fake.confirmations, QStringList{"Delete record \"\"?"});
    EXPECT_EQ(OperationCount(), 0);
}

TEST_F(OperationCommands, DeleteAndCopyIgnoreCommissionAndDebtRows)
{
    const qint64 parent = IncomeWithCommission(1);
    const qint64 debt = InsertRawOperation({{"OPERTYPE", 6}, {"DEBTSTATE", 1}, {"ISDEBT", 1}, {"ACCOUNTID", 1},
                                            {"OPERDATE", QDate(2026, 1, 1)}, {"OUSERID", 1}, {"EDITOUSERID", 1}});
    const QList<QVariantMap> before = AllOperations();
    // Neither a commission row nor a debt row can be deleted or copied from here, and no prompt is
    // shown.
    for (qint64 id : {parent + 1, debt}) {
        const JournalRow row = ReadJournalRow(id);
        EXPECT_EQ(ActionDeleteOperationExecute(Context(1), row, ListOf({id}, 0)), JournalNext::Nothing());
        EXPECT_EQ(ActionCopyOperationExecute(Context(1), row), JournalNext::Nothing());
    }
    EXPECT_TRUE(fake.confirmations.isEmpty());
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(OperationCommands, DeleteCommandNeedsItsRight)
{
    const qint64 id = IncomeWithCommission(1);
    // Holding only the edit right is not enough to delete, so no question is asked.
    EXPECT_EQ(ActionDeleteOperationExecute(Context(1, {"ActionEditOperation"}), ReadJournalRow(id), ListOf({id}, 0)),
              JournalNext::Nothing());
    EXPECT_TRUE(fake.confirmations.isEmpty());
    EXPECT_EQ(OperationCount(), 2);
}

TEST_F(OperationCommands, AFailedDeleteKeepsEveryRowAndShowsError)
{
    const qint64 id = IncomeWithCommission(1);
    const QList<QVariantMap> before = AllOperations();
    FailDeleteOf(id); // the commission row would go first
    // The failed delete stays on the same row and account, and shows the generic error.
    EXPECT_EQ(ActionDeleteOperationExecute(Context(1), ReadJournalRow(id), ListOf({id, id + 1}, 0)),
              JournalNext::Reload(id, 1));
    EXPECT_EQ(fake.messages, QStringList{"ERROR !!!"});
    EXPECT_EQ(AllOperations(), before);
}

// ---------------------------------------------------------------------------
// Deletion's rows on both kinds

// What a booking keeps, on either kind: the largest rate and percent as
// typed, and no text altered in silence.
class OperationValuesKept : public BothKinds {
protected:
    // Same setup as Bookings, run on both database kinds.
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        SetSharedMessages(false);
    }
    FakeUi fake;
};

TEST_P(OperationValuesKept, TheLargestRateAndPercentAreBookedAsTypedAndOneDigitBeyondIsNotTyped)
{
    struct Case {
        // typed is what the user enters; held is the field text while editing; left is the text
        // after leaving the field; booked is the stored value.
        const char *field, *typed, *held, *left, *column;
        double booked;
    } cases[] = {
        {"edtRate", "9999999.99999999", "9999999.99999999", "9999999.99999999", "RATETO", 9999999.99999999},
        {"edtRate", "99999999", "9999999", "9999999.0000", "RATETO", 9999999},
        {"edtRate", "1.123456789", "1.12345678", "1.12345678", "RATETO", 1.12345678},
        {"edtCommission", "9999999.99999999", "9999999.99999999", "9999999.99999999", "COMMISSION", 9999999.99999999},
        {"edtCommission", "99999999", "9999999", "9999999.00", "COMMISSION", 9999999},
        {"edtCommission", "1.123456789", "1.12345678", "1.12345678", "COMMISSION", 1.12345678},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << ' ' << c.typed);
        QString held, left;
        fake.onDialog("OperationForm", [&](QDialog *d) {
            TOperationForm *f = Form(d);
            f->edtDescription->setText("x");
            f->edtSum->setText("1");
            auto *field = f->findChild<QLineEdit *>(QLatin1String(c.field));
            field->selectAll();
            QTest::keyClicks(field, QLatin1String(c.typed));
            held = field->text();
            // Leaving it shows what it holds.
            field == f->edtRate ? f->edtRateEditingDone() : f->edtCommissionEditingDone();
            left = field->text();
            return PressButton(d, "btnOK");
        });
        const JournalNext next = ActionIncomeExecute(Context(1));
        EXPECT_EQ(held, QLatin1String(c.held));
        EXPECT_EQ(left, QLatin1String(c.left)); // never rounded on leaving
        ASSERT_TRUE(next.reload);
        EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
        // Exact equality, so any rounding of the stored double would fail the case.
        EXPECT_EQ(OperationRow(next.positionId)[QLatin1String(c.column)].toDouble(), c.booked);
        fake.messages.clear();
    }
}

TEST_P(OperationValuesKept, ADescriptionTheStoredFormCannotCarryIsRefusedNamingItsField)
{
    SeedOperations(2);
    const QList<QVariantMap> before = AllOperations();
    // Half of a surrogate pair: no UTF-8 holds it, and nothing may stand in
    // its place unsaid.
    const QString broken = QStringLiteral("Зарплата ") + QChar(0xD83D) + QStringLiteral(" за май");
    for (bool english : {false, true}) {
        SetSharedMessages(english);
        fake.messages.clear();
        bool stayedOpen = false;
        fake.onDialog("OperationForm", [&](QDialog *d) {
            TOperationForm *f = Form(d);
            f->edtDescription->setText(broken);
            f->edtSum->setText("100");
            // OK must neither accept nor close the dialog. The test then cancels it so the command
            // can return.
            stayedOpen = PressButton(d, "btnOK") != QDialog::Accepted && d->isVisible();
            return PressButton(d, "btnCancel");
        });
        EXPECT_EQ(ActionIncomeExecute(Context(1)), JournalNext::Nothing());
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(fake.messages.size(), 1);
        // The message names the field in the current language.
        EXPECT_TRUE(fake.messages[0].contains(english ? QStringLiteral("\"Description\"") : QStringLiteral("«Описание»")))
            << fake.messages[0].toStdString();
    }
    // The booking itself refuses it too, whoever calls it.
    OperationValues v;
    v.date = QDate(2025, 12, 1);
    v.description = broken;
    v.currencyId = 1;
    v.sum = 100;
    v.rate = 30;
    // Calling the booking directly throws ValueRefused, and no row is written.
    EXPECT_THROW(InsertIncomeOutcome(OperIncome, 1, v), ValueRefused);
    EXPECT_EQ(AllOperations(), before);
}

TOBRIX_BOTH_KINDS(OperationValuesKept);

class OperationDeletion : public BothKinds {
protected:
    // Inserts a bare row. An operId of 0 leaves OPERID unset.
    qint64 Row(int type, qint64 operId, int isCommission, qint64 account)
    {
        QMap<QString, QVariant> c{{"OPERTYPE", type}, {"ISCOMMISSION", isCommission}, {"ACCOUNTID", account},
                                  {"OPERDATE", QDate(2026, 2, 2)}, {"OUSERID", 1}, {"EDITOUSERID", 1}};
        if (operId > 0)
            c.insert("OPERID", operId);
        return InsertRawOperation(c);
    }
    void Link(qint64 id, qint64 operId)
    {
        // The outgoing leg is inserted before the incoming one exists, so its link is set
        // afterwards.
        Statement st(conn(), "UPDATE OPERATION SET OPERID = :O WHERE ID = :ID");
        st.bindInt("O", operId).bindInt("ID", id);
        st.exec();
    }
};

TEST_P(OperationDeletion, EitherLegOfATransferTakesAllFourRows)
{
    // Each pass builds a fresh transfer with a commission row on each leg, plus one unrelated row
    // that must survive.
    for (bool outgoing : {true, false}) {
        SCOPED_TRACE(outgoing ? "outgoing leg" : "incoming leg");
        const qint64 unrelated = Row(1, 0, 0, 1);
        const qint64 from = Row(4, 0, 0, 1);
        const qint64 to = Row(5, from, 0, 2);
        Link(from, to);
        const qint64 fromComm = Row(2, from, 1, 1);
        const qint64 toComm = Row(2, to, 1, 2);
        // Starting from either leg, the returned set lists the transfer's four ids.
        const QSet<qint64> gone = DeleteOperation(outgoing ? from : to);
        EXPECT_EQ(gone, (QSet<qint64>{from, to, fromComm, toComm}));
        for (qint64 id : {from, to, fromComm, toComm})
            EXPECT_TRUE(OperationRow(id).isEmpty()) << id;
        EXPECT_FALSE(OperationRow(unrelated).isEmpty());
    }
}

TEST_P(OperationDeletion, IncomeOutcomeAndConversionTakeTheirCommissionRows)
{
    // A commission row of either direction goes with its income, outcome or conversion parent.
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        const qint64 op = Row(type, 0, 0, 1);
        const qint64 c1 = Row(1, op, 1, 1);
        const qint64 c2 = Row(2, op, 1, 1);
        const qint64 other = Row(1, 0, 0, 1);
        EXPECT_EQ(DeleteOperation(op), (QSet<qint64>{op, c1, c2}));
        EXPECT_EQ(CountWhere("OPERID = :P", {{"P", op}}), 0);
        EXPECT_FALSE(OperationRow(other).isEmpty());
    }
}

TEST_P(OperationDeletion, AFailureInTheMiddleLeavesEveryRow)
{
    const qint64 from = Row(4, 0, 0, 1);
    const qint64 to = Row(5, from, 0, 2);
    Link(from, to);
    Row(2, from, 1, 1);
    Row(2, to, 1, 2);
    const QList<QVariantMap> before = AllOperations();
    FailDeleteOf(from); // the other leg and the commissions go first
    // Deleting the incoming leg reaches the outgoing one last, and its failure must undo the
    // deletes already done.
    EXPECT_THROW(DeleteOperation(to), DbError);
    EXPECT_EQ(AllOperations(), before);
    EXPECT_EQ(conn().transactionDepth(), 0);
}

TOBRIX_BOTH_KINDS(OperationDeletion);
