// The server kind: each user of the users window is a server account of
// their own, made, renamed, given a new password and removed in the same
// commit as the user's row; what the engine's own client sees of it.
#include "admin.h"
#include "admintest.h"
#include "frmuserlist.h"
#include "serveraccounts.h"
#include "sessionusers.h"
#include "userdata.h"

#include "fakeui.h"
#include "testdb.h"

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

    QString account(const QString &login) const { return ServerAccountName(conn().database(), login); }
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

    FakeUi fake;
};

} // namespace

TEST_F(UserAccounts, TheUsersWindowMakesRenamesRepasswordsAndRemovesTheAccount)
{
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

// Nothing half-done: when the account cannot be made, no row is written, and
// when the row cannot be written, no account stays.
TEST_F(UserAccounts, AnAccountAndItsRowAreWrittenTogetherOrNotAtAll)
{
    const int before = TableRowCount("OUSER");
    Exec("ALTER TABLE OUSER ADD CONSTRAINT CK_TEST_NAME CHECK (DESCRIPTION <> 'refused')");
    EXPECT_THROW(InsertUser({"refused", "rowless", "pw"}), DbError);
    EXPECT_EQ(TableRowCount("OUSER"), before);
    EXPECT_EQ(engine("rowless", "pw"), "");

    // The administrator's account without the server's administrator role
    // cannot make accounts: then the user's row is not written either.
    ChangeServerAccounts([&] {
        Connection sys(QStringLiteral("sysdba"));
        sys.setKind(DbKind::FireBird);
        sys.setHostName(QStringLiteral("localhost"));
        sys.setDatabase(conn().database());
        sys.setUser(QStringLiteral("SYSDBA"));
        sys.setPassword(TestServerPassword());
        Statement(sys, QStringLiteral("ALTER USER %1 REVOKE ADMIN ROLE USING PLUGIN Srp").arg(account(TestAdminLogin()))).exec();
    });
    conn().logOut();
    ASSERT_TRUE(CheckLogin(TestAdminLogin(), TestAdminPassword()));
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
