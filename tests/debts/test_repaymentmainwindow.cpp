// The debt commands plugged into the real main window: the installer binds
// the page commands, and the journal's edit command opens the debt views.
#include "test_debtbookings_util.h"

#include "debtextension.h"
#include "debtlists.h"
#include "debtpagetestutil.h"
#include "fakeui.h"
#include "frmdebt.h"
#include "frmmain.h"
#include "frmpartialdebt.h"
#include "mainextension.h"
#include "mainformfixture.h"
#include "debteditroutines.h"
#include "programstate.h"
#include "testdb.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

void Pump()
{
    // Runs the event loop three rounds so work queued while the window was shown is done before
    // the test reads it.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class DebtMainWindow : public DesktopDb {
protected:
    // Registers the debt pages and debt commands extensions before any window is built, so the
    // window picks them up.
    void SetUp() override
    {
        DesktopDb::SetUp();
        // When the database fixture is skipped, nothing is registered.
        if (IsSkipped())
            return;
        RegisterDebtPagesExtension();
        RegisterDebtCommandsExtension();
        fake = std::make_unique<FakeUi>();
    }
    void TearDown() override
    {
        // The window is destroyed first, while FakeUi and the registered extensions it was built
        // with still exist.
        form.reset();
        fake.reset();
        UnregisterMainExtension(QStringLiteral("debtcommands"));
        UnregisterMainExtension(QStringLiteral("debtpages"));
        // Clears the journal debt views and the language setting so later tests start without
        // them.
        SetDebtViewRoutines({});
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }
    TMainForm &Open()
    {
        form = std::make_unique<TMainForm>();
        // The window's settings go to a file in the test temp directory.
        form->SettingsFileName = QDir(TestTempDir()).filePath(QStringLiteral("debtmain.ini"));
        state().CurrentLanguageID = 1;
        state().CurrentUserID = 1;
        form->show();
        Pump();
        return *form;
    }
    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<TMainForm> form;
};

TEST_F(DebtMainWindow, InstallerBindsEveryDebtCommandOfBothPages)
{
    SeedDebt s;
    s.issue = QDate::currentDate().addDays(-10);
    s.due = QDate::currentDate().addDays(-3);
    const qint64 owed = InsertSeedDebt(s);
    s.kind = DebtOurs;
    const qint64 ours = InsertSeedDebt(s);
    TMainForm &w = Open();
    // Each page is positioned on its own debt, so the edit, delete and repayment commands have a
    // current row.
    ReloadDebtList(w, false, owed);
    ReloadDebtList(w, true, ours);
    // Each command shows its window (cancelled) or its question (answered no).
    const struct {
        const char *base, *window;
    } commands[] = {{"ActionNewDebt", "DebtForm"},
                    {"ActionEditDebt", "DebtForm"},
                    {"ActionDeleteDebt", nullptr},
                    {"ActionLiquidateDebt", "LiquidateDebtForm"},
                    {"ActionPartialDebt", "PartialDebtForm"}};
    // Every base name is run for both pages: the bare name and the name with the suffix To, the
    // page ActionNewDebtTo creates our debts on.
    for (const auto &c : commands)
        for (const QString &page : {QString(), QStringLiteral("To")}) {
            const QString name = QString::fromLatin1(c.base) + page;
            SCOPED_TRACE(name.toStdString());
            fake->dialogsShown.clear();
            fake->confirmations.clear();
            // The answers are reset each round so the delete question is always answered no.
            fake->confirmAnswers = {false};
            if (c.window)
                fake->onDialog(QString::fromLatin1(c.window), [](QDialog *d) {
                    // The dialog is rejected directly and Rejected is returned as its result.
                    d->reject();
                    return int(QDialog::Rejected);
                });
            // Execute dispatches by command name, which shows the extension bound each of the ten
            // names.
            w.Execute(name);
            if (c.window)
                EXPECT_EQ(fake->dialogsShown, QStringList{QString::fromLatin1(c.window)});
            else
                EXPECT_EQ(fake->confirmations.size(), 1);
            EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(QStringLiteral("|")).toStdString();
        }
}

