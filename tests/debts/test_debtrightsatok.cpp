// A debt window open while the administrator takes its right away: its OK
// is refused naming the user and the right, and nothing is written.
#include "test_debtbookings_util.h"

#include "dbfailures.h"
#include "debtextension.h"
#include "debtlists.h"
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

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class DebtRightsAtOk : public MainFormKinds {
protected:
    void SetUp() override
    {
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
        SetDebtViewRoutines({});
    }
};

// Takes the user's right away through another connection, as another
// program's rights editor does.
void TakeAway(int user, const char *form, const char *action)
{
    auto other = SecondConnection();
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

TEST_P(DebtRightsAtOk, EditOfEitherPageNamesTheRightTakenAwayWhileItsWindowWasOpen)
{
    const struct {
        bool ours;
        const char *form, *command;
        QString expected;
    } pages[] = {
        {false, "MainForm2", "ActionEditDebt",
         QStringLiteral("The user \"Петр\" has no right \"Edit\" (Give credit): nothing was written.")},
        {true, "MainForm3", "ActionEditDebtTo",
         QStringLiteral("The user \"Петр\" has no right \"Edit\" (Drawing up): nothing was written.")},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.command);
        SeedDebt s;
        s.kind = p.ours ? DebtOurs : DebtOwedToUs;
        s.issue = QDate::currentDate().addDays(-10);
        s.due = QDate::currentDate().addDays(20);
        const qint64 id = InsertSeedDebt(s);
        const int petr = AddMainFormUser(QStringLiteral("Петр"), {});
        SetActionRight(petr, GetActionIDByName(QStringLiteral("Edit"), GetFormIDByName(QLatin1String(p.form))), 1);
        TMainForm &f = Open(petr, 2, QStringLiteral("Петр"));
        BeginUserSession(petr);
        ReloadDebtList(f, p.ours, id);
        const QList<QVariantMap> before = AllOperations();

        fake->messages.clear();
        fake->onDialog(QStringLiteral("DebtForm"), [&](QDialog *d) {
            static_cast<TDebtForm *>(d)->edtSum->setText(QStringLiteral("1500"));
            TakeAway(petr, p.form, "Edit");
            return PressButton(d, QStringLiteral("btnOK"));
        });
        f.Execute(QString::fromLatin1(p.command));
        EXPECT_EQ(fake->dialogsShown.count(QStringLiteral("DebtForm")), 1);
        EXPECT_EQ(fake->messages, QStringList{p.expected});
        EXPECT_EQ(AllOperations(), before);
        EndUserSession();
        form.reset();
    }
}

TOBRIX_BOTH_KINDS(DebtRightsAtOk);
