/*
 * Runs on both database kinds, through BothKinds, to check how form and action rights are read,
 * written and applied to commands. A user with no rows reads as right 0, and a right of 1 is
 * granted while 0, 2 and -1 are not. Each setter keeps one row per user and target.
 * ApplyActionRights shows and enables the granted commands, and a repeat call for one window reads
 * them with a single statement.
 */
#include "actionrights.h"
#include "dbwatch.h"
#include "dialect.h"
#include "dmunit.h"
#include "fakeui.h"
#include "programstate.h"
#include "rights.h"
#include "statement.h"
#include "testdb.h"
#include "sessionusers.h"

#include <QAction>
#include <gtest/gtest.h>

class Rights : public BothKinds {
protected:
    // Counts a user's rows in a rights table, or -1 if the count yields no row; the table name is
    // joined into the text, so only fixed names are passed.
    int rows(const QString &table, int user)
    {
        Statement st(conn(), "SELECT COUNT(*) AS CNT FROM " + table + " WHERE OUSERID = :U");
        st.bindInt("U", user).exec();
        return st.next() ? int(st.toInt("CNT")) : -1;
    }
};

TEST_P(Rights, MissingRowsCountAsNoRight)
{
    FakeUi fake;
    const int form = GetFormIDByName("ArticleListForm");
    ASSERT_GT(form, 0);
    EXPECT_EQ(GetFormIDByName("NoSuchForm"), 0);
    EXPECT_EQ(GetActionIDByName("NoSuchCommand", form), 0);
    // User 1 holds the form right, while user 7 has no rows, which reads as 0 rather than an
    // error; the FakeUi collects no message either way.
    EXPECT_EQ(GetFormRight(1, form), 1);
    EXPECT_EQ(GetFormRight(7, form), 0) << "a user without rows";
    EXPECT_EQ(GetActionRight(7, GetActionIDByName("Add", form)), 0);
    for (int r : {0, 2, -1})
        EXPECT_FALSE(IsRightGranted(r)) << r;
    EXPECT_TRUE(IsRightGranted(1));
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Rights, SettersKeepOneRowPerPairInTheKindsColumn)
{
    FakeUi fake;
    const int form = GetFormIDByName("ProjectListForm");
    const int action = GetActionIDByName("Delete", form);
    ASSERT_GT(action, 0);
    // Each right is set twice, and the second call must update the one row instead of adding
    // another, so the last value written is what reads back.
    EXPECT_TRUE(SetFormRight(5, form, 2));
    EXPECT_TRUE(SetFormRight(5, form, 1));
    EXPECT_TRUE(SetActionRight(5, action, 1));
    EXPECT_TRUE(SetActionRight(5, action, 0));
    EXPECT_EQ(rows("FORMRIGHT", 5), 1);
    EXPECT_EQ(rows("ACTIONRIGHT", 5), 1);
    EXPECT_EQ(GetFormRight(5, form), 1);
    EXPECT_EQ(GetActionRight(5, action), 0);
    // The column name differs by kind, FRIGHT on the server and RIGHT otherwise, so the raw read
    // goes through FormRightColumn.
    Statement st(conn(), "SELECT " + FormRightColumn() + " AS R FROM FORMRIGHT WHERE OUSERID = 5");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toInt("R"), 1);
    EXPECT_EQ(FormRightColumn(), server() ? "FRIGHT" : "RIGHT");
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Rights, CommandsFollowTheirActionRights)
{
    FakeUi fake;
    const int form = GetFormIDByName("AccountListForm");
    // Edit gets right 2, which counts as refused, and Ghost names no action, so of the four
    // commands only Add and Delete are granted.
    SetActionRight(1, GetActionIDByName("Edit", form), 2);
    QAction add, edit, del, ghost;
    const int granted = ApplyActionRights("AccountListForm",
                                          {{"Add", &add}, {"Edit", &edit}, {"Delete", &del}, {"Ghost", &ghost}});
    EXPECT_EQ(granted, 2);
    // One read decides them all, however many commands a window has.
    const qint64 before = StatementsExecuted();
    EXPECT_EQ(ApplyActionRights("AccountListForm", {{"Add", &add}, {"Edit", &edit}, {"Delete", &del}, {"Ghost", &ghost}}), 2);
    // The difference counts only the statements run by the second call.
    EXPECT_EQ(StatementsExecuted() - before, 1);
    EXPECT_TRUE(add.isVisible() && add.isEnabled());
    EXPECT_FALSE(edit.isVisible() || edit.isEnabled()) << "a right of 2 refuses like 0";
    EXPECT_FALSE(ghost.isVisible() || ghost.isEnabled()) << "an unknown command is refused";
    // CommandAllowed reflects what ApplyActionRights set on the action.
    EXPECT_FALSE(CommandAllowed(&edit));

    state().CurrentUserID = 9; // a new user: nothing at all
    QAction a2;
    EXPECT_EQ(ApplyActionRights("AccountListForm", {{"Add", &a2}}), 0);
    QAction income;
    // Without any rows even MainForm's Income is refused; switching back to user 1 grants it, so
    // the decision follows the current user at each call.
    EXPECT_EQ(ApplyActionRights("MainForm", {{"Income", &income}}), 0);
    state().CurrentUserID = 1;
    EXPECT_EQ(ApplyActionRights("MainForm", {{"Income", &income}}), 1);
    EXPECT_TRUE(income.isVisible() && income.isEnabled());
}

TOBRIX_BOTH_KINDS(Rights);
