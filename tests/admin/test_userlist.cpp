// The users window and the user dialog, driven through their own handlers.
#include "admin.h"
#include "admintest.h"
#include "frmuser.h"
#include "frmuserlist.h"
#include "userdata.h"

#include "fakeui.h"
#include "testdb.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs on the desktop database. Every test starts in language 1, the texts the Russian
// expectations compare with, and opens the users window only through whileShown.
class UserList : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // Language 1 loads the Russian message texts. Tests that need English call
        // SetMessageTexts(2) again after this.
        SetMessageTexts(1);
        // Gives the administrator row a known description, so rowOf and TextOf can find it by name
        // in the administrator and delete tests.
        Exec("UPDATE OUSER SET DESCRIPTION = 'Администратор' WHERE ID = 1");
    }
    void TearDown() override
    {
        // state() outlives the test, so a language switched to English here would otherwise carry
        // into the next test.
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }

    // Shows the window as the main window's command does; the body runs
    // while it is on screen.
    void whileShown(const std::function<void(TUserListForm &)> &body)
    {
        // The handler runs in place of the window's modal loop. body gets the live window, then
        // reject ends it and its Rejected result is what the handler hands back.
        fake.onDialog("UserListForm", [&](QDialog *d) {
            body(static_cast<TUserListForm &>(*d));
            d->reject();
            return d->result();
        });
        // body runs from within this call, so everything it captures by reference is still alive
        // while it runs.
        ShowUserList(nullptr);
    }

    // The next user dialog: what it showed, then these fields typed and OK
    // (or Cancel when ok is false).
    struct Shown {
        // These fields are filled from the form before anything is typed, so they show what the
        // form loaded: an empty name on insert, and the login without the password on edit.
        QString name, login, password;
        // Both default to true. Only the administrator test expects them false.
        bool loginEnabled = true, pwdEnabled = true;
        QString caption;
    };
    // shown is captured by reference, so it must outlive the dialog. Every caller declares it
    // before whileShown. With no type given, the fields stay as loaded and only the button is
    // pressed.
    void nextDialog(Shown &shown, const std::optional<UserFields> &type, bool ok = true)
    {
        fake.onDialog("UserForm", [&shown, type, ok](QDialog *d) {
            auto *u = static_cast<TUserForm *>(d);
            // Read before the fields are overwritten below, so the captions and fields are those
            // the form set up itself.
            shown = {u->edtDescription->text(), u->edtLogin->text(), u->edtPwd->text(),
                     u->edtLogin->isEnabled(), u->edtPwd->isEnabled(), u->windowTitle()};
            if (type) {
                u->edtDescription->setText(type->name);
                u->edtLogin->setText(type->login);
                u->edtPwd->setText(type->password);
            }
            return PressButton(d, ok ? "btnOK" : "btnCancel");
        });
    }

    // Scans the grid's rows by their DESCRIPTION text and gives the first match, or -1 when no row
    // has that name.
    int rowOf(TUserListForm &f, const QString &name)
    {
        for (int r = 0; r < f.rowCount(); ++r)
            if (f.rows().text(r, "DESCRIPTION") == name)
                return r;
        return -1;
    }

    // Stands in for dialogs, messages and confirmations for the whole test. Its handlers must be
    // set before the code that shows a dialog runs.
    FakeUi fake;
};

} // namespace