TEST_F(DebtMainWindow, NewDebtOfOurPageFromTheCommandLandsInTheJournal)
{
    TMainForm &w = Open();
    const int before = OperationCount();
    fake->onDialog(QStringLiteral("DebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TDebtForm *>(d);
        EXPECT_EQ(dlg->lblAccount->text(), QStringLiteral("Принять на счет:"));
        dlg->edtDescription->setText(QStringLiteral("Кредит"));
        dlg->edtSum->setText(QStringLiteral("700"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    w.Execute(QStringLiteral("ActionNewDebtTo"));
    EXPECT_EQ(fake->dialogsShown, QStringList{QStringLiteral("DebtForm")});
    ASSERT_EQ(OperationCount(), before + 1);
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(QStringLiteral("|")).toStdString();
    // The new row is current on its page.
    const TDebtRecord *r = CurrentDebtRecord(w, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Row.OperType, 7);
    EXPECT_DOUBLE_EQ(r->Row.SumTo, 700);
}

TEST_F(DebtMainWindow, JournalEditOpensTheViewOfAPartlyRepaidDebt)
{
    SeedDebt s;
    s.issue = QDate::currentDate().addDays(-10);
    s.due = QDate::currentDate().addDays(-3);
    s.state = DebtPartlyRepaid;
    s.returnDate = QDate::currentDate();
    s.paySum = 400;
    s.repaidSum = 1000;
    s.repaidRate = 1;
    const qint64 id = InsertSeedDebt(s);
    TMainForm &w = Open();
    // Loads the journal for account 1, positioned on the seeded row, so the journal's edit command
    // acts on it.
    w.GetRecords(id, 1, w.Sort.Field, w.Sort.Order);
    ASSERT_EQ(w.CurrentJournalID(), id);
    const auto before = AllOperations();
    fake->onDialog(QStringLiteral("PartialDebtForm"), [](QDialog *d) {
        auto *dlg = static_cast<TPartialDebtForm *>(d);
        EXPECT_EQ(dlg->edtNewSum->text(), QStringLiteral("625.00"));
        EXPECT_FALSE(dlg->edtPaySum->isEnabled());
        // OK in the locked view writes nothing.
        return PressButton(d, QStringLiteral("btnOK"));
    });
    w.Execute(QStringLiteral("ActionEditOperation"));
    EXPECT_EQ(fake->dialogsShown, QStringList{QStringLiteral("PartialDebtForm")});
    EXPECT_EQ(AllOperations(), before);
}

#include "debtlists.h"
#include "frmliquidatedebt.h"

TEST_F(DebtMainWindow, DeleteAndFullRepaymentFromThePageStandOnTheRightRow)
{
    SeedDebt s;
    s.issue = QDate::currentDate().addDays(-10);
    s.due = QDate::currentDate().addDays(-3);
    const qint64 a = InsertSeedDebt(s), b = InsertSeedDebt(s), c = InsertSeedDebt(s);
    TMainForm &w = Open();
    // Positions the first page on the middle row b.
    ReloadDebtList(w, false, b);
    ASSERT_NE(CurrentDebtRecord(w, false), nullptr);
    ASSERT_EQ(CurrentDebtRecord(w, false)->Row.ID, b);

    fake->confirmAnswers = {true};
    // With the question answered yes, b is deleted and the page moves to the next row, c.
    w.Execute(QStringLiteral("ActionDeleteDebt"));
    EXPECT_TRUE(OperationRow(b).isEmpty());
    ASSERT_NE(CurrentDebtRecord(w, false), nullptr);
    EXPECT_EQ(CurrentDebtRecord(w, false)->Row.ID, c);

    fake->onDialog(QStringLiteral("LiquidateDebtForm"),
                   [](QDialog *d) { return PressButton(d, QStringLiteral("btnOK")); });
    // Full repayment of c with the dialog's defaults keeps the page on c, now in state 2.
    w.Execute(QStringLiteral("ActionLiquidateDebt"));
    EXPECT_EQ(OperationRow(c)["DEBTSTATE"].toInt(), 2);
    ASSERT_NE(CurrentDebtRecord(w, false), nullptr);
    EXPECT_EQ(CurrentDebtRecord(w, false)->Row.ID, c);
    EXPECT_EQ(CurrentDebtRecord(w, false)->Row.DebtState, 2);
    // The journal stays on the selected account 1 and holds the repaid row.
    EXPECT_EQ(w.GetAccountID(), 1);
    // Row a is left open in state 1.
    EXPECT_EQ(OperationRow(a)["DEBTSTATE"].toInt(), 1);
}

#include "dmunit.h"
#include "journalmodel.h"
#include "journalquery.h"
#include "operationbookings.h"
#include "statement.h"

#include <QComboBox>
#include <QTest>
#include <set>

namespace {

// The journal's rows as ids, and its totals against the sum of its rows.
std::set<qint64> JournalIds(TMainForm &w)
{
    std::set<qint64> ids;
    // The ids of the rows the journal's model currently shows.
    for (int r = 0; r < w.JournalRowCount(); ++r)
        ids.insert(w.JournalModel()->IdAt(r));
    return ids;
}

std::set<qint64> AccountIds(qint64 account)
{
    std::set<qint64> ids;
    // The ids of every operation row stored for the account, read straight from the table.
    for (const QVariantMap &row : AllOperations())
        if (row["ACCOUNTID"].toLongLong() == account)
            ids.insert(row["ID"].toLongLong());
    return ids;
}

} // namespace

TEST_F(DebtMainWindow, EveryDebtCommandLeavesTheJournalOfTheSelectedAccountOnItsRow)
{
    // A second account holding two rows. The debt commands book on account 1, so this journal must
    // stay untouched.
    DebtTestExec(QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('Касса', 1, 1)"));
    Statement idq(conn(), QStringLiteral("SELECT ID FROM ACCOUNT WHERE DESCRIPTION = 'Касса'"));
    idq.exec();
    ASSERT_TRUE(idq.next());
    const qint64 account = idq.toInt("ID");
    OperationValues v;
    v.date = QDate::currentDate().addDays(-2);
    v.rate = 1;
    v.sum = 300;
    const qint64 first = InsertIncomeOutcome(1, account, v);
    v.sum = 120;
    // The two rows are 300 and 120, and their net shown in the journal is 180.
    const qint64 second = InsertIncomeOutcome(2, account, v);
    SeedDebt s;
    s.issue = QDate::currentDate().addDays(-10);
    s.due = QDate::currentDate().addDays(-3);
    const qint64 debt = InsertSeedDebt(s);

    TMainForm &w = Open();
    // The account is selected in the window's combo by its id.
    w.cmbAccounts->setCurrentIndex(w.cmbAccounts->findData(account));
    ASSERT_EQ(w.GetAccountID(), account);
    w.GetRecords(first, account, w.Sort.Field, w.Sort.Order);
    ASSERT_EQ(w.CurrentJournalID(), first);

    struct Step {
        const char *command;
        const char *dialog; // nullptr: a question answered yes
        std::function<void(QDialog *)> fill;
    } steps[] = {
        {"ActionNewDebt", "DebtForm",
         [](QDialog *d) {
             auto *dlg = static_cast<TDebtForm *>(d);
             dlg->edtDescription->setText(QStringLiteral("Соседу"));
             dlg->edtSum->setText(QStringLiteral("2000"));
         }},
        {"ActionEditDebt", "DebtForm",
         [](QDialog *d) { static_cast<TDebtForm *>(d)->edtDescription->setText(QStringLiteral("Соседу, срочно")); }},
        {"ActionPartialDebt", "PartialDebtForm",
         [](QDialog *d) {
             auto *dlg = static_cast<TPartialDebtForm *>(d);
             dlg->edtPaySum->selectAll();
             QTest::keyClicks(dlg->edtPaySum, QStringLiteral("400"));
         }},
        {"ActionLiquidateDebt", "LiquidateDebtForm", [](QDialog *) {}},
        {"ActionDeleteDebt", nullptr, {}},
    };
    // The first page is positioned on the seeded debt. The steps then run in order, each on the
    // page's current row.
    ReloadDebtList(w, false, debt);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command);
        if (step.dialog) {
            // fill is copied into the handler so it does not refer to the loop variable.
            const auto fill = step.fill;
            fake->onDialog(QString::fromLatin1(step.dialog), [fill](QDialog *d) {
                fill(d);
                return PressButton(d, QStringLiteral("btnOK"));
            });
        } else {
            fake->confirmAnswers = {true};
        }
        const auto before = AllOperations();
        w.Execute(QString::fromLatin1(step.command));
        // Every step must change some row. Otherwise the journal checks below would prove nothing.
        EXPECT_NE(AllOperations(), before) << "the command wrote nothing";
        EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(w.GetAccountID(), account);
        EXPECT_EQ(JournalIds(w), AccountIds(account));
        // The journal still shows exactly the two rows of the selected account and stays on the
        // first one.
        EXPECT_EQ(JournalIds(w), (std::set<qint64>{first, second}));
        EXPECT_EQ(w.CurrentJournalID(), first);
        // The totals of the selected account are those of the rows shown.
        const auto totals = JournalTotals(state().CurrentUserID, w.GetAccountID(),
                                          JournalTotalSums(state().CurrentUserID, w.GetAccountID()));
        double shown = 0;
        for (int r = 0; r < w.JournalRowCount(); ++r)
            shown += w.JournalModel()->SumTo(r) - w.JournalModel()->SumFrom(r);
        double total = 0;
        for (const TCurrencyTotal &t : totals)
            total += t.Balance;
        EXPECT_DOUBLE_EQ(total, shown);
        EXPECT_DOUBLE_EQ(shown, 180);
    }
}
