// The language list and the main window's administration commands: the
// language switch retranslates the main window at once.
#include "admin.h"
#include "admintest.h"
#include "frmlanguagelist.h"

#include "fakeui.h"
#include "frmmain.h"
#include "languages.h"
#include "testdb.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders each language's ISMAIN flag as "id:flag" pairs in id order. For example, rows (1,0) and
// (2,1) give "1:0 2:1". The loop leaves a trailing blank, which trimmed() removes, so a test can
// compare the whole marking with one string.
QString mainMarks()
{
    Statement st(conn(), "SELECT ID, ISMAIN FROM OLANGUAGE ORDER BY ID");
    st.exec();
    QString s;
    while (st.next())
        s += QStringLiteral("%1:%2 ").arg(st.toInt("ID")).arg(st.toInt("ISMAIN"));
    return s.trimmed();
}

// openMain opens the main window and nextList queues the answer to the next language list before a
// command runs. TearDown destroys the window and sets the current language back to 0, so the next
// test starts with no window and no language chosen.
class LanguageWindow : public DesktopDb {
protected:
    void TearDown() override
    {
        main.reset();
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }

    // The main window as start-up shows it after the administrator's login.
    TMainForm &openMain(int userId = 1)
    {
        main = std::make_unique<TMainForm>();
        // The settings path points into the test's temporary directory rather than at a user's own
        // settings file.
        main->SettingsFileName = QDir(TestTempDir()).filePath(QStringLiteral("no-settings.ini"));
        // The current language is set from the main mark, as start-up does. With no language
        // marked main, this gives 0, which WithNoMainLanguageEveryWindowStaysRussian checks.
        state().CurrentLanguageID = GetMainLanguageID();
        state().CurrentUserID = userId;
        // processEvents lets the work queued by show() run before a test reads the window's title
        // or actions.
        main->show();
        QCoreApplication::processEvents();
        return *main;
    }

    // The next language list: check it, then choose the row with the id
    // (0: close it with its close box).
    void nextList(qint64 chooseId, bool byDoubleClick = false)
    {
        // FakeUi calls this handler when the dialog of that name is shown, and the handler's
        // return value stands as the dialog's result. chooseId and byDoubleClick are captured by
        // value because the handler runs after nextList has returned.
        fake.onDialog("LanguageListForm", [=, this](QDialog *d) {
            auto *l = static_cast<TLanguageListForm *>(d);
            const int current = state().CurrentLanguageID;
            // The list must open on the current language. With none chosen (0), it must open on id
            // 1.
            EXPECT_EQ(l->currentId(), current > 0 ? current : 1) << "opens on the current language, or the first";
            shownTitle = l->windowTitle();
            // A choice of 0 rejects the dialog, which stands for the close box.
            if (chooseId == 0) {
                d->reject();
                return d->result();
            }
            // The loop walks the rows until the wanted id is current. If no row matches, the last
            // row stays current.
            for (int r = 0; r < l->rowCount(); ++r) {
                l->setCurrentRow(r);
                if (l->currentId() == chooseId)
                    break;
            }
            // Both ways of choosing, the double click and OK, must accept the dialog.
            if (byDoubleClick)
                l->DBGridDblClick();
            else
                PressButton(d, "btnOK");
            return d->result();
        });
    }

    FakeUi fake;
    std::unique_ptr<TMainForm> main;
    QString shownTitle;
};

} // namespace

