// The server kind: each user of the users window is a server account of
// their own, made, renamed, given a new password and removed in the same
// commit as the user's row; what the engine's own client sees of it.
#include "admin.h"
#include "admintest.h"
#include "frmuserlist.h"
#include "serveraccounts.h"
#include "sessionusers.h"
#include "userdata.h"

#include "dmunit.h"
#include "fakeui.h"
#include "login.h"
#include "rawfirebird.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class UserAccounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenFreshDatabase(TestKind::Server))
            GTEST_SKIP() << "database not available";
        SetMessageTexts(2);
        state().CurrentUserID = 1;
    }
    void TearDown() override
    {
        state().CurrentLanguageID = 0;
        CloseDatabase();
    }

    QString account(const QString &login) const { return ServerAccountName(login); }
    // The role the account works in through isql, "" when it cannot connect.
    QString engine(const QString &login, const QString &password) const
    {
        return EngineRoleOf(conn().database(), account(login), password);
    }
    QString srvuser(qint64 id)
    {
        Statement st(conn(), "SELECT SRVUSER FROM OUSER WHERE ID = :ID");
        st.bindInt("ID", id).exec();
        return st.next() ? st.toText("SRVUSER") : QStringLiteral("<no row>");
    }

    // The administrator makes a user in the users window, gives them a new
    // password, a new login (refused without a password, then with one) and
    // removes them: the account follows each step, as isql sees it.
    void usersWindowRound()
    {
        fake.messages.clear();
        fake.onDialog("UserListForm", [&](QDialog *d) {
            auto &f = static_cast<TUserListForm &>(*d);
            fake.onDialog("UserForm", [](QDialog *u) {
                u->findChild<QLineEdit *>("edtDescription")->setText("Кассир");
                u->findChild<QLineEdit *>("edtLogin")->setText("clerk");
                u->findChild<QLineEdit *>("edtPwd")->setText("pw-one");
                return PressButton(u, "btnOK");
            });
            f.ActionNewExecute();
            const qint64 id = f.currentId();
            EXPECT_GT(id, 1);
            EXPECT_EQ(srvuser(id), account("clerk"));
            EXPECT_EQ(engine("clerk", "pw-one"), "TOBRIX_USER");
            EXPECT_EQ(engine("clerk", "wrong"), "");
            EXPECT_TRUE(RawColumn(id, "PWD").isEmpty()) << "the server keeps the password, the row none";

            // A new password for the same login: the account takes it.
            fake.onDialog("UserForm", [](QDialog *u) {
                u->findChild<QLineEdit *>("edtPwd")->setText("pw-two");
                return PressButton(u, "btnOK");
            });
            f.ActionEditExecute();
            EXPECT_EQ(engine("clerk", "pw-two"), "TOBRIX_USER");
            EXPECT_EQ(engine("clerk", "pw-one"), "");

            // A new login without a password: the server cannot rename an
            // account, so nothing is written and the user is told.
            fake.onDialog("UserForm", [](QDialog *u) {
                u->findChild<QLineEdit *>("edtLogin")->setText("cashier");
                return PressButton(u, "btnOK");
            });
            f.ActionEditExecute();
            EXPECT_EQ(fake.messages.size(), 1);
            EXPECT_TRUE(fake.messages.join('\n').contains("A new login needs a new password")) << fake.messages.join('\n').toStdString();
            EXPECT_EQ(ReadUserLogin(id), "clerk");
            EXPECT_EQ(engine("clerk", "pw-two"), "TOBRIX_USER");

            // With a password it is a new account; the old one goes.
            fake.onDialog("UserForm", [](QDialog *u) {
                u->findChild<QLineEdit *>("edtLogin")->setText("cashier");
                u->findChild<QLineEdit *>("edtPwd")->setText("pw-three");
                return PressButton(u, "btnOK");
            });
            f.ActionEditExecute();
            EXPECT_EQ(ReadUserLogin(id), "cashier");
            EXPECT_EQ(srvuser(id), account("cashier"));
            EXPECT_EQ(engine("cashier", "pw-three"), "TOBRIX_USER");
            EXPECT_EQ(engine("clerk", "pw-two"), "") << "the old account is gone";

            // Removed: the row and the account.
            fake.confirmAnswers = {true};
            QTest::keyClick(f.DBGrid, Qt::Key_Delete);
            EXPECT_EQ(srvuser(id), "<no row>");
            EXPECT_EQ(engine("cashier", "pw-three"), "") << "a removed user's account no longer connects";
            d->reject();
            return d->result();
        });
        ShowUserList(nullptr);
        EXPECT_EQ(fake.messages.size(), 1);
    }

    FakeUi fake;
};

} // namespace

