// Rights changed by another program reach a main window already open: the
// next command is refused and writes nothing; a refresh hides the command.
#include "dbfailures.h"
#include "dialect.h"
#include "dmunit.h"
#include "fakeui.h"
#include "frmoperation.h"
#include "journaltestutil.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "rights.h"
#include "statement.h"
#include "testdb.h"

#include <QAction>
#include <QLineEdit>
#include <QDate>
#include <gtest/gtest.h>

class MainRights : public MainFormKinds {
protected:
    // The session is ended before the base class tears down, in reverse of the order OpenAs uses.
    void TearDown() override
    {
        EndUserSession();
        MainFormKinds::TearDown();
    }
    // The user logged in with the window shown, as start-up leaves them.
    TMainForm &OpenAs(int user, int languageId)
    {
        // The window is opened first and the session started after it, in that order.
        TMainForm &f = Open(user, languageId, QStringLiteral("Петр"));
        BeginUserSession(user);
        return f;
    }
};

TEST_P(MainRights, ARightTakenAwayElsewhereRefusesTheNextCommandAndARefreshHidesIt)
{
    // The operation belongs to user 1, so Петр has only his rights to act on it.
    InsertRawOperation({{"ACCOUNTID", 1}, {"OPERTYPE", 1}, {"OPERDATE", QDate(2025, 5, 1)}, {"SUMTO", 10.0},
                        {"CURRTOID", 1}, {"OUSERID", 1}, {"EDITOUSERID", 1}});
    const int petr = AddMainFormUser(QStringLiteral("Петр"), {"Income", "Delete"});
    TMainForm &f = OpenAs(petr, 2);
    // The command is enabled at the start, so a later refusal comes from the rights changed below.
    ASSERT_TRUE(f.Action("ActionDeleteOperation")->isEnabled());
    const QList<QVariantMap> before = AllOperations();

    // A second connection stands for another program; ActionRightColumn gives the rights column
    // used for the current kind.
    auto other = SecondConnection();
    Statement(*other, QStringLiteral("UPDATE ACTIONRIGHT SET %1 = 0 WHERE OUSERID = :U AND ACTIONID = "
                                     "(SELECT A.ID FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                     "WHERE F.FORMNAME = 'MainForm' AND A.ACTIONNAME = 'Delete')")
                          .arg(ActionRightColumn()))
        .bindInt("U", petr)
        .exec();
    other->close();

    // Yes is ready as the answer, so the empty confirmation list proves the command was refused
    // before it asked.
    fake->confirmAnswers = {true};
    f.Execute("ActionDeleteOperation");
    EXPECT_TRUE(fake->confirmations.isEmpty()) << "refused before it asked";
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_EQ(fake->messages[0], QStringLiteral("The user \"Петр\" has no right \"Delete\" (Operations): nothing "
                                                "was written."));
    EXPECT_EQ(AllOperations(), before);

    // The refresh reads the rights again: Delete is hidden, while Income, a right Петр keeps,
    // stays visible.
    f.Execute("ActionRefresh");
    EXPECT_FALSE(f.Action("ActionDeleteOperation")->isVisible());
    EXPECT_TRUE(f.Action("ActionIncome")->isVisible());
}

TEST_P(MainRights, AUserDeletedElsewhereBooksNothingMore)
{
    const int petr = AddMainFormUser(QStringLiteral("Петр"), {"Income"});
    TMainForm &f = OpenAs(petr, 1);
    auto other = SecondConnection();
    // The user's own row is deleted while his window stays open.
    Statement(*other, QStringLiteral("DELETE FROM OUSER WHERE ID = :U")).bindInt("U", petr).exec();
    other->close();

    const QList<QVariantMap> before = AllOperations();
    f.Execute("ActionIncome");
    EXPECT_TRUE(fake->dialogsShown.isEmpty()) << "no entry window opens";
    ASSERT_EQ(fake->messages.size(), 1);
    // Only the start of the message, in language 1, is pinned.
    EXPECT_TRUE(fake->messages[0].startsWith(QStringLiteral("Пользователь «Петр» удалён из базы данных")))
        << fake->messages[0].toStdString();
    EXPECT_EQ(AllOperations(), before);
}

// An entry window open while its right is taken away: OK is refused with the
// right named, not a bare failure, and nothing is written.
TEST_P(MainRights, AnEditWindowOpenWhenItsRightIsTakenAwayNamesTheRight)
{
    const qint64 id =
        InsertRawOperation({{"ACCOUNTID", 1}, {"OPERTYPE", 1}, {"OPERDATE", QDate(2025, 5, 1)}, {"SUMTO", 10.0},
                            {"CURRTOID", 1}, {"RATETO", 1.0}, {"OUSERID", 1}, {"EDITOUSERID", 1}});
    const int petr = AddMainFormUser(QStringLiteral("Петр"), {"Edit"});
    TMainForm &f = OpenAs(petr, 2);
    ASSERT_TRUE(f.Action("ActionEditOperation")->isEnabled());
    const QList<QVariantMap> before = AllOperations();

    // The fields are filled before the right is taken away, so a sum of 999999 would show up in
    // the operations if the write went through.
    fake->onDialog(QStringLiteral("OperationForm"), [&](QDialog *d) {
        auto *dlg = static_cast<TOperationForm *>(d);
        dlg->edtDescription->setText(QStringLiteral("Зарплата"));
        dlg->edtSum->setText(QStringLiteral("999999"));
        auto other = SecondConnection();
        Statement(*other, QStringLiteral("UPDATE ACTIONRIGHT SET %1 = 0 WHERE OUSERID = :U AND ACTIONID = "
                                         "(SELECT A.ID FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                         "WHERE F.FORMNAME = 'MainForm' AND A.ACTIONNAME = 'Edit')")
                              .arg(ActionRightColumn()))
            .bindInt("U", petr)
            .exec();
        other->close();
        return PressButton(d, QStringLiteral("btnOK"));
    });
    f.Execute("ActionEditOperation");
    // The id is streamed only into the failure message.
    ASSERT_EQ(fake->dialogsShown, QStringList{QStringLiteral("OperationForm")}) << "row " << id;
    EXPECT_EQ(fake->messages, QStringList{QStringLiteral("The user \"Петр\" has no right \"Edit\" (Operations): "
                                                         "nothing was written.")});
    EXPECT_EQ(AllOperations(), before);
}

TOBRIX_BOTH_KINDS(MainRights);
