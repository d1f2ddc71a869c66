// Contragent groups are rows of the contragent book: their commands stand
// under the book's own Add, Edit and Delete rights, like its rows.
#include "contragentdata.h"
#include "frmcontragentlist.h"
#include "frmgroup.h"
#include "grouptree.h"

#include "common.h"
#include "dbfailures.h"
#include "dialect.h"
#include "dmunit.h"
#include "fakeui.h"
#include "programstate.h"
#include "rights.h"
#include "statement.h"
#include "testdb.h"
#include "sessionusers.h"

#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class GroupRights : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        state().CurrentLanguageID = 2;
        state().CurrentUserName = QStringLiteral("Петр");
        group = InsertGroup(QStringLiteral("CONTRAGENT"), QStringLiteral("Поставщики"), 0);
    }
    void TearDown() override
    {
        EndUserSession();
        state().CurrentUserID = 1;
        BothKinds::TearDown();
    }

    // A user who may open the contragent list, with exactly these of its
    // commands; logged in.
    int addUser(const QStringList &commands)
    {
        Statement st(conn(), QStringLiteral("INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID) "
                                            "VALUES ('Петр', '', '', 1, 1)"));
        const int id = int(st.execInsert(QStringLiteral("OUSER")));
        const int formId = GetFormIDByName(QStringLiteral("ContragentListForm"));
        EXPECT_TRUE(SetFormRight(id, formId, 2));
        for (const QString &c : commands)
            EXPECT_TRUE(SetActionRight(id, GetActionIDByName(c, formId), 1));
        state().CurrentUserID = id;
        BeginUserSession(id);
        return id;
    }

    int groupRows()
    {
        Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM CONTRAGENT WHERE ISGROUP = 1"));
        st.exec();
        return st.next() ? int(st.toInt("N")) : -1;
    }

    void whileShown(const std::function<void(TContragentListForm &)> &body)
    {
        TContragentListForm f;
        fake.onDialog(f.objectName(), [&](QDialog *) {
            body(f);
            return int(QDialog::Rejected);
        });
        ui().execDialog(&f);
    }

    FakeUi fake;
    qint64 group = 0;
};

} // namespace

// Each group command is there only with its right, and a key or the pop-up
// menu reaching the handler without it writes nothing and asks nothing.
TEST_P(GroupRights, EachGroupCommandNeedsTheBooksRight)
{
    const struct {
        const char *right;
        bool add, edit, remove;
    } cases[] = {
        {nullptr, false, false, false},
        {"Add", true, false, false},
        {"Edit", false, true, false},
        {"Delete", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.right ? c.right : "none");
        addUser(c.right ? QStringList{QLatin1String(c.right)} : QStringList{});
        const int before = groupRows();
        whileShown([&](TContragentListForm &f) {
            EXPECT_EQ(f.ActionNewGroup->isEnabled(), c.add);
            EXPECT_EQ(f.ActionNewGroup->isVisible(), c.add);
            EXPECT_EQ(f.ActionEditGroup->isEnabled(), c.edit);
            EXPECT_EQ(f.ActionDeleteGroup->isEnabled(), c.remove);
            f.TreeView->setCurrentItem(FindGroupNode(f.TreeView, group));
            fake.dialogsShown.clear();
            fake.anyDialog = [](QDialog *d) {
                static_cast<TGroupForm *>(d)->edtDescription->setText(QStringLiteral("Розница"));
                return PressButton(d, QStringLiteral("btnOK"));
            };
            fake.confirmAnswers = {true};
            // Delete first: the group made by Add has a node of its own.
            if (!c.remove)
                f.ActionDeleteGroupExecute();
            if (!c.add)
                f.ActionNewGroupExecute();
            if (!c.edit)
                f.ActionEditGroupExecute();
            fake.anyDialog = nullptr;
            EXPECT_TRUE(fake.dialogsShown.isEmpty());
            EXPECT_TRUE(fake.confirmations.isEmpty());
        });
        EXPECT_EQ(groupRows(), before);
        EXPECT_EQ(GetDescriptionByID(QStringLiteral("CONTRAGENT"), group), QStringLiteral("Поставщики"));
        EndUserSession();
    }
}

// The right taken away while the group window is open: its OK names the
// right and writes nothing.
TEST_P(GroupRights, ARightTakenAwayWhileTheGroupWindowIsOpenIsNamed)
{
    const int petr = addUser({QStringLiteral("Add")});
    const int before = groupRows();
    whileShown([&](TContragentListForm &f) {
        f.TreeView->setCurrentItem(FindGroupNode(f.TreeView, group));
        fake.onDialog(QStringLiteral("GroupForm"), [&](QDialog *d) {
            static_cast<TGroupForm *>(d)->edtDescription->setText(QStringLiteral("Розница"));
            auto other = SecondConnection();
            Statement(*other, QStringLiteral("UPDATE ACTIONRIGHT SET %1 = 0 WHERE OUSERID = :U").arg(ActionRightColumn()))
                .bindInt("U", petr)
                .exec();
            other->close();
            return PressButton(d, QStringLiteral("btnOK"));
        });
        f.ActionNewGroupExecute();
    });
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("The user \"Петр\" has no right \"Add\" (Contractors): nothing "
                                                        "was written.")});
    EXPECT_EQ(groupRows(), before);
}

TOBRIX_BOTH_KINDS(GroupRights);
