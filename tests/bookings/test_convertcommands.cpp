// The conversion commands through their dialog, driven by FakeUi: a new
// conversion, a copy and an edit, their presets, rights and failures.
#include "exchangecommands.h"
#include "frmconvert.h"
#include "frmoperation.h"
#include "journaltestutil.h"
#include "converttestutil.h"

#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Only dialogs registered as "ConvertForm" are passed here, so the cast reaches the form's fields.
TConvertForm *Form(QDialog *d)
{
    return static_cast<TConvertForm *>(d);
}

// The id behind the list's chosen item, as the operation form reads it.
qint64 Id(const QComboBox *list)
{
    return TOperationForm::ChosenId(list);
}

// Adds a named ARTICLE or PROJECT row authored by user 1 and returns its new id.
qint64 Insert(const QString &table, const QString &name)
{
    // Table names are the test's own constants.
    Statement st(conn(), QStringLiteral("INSERT INTO %1 (DESCRIPTION, OUSERID, EDITOUSERID) "
                                                 "VALUES (:D, 1, 1)").arg(table));
    st.bindText("D", name);
    return st.execInsert(table);
}

} // namespace

// Unlike the bookings tests, these run on the desktop database kind only.
class ConvertCommands : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // A skipped database or a failed base setup leaves nothing to test.
        if (IsSkipped() || HasFailure())
            return;
        SetSharedMessages(false);
    }
    // A stored conversion of 3000 RUB into 100 USD at 28, commissions 1.5 %
    // and 2 % with amounts that do not follow from them (99 and 7).
    qint64 StoredConversion(qint64 account = 1)
    {
        ExchangeValues v = SampleExchange();
        v.description = "  Обмен";
        v.rateFrom = v.rateTo = 28;
        v.commission = 1.5;
        v.commissionSum = 99;
        v.commissionTo = 2;
        v.commissionSumTo = 7;
        v.isSign = true;
        v.plan = true;
        v.articleId = 2;
        return InsertConversion(account, v);
    }
    // Records the messages and dialogs shown and answers each dialog through the callback given by
    // onDialog.
    FakeUi fake;
};