TEST_F(UserList, LooksLikeAListOfTheFamilyInBothLanguages)
{
    // The same checks run once per language. SCOPED_TRACE tags any failure with 1 or 2.
    for (int language : {1, 2}) {
        SCOPED_TRACE(language);
        SetMessageTexts(language);
        state().CurrentUserID = 1;
        whileShown([&](TUserListForm &f) {
            const bool en = language == 2;
            EXPECT_EQ(f.objectName(), "UserListForm");
            EXPECT_EQ(f.windowTitle(), en ? "Users" : "Пользователи");
            EXPECT_EQ(f.size(), QSize(406, 281));
            EXPECT_EQ(f.ToolBar->objectName(), "ToolBarBanks");
            // Buttons are looked up by object name, not by caption, so this check holds in both
            // languages.
            for (const char *b : {"btnNewBank", "btnEditBank", "btnDeleteBank", "btnRefresh"})
                EXPECT_NE(f.ToolBar->findChild<QToolButton *>(b), nullptr) << b;
            EXPECT_EQ(f.ActionEdit->toolTip(), en ? "Edit record" : "Исправить запись");
            EXPECT_EQ(f.ActionNew->text(), en ? "Add" : "Добавить");
            const QStringList titles = en ? QStringList{"User", "Record author", "Record editor", "Record date and time"}
                                          : QStringList{"ФИО", "Автор записи", "Изменил запись", "Дата и время записи"};
            // Titles start at column 1, hence c + 1.
            for (int c = 0; c < titles.size(); ++c)
                EXPECT_EQ(f.model()->headerData(c + 1, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]);
            EXPECT_EQ(f.SortField, "DESCRIPTION");
            EXPECT_EQ(TitleIcon(f.model(), 1), 33);
        });
    }
}