// The current language is set to 2 before the list is built, so it opens on row id 2. Triggering
// ActionSet alone accepts the dialog with SelectedID 2.
TEST_F(LanguageWindow, TheListIsASmallCaptionlessChoice)
{
    state().CurrentLanguageID = 2;
    TLanguageListForm l;
    EXPECT_EQ(l.size(), QSize(173, 151));
    EXPECT_EQ(l.windowTitle(), "");
    EXPECT_EQ(l.rowCount(), 2);
    EXPECT_EQ(l.currentId(), 2);
    EXPECT_TRUE(l.DBGrid->horizontalHeader()->isHidden());
    EXPECT_EQ(l.DBGrid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The OK text stays the same even though language 2 is current.
    EXPECT_EQ(l.btnOK->text(), "ОК") << "never translated";
    EXPECT_TRUE(l.btnOK->isDefault());
    EXPECT_EQ(l.ActionSet->text(), "Установить");
    EXPECT_EQ(l.ActionSet->toolTip(), "Установить язык");
    l.ActionSet->trigger();
    EXPECT_EQ(l.result(), QDialog::Accepted);
    EXPECT_EQ(l.SelectedID, 2);
}

TEST_F(LanguageWindow, SwitchingRetranslatesTheMainWindowAtOnce)
{
    TMainForm &m = openMain();
    ASSERT_EQ(state().CurrentLanguageID, 1);
    EXPECT_TRUE(m.windowTitle().startsWith("Tobrix Pro - многовалютная"));

    nextList(2);
    // Execute runs the command by its action name. The handler queued by nextList(2) then chooses
    // English.
    m.Execute("ActionSetLanguage");
    // Only language 2 now carries the main mark, and the current language follows it.
    EXPECT_EQ(mainMarks(), "1:0 2:1");
    EXPECT_EQ(state().CurrentLanguageID, 2);
    EXPECT_TRUE(m.windowTitle().startsWith("Tobrix Pro - multicurrency")) << m.windowTitle().toStdString();
    EXPECT_EQ(m.Action("ActionSetLanguage")->text(), "&Language");
    // The shared message texts in state() are retranslated together with the window.
    EXPECT_EQ(state().msgNoAccess, "No access !") << "the shared texts follow";

    // The next window opened is English.
    QString caption;
    // This handler records the user list's caption and rejects it, so the test can check that a
    // newly opened window takes the new language.
    fake.onDialog("UserListForm", [&](QDialog *d) {
        caption = d->windowTitle();
        d->reject();
        return d->result();
    });
    m.Execute("ActionShowUsers");
    EXPECT_EQ(caption, "Users");

    // And back, chosen by a double click.
    nextList(1, true);
    // The way back uses the double-click path and must restore the main mark and the title in the
    // same way.
    m.Execute("ActionSetLanguage");
    EXPECT_EQ(mainMarks(), "1:1 2:0");
    EXPECT_TRUE(m.windowTitle().startsWith("Tobrix Pro - многовалютная"));
    // shownTitle comes from the second list, so the list's caption is also empty in English.
    EXPECT_EQ(shownTitle, "");
    EXPECT_TRUE(fake.messages.isEmpty());
}

// Choice 1 is the current language, and choice 0 closes the list. Neither may change the marks,
// the current language or the title. The title is set to "marker" first because a retranslation
// would overwrite it, so its survival shows that none ran.
TEST_F(LanguageWindow, TheSameLanguageOrTheCloseBoxChangesNothing)
{
    TMainForm &m = openMain();
    const QString marks = mainMarks();
    for (qint64 choice : {qint64(1), qint64(0)}) {
        SCOPED_TRACE(choice);
        m.setWindowTitle("marker");
        nextList(choice);
        m.Execute("ActionSetLanguage");
        EXPECT_EQ(mainMarks(), marks);
        EXPECT_EQ(state().CurrentLanguageID, 1);
        EXPECT_EQ(m.windowTitle(), "marker") << "not translated";
    }
}

TEST_F(LanguageWindow, WithNoMainLanguageEveryWindowStaysRussian)
{
    // Every main mark is cleared. Start-up then gets language 0 and the Russian title, and the
    // list opens on id 1.
    Exec("UPDATE OLANGUAGE SET ISMAIN = 0");
    TMainForm &m = openMain();
    EXPECT_EQ(state().CurrentLanguageID, 0);
    EXPECT_TRUE(m.windowTitle().startsWith("Tobrix Pro - многовалютная"));
    // The list opens on its first row; choosing English marks it.
    nextList(2);
    m.Execute("ActionSetLanguage");
    EXPECT_EQ(mainMarks(), "1:0 2:1");
    EXPECT_TRUE(m.windowTitle().startsWith("Tobrix Pro - multicurrency"));
}

TEST_F(LanguageWindow, TheMainWindowOpensEveryAdministrationWindow)
{
    TMainForm &m = openMain();
    const char *const commands[][2] = {
        {"ActionShowUsers", "UserListForm"},
        {"ActionShowUserRights", "UserRightForm"},
        {"ActionShowForms", "FormListForm"},
        {"ActionShowActions", "ActionListForm"},
    };
    // dialogsShown is cleared on each pass, so the check sees exactly the one dialog its command
    // opened.
    for (const auto &c : commands) {
        SCOPED_TRACE(c[0]);
        fake.dialogsShown.clear();
        fake.onDialog(c[1], [](QDialog *d) {
            d->reject();
            return d->result();
        });
        m.Execute(c[0]);
        EXPECT_EQ(fake.dialogsShown, QStringList{c[1]});
    }
    // The registry windows are on no menu item or tool button.
    for (const char *name : {"ActionShowForms", "ActionShowActions"})
        EXPECT_TRUE(m.Action(name)->associatedObjects().size() <= 1) << name;
}

TEST_F(LanguageWindow, UsersAndRightsAreTheAdministratorsOnly)
{
    // A second user row is inserted, so the window is opened for a user other than id 1. For that
    // user, both administration actions are hidden and running them opens nothing.
    const int other = int(InsertUserRow("Оператор"));
    TMainForm &m = openMain(other);
    for (const char *name : {"ActionShowUsers", "ActionShowUserRights"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m.Action(name)->isVisible());
        fake.dialogsShown.clear();
        m.Execute(name);
        EXPECT_TRUE(fake.dialogsShown.isEmpty());
    }
    // The language is everybody's.
    nextList(0);
    // The language list still opens for this user; nextList(0) closes it.
    m.Execute("ActionSetLanguage");
    EXPECT_EQ(fake.dialogsShown, QStringList{"LanguageListForm"});
}