TEST_F(UserAccounts, TheUsersWindowMakesRenamesRepasswordsAndRemovesTheAccount)
{
    usersWindowRound();
}

// Nothing half-done: when the account cannot be made, no row is written, and
// when the row cannot be written, no account stays.
TEST_F(UserAccounts, AnAccountAndItsRowAreWrittenTogetherOrNotAtAll)
{
    const int before = TableRowCount("OUSER");
    Exec("ALTER TABLE OUSER ADD CONSTRAINT CK_TEST_NAME CHECK (DESCRIPTION <> 'refused')");
    EXPECT_THROW(InsertUser({"refused", "rowless", "pw"}), DbError);
    EXPECT_EQ(TableRowCount("OUSER"), before);
    EXPECT_EQ(engine("rowless", "pw"), "");

    // The server refuses to make the account: then the user's row is not
    // written either.
    Exec("CREATE EXCEPTION TEST_NO_ACCOUNT 'no account today'");
    Exec("CREATE TRIGGER TEST_NO_ACCOUNT BEFORE CREATE USER AS BEGIN EXCEPTION TEST_NO_ACCOUNT; END");
    EXPECT_THROW(InsertUser({"Кассир", "accountless", "pw"}), DbError);
    EXPECT_EQ(TableRowCount("OUSER"), before);
    EXPECT_EQ(engine("accountless", "pw"), "");
}

TEST_F(UserAccounts, TwoUsersCannotShareALogin)
{
    const qint64 first = InsertUser({"Первый", "same", "one"});
    EXPECT_EQ(engine("same", "one"), "TOBRIX_USER");
    try {
        InsertUser({"Второй", "same", "two"});
        ADD_FAILURE() << "a second user of the login";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().contains("Another user has this login already")) << e.text().toStdString();
    }
    EXPECT_EQ(engine("same", "one"), "TOBRIX_USER") << "the first user's password stays";
    EXPECT_EQ(TableRowCount("OUSER"), 2);
    EXPECT_EQ(srvuser(first), account("same"));
}

// Logging in as an ordinary user opens the connection as that account in the
// users' role; the login writes nothing.
TEST_F(UserAccounts, AnOrdinaryUsersLoginIsTheirAccountInTheUsersRole)
{
    const qint64 clerk = InsertUser({"Кассир", "clerk", "pw"});
    Exec("UPDATE OUSER SET EDITDATE = 'mark' WHERE ID > 0");
    ASSERT_TRUE(CheckLogin("clerk", "pw"));
    EXPECT_EQ(state().CurrentUserID, clerk);
    Statement st(conn(), "SELECT CURRENT_USER AS U, CURRENT_ROLE AS R FROM RDB$DATABASE");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText("U").trimmed(), account("clerk"));
    EXPECT_EQ(st.toText("R").trimmed(), "TOBRIX_USER");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OUSER WHERE EDITDATE <> 'mark'"), 0);
    // A wrong password is the server's refusal; the connection stays the user's.
    EXPECT_FALSE(CheckLogin("clerk", "wrong"));
    EXPECT_FALSE(CheckLogin(TestAdminLogin(), "wrong"));
    EXPECT_EQ(state().CurrentUserID, clerk);
}

