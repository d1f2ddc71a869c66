// The rights editor, driven through its own handlers and check lists, on
// both database kinds.
#include "admin.h"
#include "admintest.h"
#include "frmuserlist.h"
#include "frmuserright.h"

#include "dbwatch.h"
#include "fakeui.h"
#include "testdb.h"

#include <QToolBar>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A mouse click on the check box of a row, through the platform.
void ClickCheckBox(QListWidget *list, int row)
{
    // Builds a style option like the list's own, so the style reports where it draws the check
    // indicator for that row.
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualItemRect(list->item(row));
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    // The click lands in the indicator's centre. It goes through the list's own mouse handling,
    // not through setCheckState.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// Runs once per database kind, instantiated by TOBRIX_BOTH_KINDS below. When a kind is skipped,
// SetUp returns before creating fake.
class UserRight : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped())
            return;
        // Made after the database is up. TearDown destroys it before the base class tears the
        // database down.
        fake = std::make_unique<FakeUi>();
        state().CurrentLanguageID = 1;
        user = int(InsertUserRow("Оператор"));
        // "Аааа" sorts first, so it is the form the editor opens on.
        form = int(InsertFormWithActions("Аааа тест", "TestForm", {"Add", "Edit", "Delete"}, &actions));
    }
    void TearDown() override
    {
        fake.reset();
        state().CurrentLanguageID = 0;
        BothKinds::TearDown();
    }

    // An editor on the test user (chosen in the drop-down list).
    std::unique_ptr<TUserRightForm> editor()
    {
        // A new editor opens on the administrator. Choosing the test user in the drop-down list
        // reloads both check lists for him.
        auto e = std::make_unique<TUserRightForm>();
        e->cmbUsers->setCurrentIndex(e->cmbUsers->findData(qint64(user)));
        return e;
    }

    // One digit per command row from RightOf. With Add stored as 2, Edit as 7 and Delete unset,
    // this gives "200": a 7 reads back as 0.
    static QString states(QListWidget *list)
    {
        QString s;
        for (int i = 0; i < list->count(); ++i)
            s += QString::number(TUserRightForm::RightOf(list->item(i)));
        return s;
    }

    // Rows carry their record id in Qt::UserRole. Gives -1 when no row holds the id.
    static int rowOfId(QListWidget *list, qint64 id)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == id)
                return i;
        return -1;
    }

    std::unique_ptr<FakeUi> fake;
    int user = 0;
    int form = 0;
    // The test form's command ids in the order Add, Edit, Delete. ActionRights returns rights in
    // this same order.
    std::vector<qint64> actions;
};

} // namespace

