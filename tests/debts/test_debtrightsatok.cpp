// A debt window open while the administrator takes its right away: its OK
// is refused naming the user and the right, and nothing is written.
#include "test_debtbookings_util.h"

#include "dbfailures.h"
#include "debtextension.h"
#include "debtlists.h"
#include "debtpagetestutil.h"
#include "dialect.h"
#include "fakeui.h"
#include "frmdebt.h"
#include "mainextension.h"
#include "mainformfixture.h"
#include "debteditroutines.h"
#include "programstate.h"
#include "rights.h"
#include "statement.h"
#include "testdb.h"
#include "sessionusers.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class DebtRightsAtOk : public MainFormKinds {
protected:
    void SetUp() override
    {
        // The extensions are registered before the base SetUp opens the main form; TearDown
        // unregisters them only after the base TearDown.
        RegisterDebtPagesExtension();
        RegisterDebtCommandsExtension();
        MainFormKinds::SetUp();
    }
    void TearDown() override
    {
        EndUserSession();
        MainFormKinds::TearDown();
        UnregisterMainExtension(QStringLiteral("debtcommands"));
        UnregisterMainExtension(QStringLiteral("debtpages"));
        // Empty routines clear what the debt extensions set, so the next test starts without them.
        SetDebtViewRoutines({});
    }
    void EditAfterTheRightIsTakenAway(bool ours, const QString &expected);
};

// Takes the user's right away through another connection, as another
// program's rights editor does.
void TakeAway(int user, const char *form, const char *action)
{
    auto other = SecondConnection();
    // The right's column is filled into the text because a column name cannot be bound; the user,
    // form and action are bound.
    Statement(*other, QStringLiteral("UPDATE ACTIONRIGHT SET %1 = 0 WHERE OUSERID = :U AND ACTIONID = "
                                     "(SELECT A.ID FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                     "WHERE F.FORMNAME = :F AND A.ACTIONNAME = :A)")
                          .arg(ActionRightColumn()))
        .bindInt("U", user)
        .bindText("F", QLatin1String(form))
        .bindText("A", QLatin1String(action))
        .exec();
    other->close();
}

} // namespace

// The edit window of one page: opened with the right, confirmed after it was
// taken away.
void DebtRightsAtOk::EditAfterTheRightIsTakenAway(bool ours, const QString &expected)
{
    // MainForm3 is the page of our debts and MainForm2 the page of debts owed to us; the right is
    // taken away on the page tested.
    const char *page = ours ? "MainForm3" : "MainForm2";
    const QString command = ours ? QStringLiteral("ActionEditDebtTo") : QStringLiteral("ActionEditDebt");
    SeedDebt s;
    s.kind = ours ? DebtOurs : DebtOwedToUs;
    s.issue = QDate::currentDate().addDays(-10);
    s.due = QDate::currentDate().addDays(20);
    // Dates are counted from today, so the seeded debt is issued in the past and due in the future
    // whenever the test runs.
    const qint64 id = InsertSeedDebt(s);
    const int petr = AddMainFormUser(QStringLiteral("Петр"), {});
    // The command of our debts tests the other page's Edit as well.
    for (const char *form : {"MainForm2", page})
        SetActionRight(petr, GetActionIDByName(QStringLiteral("Edit"), GetFormIDByName(QLatin1String(form))), 1);
    TMainForm &f = Open(petr, 2, QStringLiteral("Петр"));
    BeginUserSession(petr);
    ReloadDebtList(f, ours, id);
    // The command is enabled while the right is still held, so any refusal must come from the
    // check made at OK.
    ASSERT_TRUE(f.Action(command)->isEnabled());
    // Snapshot of every operation, compared afterwards to prove that nothing was written.
    const QList<QVariantMap> before = AllOperations();

    fake->onDialog(QStringLiteral("DebtForm"), [&](QDialog *d) {
        static_cast<TDebtForm *>(d)->edtSum->setText(QStringLiteral("1500"));
        // The right is taken away after the sum has been edited and before OK is pressed, so only
        // the check at OK can notice it.
        TakeAway(petr, page, "Edit");
        return PressButton(d, QStringLiteral("btnOK"));
    });
    f.Execute(command);
    EXPECT_EQ(fake->dialogsShown, QStringList{QStringLiteral("DebtForm")});
    // Exactly one message, the refusal, and no other dialog than the edit window.
    EXPECT_EQ(fake->messages, QStringList{expected});
    EXPECT_EQ(AllOperations(), before);
}

TEST_P(DebtRightsAtOk, EditOfADebtOwedToUsNamesTheRightTakenAwayWhileItsWindowWasOpen)
{
    EditAfterTheRightIsTakenAway(
        false, QStringLiteral("The user \"Петр\" has no right \"Edit\" (Give credit): nothing was written."));
}

TEST_P(DebtRightsAtOk, EditOfOurDebtNamesTheRightTakenAwayWhileItsWindowWasOpen)
{
    // The same refusal on our page; only the right's name in parentheses differs.
    EditAfterTheRightIsTakenAway(
        true, QStringLiteral("The user \"Петр\" has no right \"Edit\" (Drawing up): nothing was written."));
}

TOBRIX_BOTH_KINDS(DebtRightsAtOk);