namespace {

// Whether the server's own SYSDBA (the server's security database, not a
// firm's) still takes the password: a database that does not exist is
// opened only after the server accepted the login, so its "I/O error" tells
// an accepted password without any database of the server being touched.
bool serverSysdbaTakes(const QString &password)
{
    const QString nowhere = QDir(TestTempDir()).filePath(QStringLiteral("no-such-database.fdb"));
    try {
        RawFirebird(nowhere, QStringLiteral("SYSDBA"), password);
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what()).contains(QLatin1String("I/O error"));
    }
    return true;
}

} // namespace

// Two firms' databases on one server: each administrator, with Firebird's
// own client and their own credentials, reaches the accounts of their own
// database alone and never the server administrator's; each still manages
// their own users from the users window.
TEST_F(UserAccounts, EachAdministratorReachesTheAccountsOfTheirOwnDatabaseAlone)
{
    const QString a = conn().database();
    QString why;
    const QString b = FreshServerDatabase(&why);
    ASSERT_FALSE(b.isEmpty()) << why.toStdString();
    ASSERT_TRUE(LogInAsTestAdministrator(b));
    state().CurrentUserID = 1;
    AddLoginUser("Кассир Б", "clerk-b", "pw-b");
    CreateTestAdministratorDataModule(a);
    state().CurrentUserID = 1;
    AddLoginUser("Кассир А", "clerk-a", "pw-a");

    struct Side {
        QString own, other, ownClerk, otherClerk, otherPassword;
    };
    const Side sides[] = {
        {a, b, "clerk-a", "clerk-b", "pw-b"},
        {b, a, "clerk-b", "clerk-a", "pw-a"},
    };
    const QString sysdba = TestServerPassword();
    for (const Side &side : sides) {
        SCOPED_TRACE(side.own.toStdString());
        const QString theirs = account(side.otherClerk);
        RawFirebird admin(side.own, account(TestAdminLogin()), TestAdminPassword(), QStringLiteral("RDB$ADMIN"));
        // Listing: their own accounts only.
        EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '%1'").arg(theirs)), 0);
        EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '%1'")
                                  .arg(account(side.ownClerk))),
                  1);
        // Changing and dropping the other database's account: not found.
        EXPECT_TRUE(admin.tryExec(QStringLiteral("ALTER USER %1 PASSWORD 'taken' USING PLUGIN Srp").arg(theirs)));
        EXPECT_TRUE(admin.tryExec(QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(theirs)));
        // Creating one of the same name makes an account of their own
        // database, which the other database does not know.
        admin.exec(QStringLiteral("CREATE USER %1 PASSWORD 'taken' USING PLUGIN Srp").arg(theirs));
        EXPECT_EQ(EngineRoleOf(side.other, theirs, "taken"), "");
        EXPECT_EQ(EngineRoleOf(side.other, theirs, side.otherPassword), "TOBRIX_USER");
        admin.exec(QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(theirs));
        EXPECT_EQ(EngineRoleOf(side.other, theirs, side.otherPassword), "TOBRIX_USER");
        // The server administrator's password, tried with its own value and
        // with another: refused, and the server's SYSDBA keeps its own.
        for (const QString &pw : {sysdba, QStringLiteral("taken-sysdba")}) {
            const auto refusal = admin.tryExec(QStringLiteral("ALTER USER SYSDBA PASSWORD '%1' USING PLUGIN Srp").arg(pw));
            ASSERT_TRUE(refusal) << "the administrator changed SYSDBA";
            EXPECT_TRUE(refusal->contains("TBXADMIN")) << refusal->toStdString();
        }
        EXPECT_TRUE(admin.tryExec(QStringLiteral("DROP USER SYSDBA USING PLUGIN Srp")));
        EXPECT_TRUE(serverSysdbaTakes(sysdba));
        EXPECT_FALSE(serverSysdbaTakes(QStringLiteral("taken-sysdba")));
        // Their own database's administrator's login is not the other's.
        EXPECT_EQ(EngineRoleOf(side.other, account(TestAdminLogin()), TestAdminPassword(), "RDB$ADMIN"), "RDB$ADMIN");
    }

    // Each makes, renames, re-passwords and removes their own users.
    for (const QString &db : {b, a}) {
        SCOPED_TRACE(db.toStdString());
        CreateTestAdministratorDataModule(db);
        state().CurrentUserID = 1;
        usersWindowRound();
    }
}

