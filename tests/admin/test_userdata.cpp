// Users without windows: how a user is stored, what an edit writes, and the
// users list's query, on both database kinds.
#include "admintest.h"
#include "userdata.h"

#include "encoding.h"
#include "fakeui.h"
#include "programsettings.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

class UserData : public BothKinds {
protected:
    // The server kind keeps no password in OUSER: the user's own server
    // account holds it (UserAccounts tests that side).
    bool server() const { return GetParam() == TestKind::Server; }
};

QString repeat(const QString &s, int n)
{
    QString r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

TEST_P(UserData, NewUserIsStoredCutScrambledAndHashed)
{
    FakeUi fake;
    struct Case {
        QString name, login, password;
        QString storedName, storedLogin, usablePassword;
    };
    const QString cyr = repeat(QStringLiteral("Ж"), 200);
    const Case cases[] = {
        {"Иванов", "ivan", "secret", "Иванов", "ivan", "secret"},
        {repeat("a", 300), repeat("l", 50), "123456789012", repeat("a", 255), repeat("l", 45), "1234567890"},
        // A cut never ends inside a character: 127 letters of 2 bytes fit in 255.
        {cyr, repeat(QStringLiteral("л"), 30), QStringLiteral("пароль1"), cyr.left(127),
         repeat(QStringLiteral("л"), 22), QStringLiteral("пароль1").left(5)},
        {" blanks ", " lo ", " pw ", " blanks ", " lo ", " pw "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.left(10).toStdString());
        const qint64 id = InsertUser({c.name, c.login, c.password});
        ASSERT_GT(id, 1);
        EXPECT_EQ(TextOf("OUSER", id), c.storedName);
        EXPECT_EQ(RawColumn(id, "LOGIN"), ScrambledLogin(c.storedLogin)) << "the login in the credential scramble";
        EXPECT_EQ(ReadUserLogin(id), c.storedLogin);
        const QByteArray pwd = RawColumn(id, "PWD");
        if (server()) {
            EXPECT_TRUE(pwd.isEmpty());
        } else {
            EXPECT_TRUE(IsPasswordHash(pwd)) << pwd.constData();
            EXPECT_TRUE(VerifyPasswordHash(c.usablePassword, pwd));
            EXPECT_FALSE(pwd.contains(c.usablePassword.toUtf8()));
        }
        EXPECT_EQ(TextOf("OUSER", id, "OUSERID"), "1");
        EXPECT_EQ(TextOf("OUSER", id, "EDITOUSERID"), "1");
        EXPECT_FALSE(TextOf("OUSER", id, "EDITDATE").isEmpty());
    }
    // Logging in needs the stored 10 characters, not the 12 typed.
    EXPECT_TRUE(CheckLogin(repeat("l", 45), "1234567890"));
    EXPECT_FALSE(CheckLogin(repeat("l", 45), "123456789012"));
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(UserData, EmptyFieldsAndSharedLoginsAreAccepted)
{
    FakeUi fake;
    const qint64 a = InsertUser({"", "", ""});
    EXPECT_GT(a, 0);
    EXPECT_TRUE(RawColumn(a, "PWD").isEmpty()) << "no password: nothing to log in with";
    EXPECT_EQ(ReadUserLogin(a), "");
    EXPECT_FALSE(CheckLogin("", ""));
    // Two users of one login would be one server account: the server kind
    // refuses that (UserAccounts.TwoUsersCannotShareALogin).
    if (server())
        return;
    const qint64 b = InsertUser({"B", "same", "x"});
    const qint64 c = InsertUser({"C", "same", "y"});
    EXPECT_EQ(RawColumn(b, "LOGIN"), RawColumn(c, "LOGIN"));
    state().CurrentUserID = 1;
    EXPECT_TRUE(CheckLogin("same", "y"));
    EXPECT_EQ(state().CurrentUserID, c);
}

TEST_P(UserData, WhatCountsAsAChange)
{
    const UserFields old{"Петров", "petrov", ""};
    struct Case {
        UserFields typed;
        bool changed;
    };
    const Case cases[] = {
        {{"Петров", "petrov", ""}, false},
        {{"Петров ", " petrov", ""}, false},  // blanks around only
        {{"Петрова", "petrov", ""}, true},
        {{"Петров", "petrov2", ""}, true},
        {{"Петров", "petrov", "new"}, true},   // a typed password replaces the stored one
        {{"Петров", "petrov", " "}, true},
        {{"Петров" + repeat("x", 300), "petrov", ""}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UserChanged(old, c.typed), c.changed)
            << c.typed.name.toStdString() << "|" << c.typed.login.toStdString() << "|" << c.typed.password.toStdString();
    // A name already at the limit: typing past it changes nothing stored.
    const UserFields full{repeat("a", 255), "l", ""};
    EXPECT_FALSE(UserChanged(full, {repeat("a", 260), "l", ""}));
}

TEST_P(UserData, AnEditKeepsWhatWasNotTyped)
{
    FakeUi fake;
    const qint64 id = InsertUser({"Old", "login", "first"});
    const QByteArray hash = RawColumn(id, "PWD");
    const QByteArray login = RawColumn(id, "LOGIN");

    state().CurrentUserID = 7;
    UpdateUser(id, {"Old", "login", ""}, {"New ", "login", ""});
    EXPECT_EQ(TextOf("OUSER", id), "New ") << "the name is stored untrimmed";
    EXPECT_EQ(RawColumn(id, "PWD"), hash) << "an empty password field keeps the stored hash";
    EXPECT_EQ(RawColumn(id, "LOGIN"), login);
    EXPECT_EQ(TextOf("OUSER", id, "EDITOUSERID"), "7");
    EXPECT_EQ(TextOf("OUSER", id, "OUSERID"), "1");

    UpdateUser(id, {"New ", "login", ""}, {"New ", "other", "second"});
    EXPECT_EQ(ReadUserLogin(id), "other");
    if (!server()) {
        EXPECT_NE(RawColumn(id, "PWD"), hash);
    }
    EXPECT_TRUE(CheckLogin("other", "second"));
    EXPECT_FALSE(CheckLogin("other", "first"));
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(UserData, ALoginThatIsNoTextIsNotRewrittenByANameEdit)
{
    FakeUi fake;
    // Bytes an older program stored that do not read back as UTF-8.
    const QByteArray raw("\xC3\x28\xFF\x01", 4);
    const QByteArray oldPwd("\x10\x20", 2);
    const qint64 id = InsertUserRow("Legacy", raw, oldPwd);
    const QString shown = ReadUserLogin(id);
    UpdateUser(id, {"Legacy", shown, ""}, {"Legacy user", shown, ""});
    EXPECT_EQ(TextOf("OUSER", id), "Legacy user");
    EXPECT_EQ(RawColumn(id, "LOGIN"), raw);
    EXPECT_EQ(RawColumn(id, "PWD"), oldPwd) << "an old password is left for the login to convert";
}

TEST_P(UserData, DeletingTakesTheSavedFiltersAndLeavesTheRights)
{
    FakeUi fake;
    const qint64 id = InsertUser({"Gone", "g", "g"});
    const qint64 keep = InsertUser({"Stays", "s", "s"});
    for (qint64 u : {id, keep})
        for (int acc : {-1, 1})
            Exec(QStringLiteral("INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID) VALUES (%1, %2)").arg(u).arg(acc));
    SetFormRight(int(id), GetFormIDByName("ArticleListForm"), 1);
    DeleteUser(id);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSER WHERE ID = %1").arg(id)), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSERPARAM WHERE OUSERID = %1").arg(id)), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSERPARAM WHERE OUSERID = %1").arg(keep)), 2);
    EXPECT_EQ(RightRowCount("FORMRIGHT", int(id)), 1);
}

TEST_P(UserData, TheListSortsByEveryColumnAndFetchesNoPassword)
{
    FakeUi fake;
    const qint64 b = InsertUserRow("Борис");
    const qint64 a = InsertUserRow("Анна");
    Exec(QStringLiteral("UPDATE OUSER SET EDITDATE = '03.01.2020 10:00:00', EDITOUSERID = %1 WHERE ID = %2").arg(a).arg(b));
    Exec(QStringLiteral("UPDATE OUSER SET EDITDATE = '02.01.2020 10:00:00' WHERE ID = %1").arg(a));
    Exec("UPDATE OUSER SET EDITDATE = '01.01.2020 10:00:00', DESCRIPTION = 'Администратор' WHERE ID = 1");
    for (const QString &field : UserBook().sortableFields()) {
        for (const QString order : {"ASC", "DESC"}) {
            SCOPED_TRACE((field + " " + order).toStdString());
            const RowSet rows = LoadRows(RefListQuery(UserBook(), field, order));
            ASSERT_EQ(rows.size(), 3);
            EXPECT_FALSE(rows.fields.contains("PWD"));
            for (int r = 1; r < rows.size(); ++r) {
                const QString prev = rows.text(r - 1, field), cur = rows.text(r, field);
                EXPECT_TRUE(order == "ASC" ? prev <= cur : prev >= cur) << prev.toStdString() << " / " << cur.toStdString();
            }
        }
    }
    const RowSet byDate = LoadRows(RefListQuery(UserBook(), "EDITDATE", "ASC"));
    EXPECT_EQ(byDate.id(0), 1);
    EXPECT_EQ(byDate.id(1), a);
    EXPECT_EQ(byDate.id(2), b);
    EXPECT_EQ(byDate.text(2, "EDITOUSERDESC"), "Анна");
    EXPECT_EQ(byDate.text(2, "OUSERDESC"), "Администратор");
}

TOBRIX_BOTH_KINDS(UserData);

// One user's deletion is all or nothing: when the user cannot go, his saved
// filters stay too.
TEST_F(DesktopDb, FailedUserDeletionKeepsTheSavedFilters)
{
    FakeUi fake;
    const qint64 id = InsertUserRow("Locked");
    Exec(QStringLiteral("INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID) VALUES (%1, 1)").arg(id));
    Exec("CREATE TRIGGER NO_USER_DELETE BEFORE DELETE ON OUSER BEGIN SELECT RAISE(ABORT, 'user is locked'); END");
    EXPECT_THROW(DeleteUser(id), std::exception);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSERPARAM WHERE OUSERID = %1").arg(id)), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSER WHERE ID = %1").arg(id)), 1);
}