TEST_P(UserRight, OpensOnTheAdministratorWithTheStoredStates)
{
    TUserRightForm e;
    EXPECT_EQ(e.GetUserID(), 1);
    // One row per FORM record, whatever the database kind holds.
    EXPECT_EQ(e.CheckListBoxMaster->count(), int(Count("SELECT COUNT(*) FROM FORM")));
    EXPECT_EQ(e.GetFormID(), form) << "the first form by description is selected";
    // The three commands of the test form, since it is selected first.
    EXPECT_EQ(e.CheckListBoxDetail->count(), 3);
    EXPECT_TRUE(e.CheckListBoxMaster->isEnabled() && e.CheckListBoxDetail->isEnabled());
    // The shipped rights: user 1 has every reference list.
    const int articles = rowOfId(e.CheckListBoxMaster, GetFormIDByName("ArticleListForm"));
    // Stops the test before item(-1) could be used.
    ASSERT_GE(articles, 0);
    EXPECT_EQ(e.CheckListBoxMaster->item(articles)->text(), "Статьи");
    EXPECT_EQ(TUserRightForm::RightOf(e.CheckListBoxMaster->item(articles)), 1);

    // A stored 2 is grayed; another value is unchecked.
    SetFormRight(user, form, 2);
    // Action rights are stored directly, without any form check.
    SetActionRight(user, int(actions[0]), 2);
    SetActionRight(user, int(actions[1]), 7);
    const qint64 before = StatementsExecuted();
    e.cmbUsers->setCurrentIndex(e.cmbUsers->findData(qint64(user)));
    // Both lists and their rights, each read once, however long the registry.
    EXPECT_EQ(StatementsExecuted() - before, 4);
    EXPECT_EQ(e.GetUserID(), user);
    // The stored 2 shows as the grayed state on both the form and its first command.
    EXPECT_EQ(e.CheckListBoxMaster->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(e.CheckListBoxDetail->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(states(e.CheckListBoxDetail), "200");
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(UserRight, AFormCheckGivesOrTakesAllItsCommands)
{
    auto e = editor();
    QListWidgetItem *item = e->CheckListBoxMaster->item(0);
    item->setCheckState(Qt::Checked); // what a click on the box does
    // Checking a form writes 1 for the form and for each of its commands, and the command list is
    // redrawn from the new rights.
    EXPECT_EQ(GetFormRight(user, form), 1);
    EXPECT_EQ(ActionRights(user, actions), (QList<int>{1, 1, 1}));
    EXPECT_EQ(states(e->CheckListBoxDetail), "111") << "the command list shows the new rights";
    item->setCheckState(Qt::Unchecked);
    EXPECT_EQ(GetFormRight(user, form), 0);
    EXPECT_EQ(ActionRights(user, actions), (QList<int>{0, 0, 0}));
    EXPECT_EQ(states(e->CheckListBoxDetail), "000");
    // Unchecking writes zeros over the rows instead of deleting them, so one form row and one row
    // per command remain.
    EXPECT_EQ(RightRowCount("FORMRIGHT", user), 1);
    EXPECT_EQ(RightRowCount("ACTIONRIGHT", user), 3);
}

TEST_P(UserRight, CommandChecksMakeTheFormGrayedThenChecked)
{
    auto e = editor();
    QListWidget *detail = e->CheckListBoxDetail;
    QListWidgetItem *master = e->CheckListBoxMaster->item(0);
    struct Step {
        int item;
        Qt::CheckState to;
        Qt::CheckState formState;
        int formRight;
        QList<int> commands;
    };
    // The form is grayed (2) while some but not all commands are checked, checked (1) when all
    // three are, and unchecked (0) when none are. For example, the third step checks Delete after
    // Add and Edit, giving {1, 1, 1} and form right 1.
    const Step steps[] = {
        {1, Qt::Checked, Qt::PartiallyChecked, 2, {0, 1, 0}},
        {0, Qt::Checked, Qt::PartiallyChecked, 2, {1, 1, 0}},
        {2, Qt::Checked, Qt::Checked, 1, {1, 1, 1}},
        {0, Qt::Unchecked, Qt::PartiallyChecked, 2, {0, 1, 1}},
        {1, Qt::Unchecked, Qt::PartiallyChecked, 2, {0, 0, 1}},
        {2, Qt::Unchecked, Qt::Unchecked, 0, {0, 0, 0}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.item);
        // setCheckState fires the same change handler as a click.
        detail->item(s.item)->setCheckState(s.to);
        EXPECT_EQ(master->checkState(), s.formState);
        EXPECT_EQ(GetFormRight(user, form), s.formRight);
        EXPECT_EQ(ActionRights(user, actions), s.commands);
    }
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(UserRight, AGrayedFormClickedBecomesCheckedForEveryCommand)
{
    SetFormRight(user, form, 2);
    // With the form stored as 2 and only Add granted, the editor opens with the form grayed.
    SetActionRight(user, int(actions[0]), 1);
    auto e = editor();
    QListWidgetItem *master = e->CheckListBoxMaster->item(0);
    ASSERT_EQ(master->checkState(), Qt::PartiallyChecked);
    // A real click on the box: the check list turns grayed into checked.
    e->show();
    // The window must be on screen so that visualItemRect gives real geometry for the click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.get()));
    ClickCheckBox(e->CheckListBoxMaster, 0);
    EXPECT_EQ(master->checkState(), Qt::Checked);
    // Turning grayed into checked stores 1 for the form and grants every command.
    EXPECT_EQ(GetFormRight(user, form), 1);
    EXPECT_EQ(ActionRights(user, actions), (QList<int>{1, 1, 1}));
}

TEST_P(UserRight, AFormWithoutCommandsStoresItsOwnRightOnly)
{
    const int empty = int(InsertFormWithActions("Аааа пустая", "EmptyForm", {}));
    auto e = editor();
    const int row = rowOfId(e->CheckListBoxMaster, empty);
    ASSERT_GE(row, 0);
    // Selecting the row loads its command list, which is empty here.
    e->CheckListBoxMaster->setCurrentRow(row);
    EXPECT_EQ(e->CheckListBoxDetail->count(), 0);
    e->CheckListBoxMaster->item(row)->setCheckState(Qt::Checked);
    EXPECT_EQ(GetFormRight(user, empty), 1);
    // Only the form right is written; there are no command rows to store.
    EXPECT_EQ(RightRowCount("ACTIONRIGHT", user), 0);
}

TEST_P(UserRight, EnglishShowsTheRegistrysEnglishNames)
{
    state().CurrentLanguageID = 2;
    // This form has only a DESCRIPTION, so the English list falls back to showing it, as the names
    // check below expects.
    Exec("INSERT INTO FORM (DESCRIPTION, FORMNAME) VALUES ('Новое окно', 'BrandNewForm')");
    fake->onDialog("UserRightForm", [](QDialog *d) {
        auto *e = static_cast<TUserRightForm *>(d);
        EXPECT_EQ(e->windowTitle(), "Access permissions");
        EXPECT_EQ(e->lblUser->text(), "User:");
        EXPECT_EQ(e->lblForm->text(), "Accessible forms");
        EXPECT_EQ(e->lblAction->text(), "Accessible actions");
        EXPECT_EQ(e->btnRef->toolTip(), "Select user");
        EXPECT_EQ(e->lblInfo->text(), "To change user rights establish or remove a tag.\n"
                                      "The shaded tag means that the part of buttons is accessible.");
        EXPECT_EQ(e->btnOK->text(), "OK");
        QStringList names;
        for (int i = 0; i < e->CheckListBoxMaster->count(); ++i)
            names << e->CheckListBoxMaster->item(i)->text();
        for (const char *n : {"Items", "Operations", "Give credit", "Drawing up", "Reports", "Новое окно", "Users"})
            EXPECT_TRUE(names.contains(QString::fromUtf8(n))) << n;
        // The main window's command list must show the English command names.
        e->CheckListBoxMaster->setCurrentRow(rowOfId(e->CheckListBoxMaster, GetFormIDByName("MainForm")));
        QStringList commands;
        for (int i = 0; i < e->CheckListBoxDetail->count(); ++i)
            commands << e->CheckListBoxDetail->item(i)->text();
        for (const char *n : {"Income", "Outlay", "Exchange", "Balance", "Filter", "Export"})
            EXPECT_TRUE(commands.contains(QString::fromUtf8(n))) << n;
        return PressButton(d, "btnOK");
    });
    // The fake's handler runs instead of the modal loop, and pressing OK yields Accepted.
    EXPECT_EQ(ui().execDialog(std::make_unique<TUserRightForm>().get()), QDialog::Accepted);
}

TEST_P(UserRight, ThePickerChoosesTheUserAndLocksTheAdministrator)
{
    auto e = editor();
    // Opens the users window as a picker through btnRefClick. ok false rejects it; otherwise the
    // handler moves to id and Return chooses that user.
    auto pick = [&](qint64 id, bool ok) {
        fake->onDialog("UserListForm", [&, id, ok](QDialog *d) {
            auto *list = static_cast<TUserListForm *>(d);
            EXPECT_TRUE(list->SelectMode);
            // The picker is as wide as the larger of 330 and the toolbar's preferred width.
            EXPECT_EQ(list->width(), std::max(330, list->ToolBar->sizeHint().width()));
            // The picker hides columns 2 and 4.
            EXPECT_TRUE(list->DBGrid->isColumnHidden(2) && list->DBGrid->isColumnHidden(4));
            EXPECT_EQ(list->currentId(), e->GetUserID()) << "positioned on the user shown";
            if (!ok) {
                d->reject();
                return d->result();
            }
            list->setCurrentRow(list->rows().rowOf(id));
            list->DBGridKeyDown(Qt::Key_Return);
            return d->result();
        });
        e->btnRefClick();
    };
    pick(1, true);
    // Picking the administrator locks both check lists.
    EXPECT_EQ(e->GetUserID(), 1);
    EXPECT_FALSE(e->CheckListBoxMaster->isEnabled());
    EXPECT_FALSE(e->CheckListBoxDetail->isEnabled());
    // The drop-down list does not unlock them.
    e->cmbUsers->setCurrentIndex(e->cmbUsers->findData(qint64(user)));
    EXPECT_EQ(e->GetUserID(), user);
    EXPECT_FALSE(e->CheckListBoxMaster->isEnabled());
    // Cancel keeps the user and the lock.
    pick(0, false);
    EXPECT_EQ(e->GetUserID(), user);
    EXPECT_FALSE(e->CheckListBoxMaster->isEnabled());
    pick(user, true);
    EXPECT_EQ(e->GetUserID(), user);
    // Picking an ordinary user unlocks both lists and selects the first form again.
    EXPECT_TRUE(e->CheckListBoxMaster->isEnabled() && e->CheckListBoxDetail->isEnabled());
    EXPECT_EQ(e->GetFormID(), form);
}

TOBRIX_BOTH_KINDS(UserRight);

namespace {

// Desktop only, because the next test relies on a SQLite trigger with RAISE(ABORT).
class UserRightDesktop : public DesktopDb {};

} // namespace

// A click whose write fails puts the check back: the editor never shows a
// right the database does not hold.
TEST_F(UserRightDesktop, AFailedWriteRestoresTheCheck)
{
    FakeUi fake;
    state().CurrentLanguageID = 1;
    const int user = int(InsertUserRow("Оператор"));
    std::vector<qint64> actions;
    const int form = int(InsertFormWithActions("Аааа тест", "TestForm", {"Add", "Edit"}, &actions));
    TUserRightForm e;
    e.cmbUsers->setCurrentIndex(e.cmbUsers->findData(qint64(user)));
    // From here on every insert into ACTIONRIGHT fails.
    Exec("CREATE TRIGGER NO_RIGHTS BEFORE INSERT ON ACTIONRIGHT BEGIN SELECT RAISE(ABORT, 'read only'); END");
    // A form check also writes its commands, so it fails too and the box returns to unchecked.
    e.CheckListBoxMaster->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(e.CheckListBoxMaster->item(0)->checkState(), Qt::Unchecked);
    e.CheckListBoxDetail->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(e.CheckListBoxDetail->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(e.CheckListBoxMaster->item(0)->checkState(), Qt::Unchecked);
    // One message for each of the two failed clicks.
    EXPECT_EQ(fake.messages.size(), 2);
    // No form row is left behind, even though only ACTIONRIGHT inserts are blocked.
    EXPECT_EQ(RightRowCount("FORMRIGHT", user), 0);
    EXPECT_EQ(GetFormRight(user, form), 0);
}

// The user behind the drop-down list may vanish (deleted in the picker):
// clicks then store rights for nobody.
TEST_F(UserRightDesktop, NoUserChosenStoresNothing)
{
    FakeUi fake;
    state().CurrentLanguageID = 1;
    const int user = int(InsertUserRow("Уходящий"));
    InsertFormWithActions("Аааа тест", "TestForm", {"Add"});
    TUserRightForm e;
    e.cmbUsers->setCurrentIndex(e.cmbUsers->findData(qint64(user)));
    fake.onDialog("UserListForm", [&](QDialog *d) {
        auto *list = static_cast<TUserListForm *>(d);
        // The picker opens on the chosen user, so this deletes him before the picker is rejected.
        list->ActionDeleteExecute(); // positioned on the user shown
        d->reject();
        return d->result();
    });
    e.btnRefClick();
    // The editor now has no user, and GetUserID gives 0.
    EXPECT_EQ(e.GetUserID(), 0);
    // Rows stored under user 0 are counted first, so any write made for nobody would show in the
    // final check.
    const int before = RightRowCount("FORMRIGHT", 0) + RightRowCount("ACTIONRIGHT", 0);
    e.CheckListBoxMaster->item(0)->setCheckState(Qt::Checked);
    // The check is put back, since nothing was stored.
    EXPECT_EQ(e.CheckListBoxMaster->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(RightRowCount("FORMRIGHT", 0) + RightRowCount("ACTIONRIGHT", 0), before);
}

// A real mouse click on a check box goes the same way.
TEST_F(UserRightDesktop, AMouseClickOnTheBoxStoresTheRight)
{
    FakeUi fake;
    state().CurrentLanguageID = 1;
    const int user = int(InsertUserRow("Оператор"));
    std::vector<qint64> actions;
    const int form = int(InsertFormWithActions("Аааа тест", "TestForm", {"Add", "Edit"}, &actions));
    TUserRightForm e;
    e.cmbUsers->setCurrentIndex(e.cmbUsers->findData(qint64(user)));
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    QListWidget *detail = e.CheckListBoxDetail;
    // A real click on the second command, Edit.
    ClickCheckBox(detail, 1);
    EXPECT_EQ(detail->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(ActionRights(user, actions), (QList<int>{0, 1}));
    // One of two commands granted leaves the form grayed, stored as 2.
    EXPECT_EQ(GetFormRight(user, form), 2);
    EXPECT_EQ(e.CheckListBoxMaster->item(0)->checkState(), Qt::PartiallyChecked);
}