// The administrator's own account is kept by the server itself, whatever
// client asks: neither the row of user 1 nor its account can be removed or
// demoted through isql as the administrator; the name still changes.
TEST_F(UserAccounts, TheServerKeepsTheAdministratorsOwnAccount)
{
    const QString admin = account(TestAdminLogin());
    RawFirebird db(conn().database(), admin, TestAdminPassword(), QStringLiteral("RDB$ADMIN"));
    const QString refused[] = {
        "DELETE FROM OUSER WHERE ID = 1",
        "UPDATE OUSER SET SRVUSER = NULL WHERE ID = 1",
        "UPDATE OUSER SET SRVUSER = 'TBX_OTHER' WHERE ID = 1",
        "UPDATE OUSER SET ID = 99 WHERE ID = 1",
        QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(admin),
        QStringLiteral("ALTER USER %1 REVOKE ADMIN ROLE USING PLUGIN Srp").arg(admin),
        QStringLiteral("alter user %1 revoke  admin\nrole").arg(admin),
    };
    for (const QString &sql : refused) {
        const auto refusal = db.tryExec(sql);
        ASSERT_TRUE(refusal) << sql.toStdString();
        EXPECT_TRUE(refusal->contains("TBXADMIN")) << refusal->toStdString();
    }
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM OUSER WHERE ID = 1 AND SRVUSER = '%1'").arg(admin)), 1);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '%1' AND SEC$ADMIN")
                           .arg(admin)),
              1);
    db.exec("UPDATE OUSER SET DESCRIPTION = 'Главный' WHERE ID = 1");
    EXPECT_EQ(TextOf("OUSER", 1), "Главный");
    // Another user's row and account still go.
    const qint64 clerk = AddLoginUser("Кассир", "clerk", "pw");
    EXPECT_FALSE(db.tryExec(QStringLiteral("DELETE FROM OUSER WHERE ID = %1").arg(clerk)));
    EXPECT_FALSE(db.tryExec(QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(account("clerk"))));
    EXPECT_EQ(EngineRoleOf(conn().database(), admin, TestAdminPassword(), "RDB$ADMIN"), "RDB$ADMIN");
}

// One database reached by its path, another path to the same file and its
// alias, and again after the server's operator moved it: every user logs in,
// since the accounts live in the database and are named by the login alone.
TEST_F(UserAccounts, EveryUserLogsInWhateverPathReachesTheDatabaseAndAfterAMove)
{
    const QString path = conn().database();
    AddLoginUser("Кассир", "clerk", "pw-clerk");
    CloseDatabase();
    // Beside the file: the server's own user must be able to follow it.
    const QString link = path + QStringLiteral("-link.fdb");
    ASSERT_TRUE(QFile::link(path, link));
    const QString moved = path + QStringLiteral("-moved.fdb");

    const auto everyoneLogsIn = [&](const QString &reach) {
        SCOPED_TRACE(reach.toStdString());
        const QPair<QString, QString> users[] = {{TestAdminLogin(), TestAdminPassword()}, {"clerk", "pw-clerk"}};
        for (const auto &[login, password] : users) {
            CreateServerDataModule(QStringLiteral("localhost"), reach, QString(), QString());
            EXPECT_EQ(LogIn(login, password), LoginOutcome::LoggedIn) << login.toStdString();
            EXPECT_EQ(LogIn(login, password + "x"), LoginOutcome::Refused) << login.toStdString();
            CloseDatabase();
        }
    };
    const QString alias = ServerDatabaseAlias(path);
    ASSERT_FALSE(alias.isEmpty());
    for (const QString &reach : {path, link, alias})
        everyoneLogsIn(reach);

    ASSERT_TRUE(MoveServerDatabase(path, moved));
    const QString movedAlias = ServerDatabaseAlias(moved);
    for (const QString &reach : {moved, movedAlias})
        everyoneLogsIn(reach);
    QFile::remove(link);
    // The fixture's tear-down closes a data module of its own.
    CreateTestAdministratorDataModule(moved);
}