// The current user is a freshly inserted operator with no rights rows. The window must still open
// with no refusal message and with all four actions visible and enabled.
TEST_F(UserList, TestsNoRightsEvenForAUserWithout)
{
    const qint64 other = InsertUserRow("Оператор");
    state().CurrentUserID = int(other);
    whileShown([&](TUserListForm &f) {
        EXPECT_TRUE(fake.messages.isEmpty()) << "no access refused";
        for (QAction *a : {f.ActionNew, f.ActionEdit, f.ActionDelete, f.ActionRefresh})
            EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
    });
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(UserList, InsertAddsAUserAndPositionsOnIt)
{
    Shown shown;
    whileShown([&](TUserListForm &f) {
        // The 300-character name is expected back cut to 255 characters. The 12-character password
        // must be stored whole.
        nextDialog(shown, UserFields{QString(300, u'a'), "newlogin", "123456789012"});
        // The Insert key on the grid opens the new-user dialog, the same as the New action.
        QTest::keyClick(f.DBGrid, Qt::Key_Insert);
        EXPECT_EQ(shown.name, "");
        EXPECT_EQ(shown.caption, "Пользователь");
        EXPECT_TRUE(shown.loginEnabled && shown.pwdEnabled);
        // The administrator plus the new user, and the new row becomes current.
        ASSERT_EQ(f.rowCount(), 2);
        const qint64 id = f.currentId();
        EXPECT_EQ(f.rows().text(f.currentRow(), "DESCRIPTION"), QString(255, u'a'));
        EXPECT_EQ(ReadUserLogin(id), "newlogin");
        EXPECT_TRUE(CheckLogin("newlogin", "123456789012")) << "the password typed whole";
        state().CurrentUserID = 1;

        // ok is false, so Cancel is pressed after typing.
        nextDialog(shown, UserFields{"Отменённый", "x", "y"}, false);
        f.ActionNewExecute();
        EXPECT_EQ(f.rowCount(), 2) << "Cancel writes nothing";
    });
}

TEST_F(UserList, EditShowsTheLoginButNeverThePassword)
{
    const qint64 id = InsertUser({"Петров", "petrov", "secret"});
    // The stored PWD bytes are kept so later steps can prove an edit left the password untouched.
    const QByteArray hash = RawColumn(id, "PWD");
    Shown shown;
    whileShown([&](TUserListForm &f) {
        f.setCurrentRow(rowOf(f, "Петров"));
        nextDialog(shown, std::nullopt);
        // Return on the grid opens the edit dialog for the current row.
        QTest::keyClick(f.DBGrid, Qt::Key_Return);
        EXPECT_EQ(shown.name, "Петров");
        EXPECT_EQ(shown.login, "petrov");
        EXPECT_EQ(shown.password, "") << "a stored password is never shown";
        EXPECT_TRUE(shown.loginEnabled && shown.pwdEnabled);
        EXPECT_EQ(RawColumn(id, "PWD"), hash);

        // Blanks around the name only: nothing is written.
        Exec(QStringLiteral("UPDATE OUSER SET EDITDATE = 'mark' WHERE ID = %1").arg(id));
        nextDialog(shown, UserFields{"Петров ", "petrov", ""});
        f.ActionEditExecute();
        // EDITDATE still holds the marker, so the save wrote nothing to the row.
        EXPECT_EQ(TextOf("OUSER", id, "EDITDATE"), "mark");
        // The stored name has no trailing blank.
        EXPECT_EQ(TextOf("OUSER", id), "Петров");

        // A new name keeps the password; a typed password replaces it.
        nextDialog(shown, UserFields{"Петров П.", "petrov", ""});
        f.ActionEditExecute();
        EXPECT_EQ(f.rows().text(f.currentRow(), "DESCRIPTION"), "Петров П.");
        // After saving, the grid stays on the same user.
        EXPECT_EQ(f.currentId(), id);
        // An empty password field keeps the stored value.
        EXPECT_EQ(RawColumn(id, "PWD"), hash);
        nextDialog(shown, UserFields{"Петров П.", "petrov", "changed"});
        f.ActionEditExecute();
        EXPECT_TRUE(CheckLogin("petrov", "changed"));
        // The old password no longer logs in.
        EXPECT_FALSE(CheckLogin("petrov", "secret"));
    });
}

TEST_F(UserList, TheAdministratorKeepsHisLoginAndPassword)
{
    Exec("UPDATE OUSER SET LOGIN = NULL WHERE ID = 1");
    ASSERT_TRUE(SetAdminCredentials("admin", "secret"));
    // Taken after the credentials are set. The dialog below types "admin" and an empty password,
    // and both columns must come through unchanged.
    const QByteArray login = RawColumn(1, "LOGIN"), pwd = RawColumn(1, "PWD");
    Shown shown;
    whileShown([&](TUserListForm &f) {
        f.setCurrentRow(rowOf(f, "Администратор"));
        nextDialog(shown, UserFields{"Главный", "admin", ""});
        // A double click on the grid opens the edit dialog.
        f.DBGridDblClick();
        EXPECT_FALSE(shown.loginEnabled);
        EXPECT_FALSE(shown.pwdEnabled);
        EXPECT_EQ(shown.login, "admin");
    });
    // For the administrator only the name is saved.
    EXPECT_EQ(TextOf("OUSER", 1), "Главный");
    EXPECT_EQ(RawColumn(1, "LOGIN"), login);
    EXPECT_EQ(RawColumn(1, "PWD"), pwd);
}

// The dialog takes its title and labels from the English texts, while its button captions stay the
// Russian ones checked further down.
TEST_F(UserList, TheDialogInEnglishKeepsItsButtons)
{
    SetMessageTexts(2);
    const qint64 id = InsertUserRow("Smith");
    Shown shown;
    QString labels, buttons, placeholder;
    whileShown([&](TUserListForm &f) {
        f.setCurrentRow(rowOf(f, "Smith"));
        fake.onDialog("UserForm", [&](QDialog *d) {
            auto *u = static_cast<TUserForm *>(d);
            shown.caption = u->windowTitle();
            labels = u->findChild<QLabel *>("lblDescription")->text() + "|" +
                     u->findChild<QLabel *>("lblLogin")->text() + "|" + u->findChild<QLabel *>("lblPwd")->text();
            buttons = u->btnOK->text() + "|" + u->btnCancel->text();
            placeholder = u->edtPwd->placeholderText();
            EXPECT_EQ(u->size(), QSize(338, 158));
            return PressButton(d, "btnCancel");
        });
        f.ActionEditExecute();
    });
    // A positive id shows the row was inserted before the window opened.
    EXPECT_GT(id, 0);
    EXPECT_EQ(shown.caption, "User");
    EXPECT_EQ(labels, "User:|Login:|Password:");
    EXPECT_EQ(buttons, "ОК|Отмена");
    EXPECT_FALSE(placeholder.isEmpty());
}

TEST_F(UserList, DeleteCases)
{
    struct Case {
        const char *what;
        int currentUser;          // 0: the administrator
        bool target;              // true: the new user, false: the administrator
        bool createdOperation;
        bool editedOperation;
        bool answer;
        QStringList messages;
        int confirmations;
        bool deleted;
    };
    // Compared in Russian because the fixture set language 1.
    const QString refs = QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!");
    const QString adminText = QStringLiteral("Пользователь является администратором системы !!!");
    // Outcomes by case: deleting one's own row is silently refused. A user who created an
    // operation gets the references message and no question. A user who only edited operations is
    // asked and deleted. Answering No keeps the row. Deleting the administrator as another user
    // asks once, then shows the administrator message and keeps the row.
    const Case cases[] = {
        {"own row", 1, false, false, false, true, {}, 0, false},
        {"created operations", 1, true, true, false, true, {refs}, 0, false},
        {"only edited operations", 1, true, false, true, true, {}, 1, true},
        {"answered No", 1, true, false, false, false, {}, 1, false},
        {"the administrator by another user", 2, false, false, false, true, {adminText}, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fake outlives each case, so its messages, confirmations and default answer are reset
        // each time round.
        fake.messages.clear();
        fake.confirmations.clear();
        fake.defaultConfirm = c.answer;
        // Fresh rows for each case. They are removed at the end of the loop, so every case starts
        // from the administrator alone.
        const qint64 user = InsertUserRow(QStringLiteral("Я-удаляемый"));
        const qint64 other = InsertUserRow(QStringLiteral("Другой"));
        if (c.createdOperation)
            Exec(QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OUSERID, EDITOUSERID) VALUES (1, %1, 1)").arg(user));
        if (c.editedOperation)
            Exec(QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OUSERID, EDITOUSERID) VALUES (1, 1, %1)").arg(user));
        // Case value 2 means the other inserted user, who is not the administrator. Any other
        // value means the administrator himself.
        state().CurrentUserID = c.currentUser == 2 ? int(other) : 1;
        const qint64 target = c.target ? user : 1;
        whileShown([&](TUserListForm &f) {
            f.setCurrentRow(f.rows().rowOf(target));
            const int rows = f.rowCount();
            // Read before deleting, because the confirmation quotes the record's name.
            const QString name = TextOf("OUSER", target);
            QTest::keyClick(f.DBGrid, Qt::Key_Delete);
            EXPECT_EQ(fake.messages, c.messages);
            EXPECT_EQ(fake.confirmations.size(), c.confirmations);
            if (c.confirmations) {
                EXPECT_EQ(fake.confirmations.value(0),
                          "Вы уверены, что хотите удалить запись \"" + name + "\"?");
            }
            EXPECT_EQ(f.rowCount(), c.deleted ? rows - 1 : rows);
            if (!c.deleted) {
                EXPECT_EQ(f.currentId(), target) << "a refused deletion keeps the row current";
            }
        });
        EXPECT_EQ(TextOf("OUSER", target) == "<none>", c.deleted);
        Exec("DELETE FROM OPERATION");
        // Removes every user but the administrator, ready for the next case.
        Exec(QStringLiteral("DELETE FROM OUSER WHERE ID > 1"));
        fake.defaultConfirm = true;
    }
}

// Sorted by DESCRIPTION, the rows read Администратор, Б-первый, В-второй, Г-третий. Deleting the
// middle user b moves to c. Deleting c, now the last row, moves back to a.
TEST_F(UserList, DeletingMovesToTheNeighbourAndTakesTheFilters)
{
    const qint64 a = InsertUserRow("Б-первый");
    const qint64 b = InsertUserRow("В-второй");
    const qint64 c = InsertUserRow("Г-третий");
    // A parameter row for b. Deleting b must remove it as well, as checked at the end.
    Exec(QStringLiteral("INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID) VALUES (%1, -1)").arg(b));
    whileShown([&](TUserListForm &f) {
        f.setCurrentRow(f.rows().rowOf(b));
        f.ActionDeleteExecute();
        EXPECT_EQ(f.currentId(), c) << "the next row";
        f.ActionDeleteExecute();
        EXPECT_EQ(f.currentId(), a) << "the last row goes to the previous one";
    });
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSERPARAM WHERE OUSERID = %1").arg(b)), 0);
}
