// Users without windows: how a user is stored, what an edit writes, and the
// users list's query, on both database kinds.
#include "admintest.h"
#include "frmuser.h"
#include "userdata.h"

#include "encoding.h"
#include "fakeui.h"
#include "programsettings.h"
#include "testdb.h"

#include <QLineEdit>
#include <QTest>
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
        {repeat("a", 300), repeat("l", 50), repeat("p", 300), repeat("a", 255), repeat("l", 45), repeat("p", 256)},
        // A cut never ends inside a character: 127 letters of 2 bytes fit in 255.
        {cyr, repeat(QStringLiteral("л"), 30), repeat(QStringLiteral("п"), 150), cyr.left(127),
         repeat(QStringLiteral("л"), 22), repeat(QStringLiteral("п"), 128)},
        {" blanks ", " lo ", " pw ", " blanks", " lo ", " pw "},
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
    // Logging in needs the stored 256 bytes, not the 300 typed.
    EXPECT_TRUE(CheckLogin(repeat("l", 45), repeat("p", 256)));
    EXPECT_FALSE(CheckLogin(repeat("l", 45), repeat("p", 300)));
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
    EXPECT_EQ(TextOf("OUSER", id), "New") << "a name is stored without trailing blanks";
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

// Passwords of 64 characters of every kind go whole through the users
// window's field and log in; one character less or more is refused.
TEST_P(UserData, APasswordOf64CharactersOfAnyKindLogsIn)
{
    FakeUi fake;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91"); // 4 bytes, two UTF-16 units
    const struct {
        const char *login;
        QString password;
    } cases[] = {
        {"latin", repeat("Aa1-", 16)},
        {"cyrillic", repeat(QStringLiteral("Пароль№"), 9) + QStringLiteral("П")},
        {"emoji", repeat(emoji, 64)},
        {"quotes", repeat(QStringLiteral("'\";"), 21) + QStringLiteral("ж")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login);
        ASSERT_EQ(c.password.toUcs4().size(), 64);
        TUserForm form;
        // Typed one character at a time, as a keyboard sends it.
        for (const char32_t u : c.password.toUcs4())
            QTest::sendKeyEvent(QTest::Click, form.edtPwd, Qt::Key_A, QString::fromUcs4(&u, 1), Qt::NoModifier);
        EXPECT_EQ(form.edtPwd->text(), c.password) << "the field took every character";
        InsertUser({QString::fromLatin1(c.login), QString::fromLatin1(c.login), form.edtPwd->text()});
        EXPECT_TRUE(CheckLogin(QString::fromLatin1(c.login), c.password));
        EXPECT_FALSE(CheckLogin(QString::fromLatin1(c.login), c.password.chopped(c.password.endsWith(emoji) ? 2 : 1)));
        EXPECT_FALSE(CheckLogin(QString::fromLatin1(c.login), c.password + u'x'));
        // The server kind's login opened the connection as the user.
        ActAsAdministratorAgain();
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
}

// A password an earlier release stored (at most 10 bytes, hashed whole)
// still logs in: the hash of such a password is the same as before.
// (The server kind keeps its passwords in the server's accounts.)
TEST_F(DesktopDb, APasswordHashedByAnEarlierReleaseStillLogsIn)
{
    // PBKDF2-HMAC-SHA256 of "pw-1234567" (10 bytes), salt "tobrix-salt-0001",
    // 1000 rounds, as the users window stored it.
    const QByteArray stored = QByteArrayLiteral("pbkdf2-sha256$1000$dG9icml4LXNhbHQtMDAwMQ==$"
                                                "5D53Nzh4tEI7jLgYDfygGdahysw1Pytp99Ci9sPYdoA=");
    EXPECT_TRUE(VerifyPasswordHash("pw-1234567", stored));
    InsertUserRow("Старый", ScrambledLogin("old"), stored);
    EXPECT_TRUE(CheckLogin("old", "pw-1234567"));
    EXPECT_FALSE(CheckLogin("old", "pw-123456"));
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