TEST_F(ConvertCommands, NewConversionPresets)
{
    SeedOperations(10);
    // These names sort before the seeded ones, so they are what the form selects first.
    const qint64 firstArticle = Insert("ARTICLE", "Аванс");
    const qint64 firstProject = Insert("PROJECT", "Авто");
    struct Case {
        bool english;
        const char *caption, *isSign, *isSignTo;
    } cases[] = {
        {false, "Конвертация", "приходовать на счет", "расходовать со счета"},
        {true, "Currency exchange", "to account", "from account"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        SetSharedMessages(c.english);
        // Checks the presets, then cancels, so nothing may be written.
        fake.onDialog("ConvertForm", [&](QDialog *d) {
            TConvertForm *f = Form(d);
            EXPECT_EQ(f->windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(f->IsSign->text(), QString::fromUtf8(c.isSign));
            EXPECT_EQ(f->IsSignTo->text(), QString::fromUtf8(c.isSignTo));
            // 10 seeded rows, so the next number offered is 11.
            EXPECT_EQ(f->edtOperNumber->text(), "11");
            EXPECT_EQ(f->edtDate->text(), QDate::currentDate().toString("dd.MM.yyyy"));
            EXPECT_EQ(Id(f->cmbArticles), firstArticle); // first by name, not id 1
            EXPECT_EQ(Id(f->cmbProjects), firstProject);
            EXPECT_EQ(Id(f->cmbContragents), 1);
            EXPECT_EQ(Id(f->cmbCurrency), 1);
            EXPECT_EQ(Id(f->cmbCurrencyTo), 2);
            EXPECT_EQ(f->lblCurrencyCommissionSum->text(), "RUB");
            EXPECT_EQ(f->lblCurrencyCommissionSumTo->text(), "USD");
            // Rates are shown with four decimals.
            EXPECT_EQ(f->edtRate->text(), "30.0000");
            EXPECT_EQ(f->edtRateTo->text(), "30.0000");
            for (QCheckBox *b : {f->CheckBoxPlan, f->IsSign, f->IsSignTo})
                EXPECT_FALSE(b->isChecked());
            return PressButton(d, "btnCancel");
        });
        EXPECT_EQ(ActionConvertExecute(Context(1)), JournalNext::Nothing());
    }
    EXPECT_EQ(OperationCount(), 10);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(ConvertCommands, NewConversionThroughTheDialog)
{
    SeedOperations(10);
    fake.onDialog("ConvertForm", [](QDialog *d) {
        TConvertForm *f = Form(d);
        f->edtDescription->setText("Покупка долларов");
        // Typing alone changes nothing; the editing-done call recomputes the received sum: 3000 at
        // 30 gives 100.00.
        Type(f->edtSum, "3000");
        f->edtSumEditingDone();
        EXPECT_EQ(f->edtSumTo->text(), "100.00");
        // The paying side gets only a percent; its stored row still carries 45, 1.5 % of 3000.
        Type(f->edtCommission, "1.5");
        // The receiving side gets only an amount, 2 USD.
        Type(f->edtCommissionSumTo, "2");
        f->edtCommissionSumToEditingDone();
        return PressButton(d, "btnOK");
    });
    const JournalNext next = ActionConvertExecute(Context(1));
    // A saved conversion reloads the journal on its account, positioned on the new row.
    ASSERT_TRUE(next.reload);
    EXPECT_EQ(next.accountId, 1);
    const QVariantMap op = OperationRow(next.positionId);
    EXPECT_EQ(op["OPERTYPE"].toInt(), 3);
    EXPECT_EQ(op["OPERNUMBER"].toString(), "11");
    EXPECT_DOUBLE_EQ(op["SUMFROM"].toDouble(), 3000);
    EXPECT_EQ(op["CURRFROMID"].toInt(), 1);
    EXPECT_DOUBLE_EQ(op["SUMTO"].toDouble(), 100);
    EXPECT_EQ(op["CURRTOID"].toInt(), 2);
    EXPECT_DOUBLE_EQ(op["RATEFROM"].toDouble(), 30);
    EXPECT_DOUBLE_EQ(op["RATETO"].toDouble(), 30);
    EXPECT_DOUBLE_EQ(op["COMMISSIONTO"].toDouble(), 2);
    const QList<QVariantMap> rows = CommissionRowsOf(next.positionId);
    ASSERT_EQ(rows.size(), 2);
    // 10 seeded rows plus the conversion make 11, so the commission rows are 11/12 and 11/13.
    EXPECT_EQ(rows[0]["OPERNUMBER"].toString(), "11/12");
    // IsSign unchecked: the paying side's commission leaves the account, the receiving side's
    // arrives.
    EXPECT_EQ(rows[0]["OPERTYPE"].toInt(), 2);
    EXPECT_DOUBLE_EQ(rows[0]["SUMFROM"].toDouble(), 45);
    EXPECT_EQ(DecodeStoredText(rows[0]["DESCRIPTION"].toString()),
              "Комиссия за Покупка долларов (1.5 % от 3000.00) со счета");
    EXPECT_EQ(rows[1]["OPERNUMBER"].toString(), "11/13");
    EXPECT_EQ(rows[1]["OPERTYPE"].toInt(), 1);
    EXPECT_DOUBLE_EQ(rows[1]["SUMTO"].toDouble(), 2);
    EXPECT_EQ(rows[1]["CURRTOID"].toInt(), 2);
}

TEST_F(ConvertCommands, NewConversionNeedsAnAccountAndItsRight)
{
    // account -1 means no account chosen; allowed lists the rights the context grants.
    struct Case {
        bool english;
        qint64 account;
        QStringList allowed;
        QStringList messages;
    } cases[] = {
        {false, -1, {"*"}, {"Следует выбрать счет !!!"}},
        {true, -1, {"*"}, {"Please select account !!!"}},
        {false, 1, {"ActionIncome", "ActionTransfer"}, {}},
        {false, -1, {"ActionIncome"}, {}},
    };
    for (const Case &c : cases) {
        SetSharedMessages(c.english);
        fake.messages.clear();
        EXPECT_EQ(ActionConvertExecute(Context(c.account, c.allowed)), JournalNext::Nothing());
        EXPECT_EQ(fake.messages, c.messages);
    }
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    EXPECT_EQ(OperationCount(), 0);
}

TEST_F(ConvertCommands, AFailedNewConversionShowsErrorInTheLanguageAndWritesNothing)
{
    SeedOperations(2);
    const QList<QVariantMap> before = AllOperations();
    FailCommissionInserts();
    for (bool english : {false, true}) {
        SetSharedMessages(english);
        fake.messages.clear();
        // The commission amount 3 makes the command write a commission row, which fails.
        fake.onDialog("ConvertForm", [](QDialog *d) {
            TConvertForm *f = Form(d);
            f->edtDescription->setText("x");
            Type(f->edtSum, "300");
            f->edtSumEditingDone();
            Type(f->edtCommissionSum, "3");
            return PressButton(d, "btnOK");
        });
        EXPECT_EQ(ActionConvertExecute(Context(1)), JournalNext::Nothing());
        // One error message per attempt, its text following the chosen message set.
        EXPECT_EQ(fake.messages, QStringList{english ? "Error !!!" : "ERROR !!!"});
    }
    // Neither language's attempt left a row behind.
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(ConvertCommands, CopyKeepsTheRowButRecomputesTheCommissions)
{
    const qint64 src = StoredConversion(1);
    const QVariantMap srcRow = OperationRow(src);
    // The copy is written by user 2 in English, to show whose and which captions the copy uses.
    state().CurrentUserID = 2;
    SetSharedMessages(true);
    fake.onDialog("ConvertForm", [](QDialog *d) {
        TConvertForm *f = Form(d);
        EXPECT_EQ(f->edtDate->text(), "01.12.2025");
        // The stored leading blanks are not shown.
        EXPECT_EQ(f->edtDescription->text(), "Обмен");
        EXPECT_EQ(f->edtSum->text(), "3000.00");
        EXPECT_EQ(f->edtSumTo->text(), "100.00");
        EXPECT_EQ(f->edtRate->text(), "28.0000"); // stored, not today's 30
        EXPECT_EQ(f->edtRateTo->text(), "28.0000");
        EXPECT_EQ(f->edtCommission->text(), "1.50");
        EXPECT_EQ(f->edtCommissionTo->text(), "2.00");
        EXPECT_EQ(f->edtCommissionSum->text(), "45.00"); // from the percent, not 99
        EXPECT_EQ(f->edtCommissionSumTo->text(), "2.00"); // not 7
        // A new number: the three source rows give 4.
        EXPECT_EQ(f->edtOperNumber->text(), "4");
        EXPECT_EQ(Id(f->cmbArticles), 2);
        EXPECT_TRUE(f->CheckBoxPlan->isChecked());
        EXPECT_TRUE(f->IsSign->isChecked());
        EXPECT_FALSE(f->IsSignTo->isChecked());
        EXPECT_EQ(f->lblCurrency->text(), "RUB/USD");
        EXPECT_EQ(f->lblCurrencyCommissionSumTo->text(), "USD");
        // A copy leaves the direction boxes' own captions, in English too.
        EXPECT_EQ(f->IsSign->text(), "приходовать на счет");
        return PressButton(d, "btnOK");
    });
    const JournalNext next = ActionCopyOperationExecute(Context(5), ReadJournalRow(src));
    ASSERT_TRUE(next.reload);
    // A new row on the chosen account 5, not the source's account 1.
    EXPECT_NE(next.positionId, src);
    EXPECT_EQ(next.accountId, 5);
    const QVariantMap copy = OperationRow(next.positionId);
    EXPECT_EQ(copy["ACCOUNTID"].toInt(), 5);
    EXPECT_EQ(copy["OUSERID"].toInt(), 2);
    EXPECT_EQ(copy["OPERNUMBER"].toString(), "4");
    EXPECT_DOUBLE_EQ(copy["RATEFROM"].toDouble(), 28);
    EXPECT_DOUBLE_EQ(copy["COMMISSIONSUM"].toDouble(), 45);
    EXPECT_EQ(dateFromVariant(copy["OPERDATE"]), QDate(2025, 12, 1));
    const QList<QVariantMap> rows = CommissionRowsOf(next.positionId);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["ACCOUNTID"].toInt(), 5);
    EXPECT_EQ(rows[0]["OPERTYPE"].toInt(), 1); // IsSign kept
    EXPECT_EQ(OperationRow(src), srcRow);      // the copied row stays
    // Three source rows, the copy and its two commission rows.
    EXPECT_EQ(OperationCount(), 6);
}

TEST_F(ConvertCommands, CopyNeedsTheCopyAndTheConversionRightAndAnAccount)
{
    const qint64 src = StoredConversion(1);
    const JournalRow row = ReadJournalRow(src);
    // The copy right without the conversion right opens no dialog.
    EXPECT_EQ(ActionCopyOperationExecute(Context(1, {"ActionCopyOperation", "ActionIncome"}), row),
              JournalNext::Nothing());
    // The conversion right without the copy right is refused the same way.
    EXPECT_EQ(CopyConvert(Context(1, {"ActionConvert"}), row), JournalNext::Nothing());
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    // With no account chosen the copy asks for one and shows no dialog.
    EXPECT_EQ(CopyConvert(Context(-1), row), JournalNext::Nothing());
    EXPECT_EQ(fake.messages, QStringList{"Следует выбрать счет !!!"});
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    // Only the source's three rows exist.
    EXPECT_EQ(OperationCount(), 3);
}

TEST_F(ConvertCommands, AFailedCopyShowsErrorInBothLanguages)
{
    const qint64 src = StoredConversion(1);
    const QList<QVariantMap> before = AllOperations();
    FailCommissionInserts();
    SetSharedMessages(true);
    fake.onDialog("ConvertForm", [](QDialog *d) { return PressButton(d, "btnOK"); });
    // One message, and the copy's rows are all rolled back.
    EXPECT_EQ(CopyConvert(Context(1), ReadJournalRow(src)), JournalNext::Nothing());
    EXPECT_EQ(fake.messages, QStringList{"ERROR !!!"});
    EXPECT_EQ(AllOperations(), before);
}

TEST_F(ConvertCommands, EditShowsTheStoredValuesAndKeepsTheRowsAccount)
{
    const qint64 id = StoredConversion(3);
    // Rates are shown with as many decimals as RateDecimals, here 8.
    state().RateDecimals = 8;
    fake.onDialog("ConvertForm", [](QDialog *d) {
        TConvertForm *f = Form(d);
        EXPECT_EQ(f->edtOperNumber->text(), "7");
        EXPECT_EQ(f->edtDescription->text(), "Обмен"); // leading blanks removed
        EXPECT_EQ(f->edtRate->text(), "28.00000000");
        // Editing shows the stored amounts, unlike copying.
        EXPECT_EQ(f->edtCommissionSum->text(), "99.00"); // stored, not recomputed
        EXPECT_EQ(f->edtCommissionSumTo->text(), "7.00");
        EXPECT_EQ(f->lblCurrencyCommissionSum->text(), "RUB");
        EXPECT_EQ(f->lblCurrencyCommissionSumTo->text(), "USD");
        Type(f->edtSum, "6000");
        f->edtSumEditingDone();
        // Changing the sum recomputes the commission: 1.5 % of 6000 is 90.
        EXPECT_EQ(f->edtCommissionSum->text(), "90.00");
        return PressButton(d, "btnOK");
    });
    bool title = false;
    // An edit needs no chosen account; the journal reloads on the row with account -1.
    EXPECT_EQ(ActionEditOperationExecute(Context(-1), ReadJournalRow(id), title), JournalNext::Reload(id, -1));
    const QVariantMap op = OperationRow(id);
    EXPECT_DOUBLE_EQ(op["SUMFROM"].toDouble(), 6000);
    EXPECT_DOUBLE_EQ(op["SUMTO"].toDouble(), 214.29); // 6000 at the stored 28
    EXPECT_EQ(op["ACCOUNTID"].toInt(), 3);
    const QList<QVariantMap> rows = CommissionRowsOf(id);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["ACCOUNTID"].toInt(), 3);
    // With IsSign set the paying side's commission is income, so its amount sits in SUMTO.
    EXPECT_DOUBLE_EQ(rows[0]["SUMTO"].toDouble(), 90);
    // Keeps the number of the old first commission row, written right after the conversion on an
    // empty table.
    EXPECT_EQ(rows[0]["OPERNUMBER"].toString(), "7/2");
}

TEST_F(ConvertCommands, EditNeedsTheConversionRight)
{
    const qint64 id = StoredConversion(1);
    const qint64 income = InsertRawOperation({{"OPERTYPE", 1}, {"ACCOUNTID", 1}, {"ISCOMMISSION", 0},
                                              {"OPERDATE", QDate(2026, 1, 1)}, {"SUMTO", 5.0}, {"CURRTOID", 1},
                                              {"RATETO", 30.0}});
    // Grants editing but not the conversion right.
    const JournalContext editOnly = Context(1, {"ActionEditOperation"});
    bool title = false;
    // A conversion is refused silently, without its dialog.
    EXPECT_EQ(ActionEditOperationExecute(editOnly, ReadJournalRow(id), title), JournalNext::Nothing());
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    fake.onDialog("OperationForm", [](QDialog *d) { return PressButton(d, "btnCancel"); });
    // A plain income row still opens the ordinary operation dialog with the same rights.
    ActionEditOperationExecute(editOnly, ReadJournalRow(income), title);
    EXPECT_EQ(fake.dialogsShown, QStringList{"OperationForm"});
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(ConvertCommands, AFailedEditShowsTheErrorsTextAndChangesNothing)
{
    const qint64 id = StoredConversion(1);
    const QList<QVariantMap> before = AllOperations();
    FailCommissionInserts();
    fake.onDialog("ConvertForm", [](QDialog *d) {
        // The sum is typed without its editing-done call, so the commission amounts stay as
        // stored.
        Type(Form(d)->edtSum, "999");
        return PressButton(d, "btnOK");
    });
    EXPECT_EQ(EditConvert(Context(1), ReadJournalRow(id)), JournalNext::Nothing());
    ASSERT_EQ(fake.messages.size(), 1);
    // The message carries the DbError's own text from the refused insert.
    EXPECT_TRUE(fake.messages[0].contains("refused by the test")) << fake.messages[0].toStdString();
    EXPECT_EQ(AllOperations(), before);
}
