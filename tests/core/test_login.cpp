/*
 * Tests the password hash format, the check of the maker's site address, the login prompt lines
 * and the login flow against OUSER. A hash is text pbkdf2-sha256$rounds$salt$key with base64 salt
 * and key, and verification takes the rounds from the stored value, so most tests use
 * TestHashIterations. The Login fixture writes users as older databases hold them, scrambled with
 * the credential key, and reads columns back as raw bytes. CheckLogin accepts such a password and
 * rewrites it as a hash. Login runs on the desktop kind only.
 */
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "fasthash.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <gtest/gtest.h>

namespace {

TEST(PasswordHash, IsSaltedSlowAndMarked)
{
    // The real work factor, once: a new hash records it.
    const QByteArray strong = HashPassword("secret", PasswordHashIterations);
    // The second field is the round count, so a hash made with PasswordHashIterations carries
    // 600000 there.
    EXPECT_TRUE(strong.startsWith("pbkdf2-sha256$600000$")) << strong.constData();

    const QByteArray a = HashPassword("secret", TestHashIterations);
    const QByteArray b = HashPassword("secret", TestHashIterations);
    // Two hashes of one password differ because each draws its own salt, yet both verify.
    EXPECT_NE(a, b) << "a random salt per hash";
    EXPECT_FALSE(a.contains("secret"));
    EXPECT_TRUE(VerifyPasswordHash("secret", a));
    EXPECT_TRUE(VerifyPasswordHash("secret", b));
    EXPECT_TRUE(VerifyPasswordHash("secret", strong)) << "a stored hash keeps its own work factor";
    for (const char *wrong : {"Secret", "secret ", "", "secre"})
        EXPECT_FALSE(VerifyPasswordHash(QString::fromUtf8(wrong), a)) << wrong;
    EXPECT_TRUE(VerifyPasswordHash("пароль", HashPassword("пароль", TestHashIterations)));
}

TEST(PasswordHash, StoredHashesOfEarlierReleasesAndKnownVectorsVerify)
{
    // A hash as the earlier releases made it (Qt's PBKDF2), and the published
    // PBKDF2-HMAC-SHA256 vector ("password", "salt", 4096 rounds).
    auto stored = [](int rounds, const QByteArray &salt, const QByteArray &key) {
        // Builds the stored form from parts: prefix, rounds, then base64 salt and key, joined by
        // '$'.
        return "pbkdf2-sha256$" + QByteArray::number(rounds) + '$' + salt.toBase64() + '$' + key.toBase64();
    };
    const QByteArray salt = QByteArray::fromHex("00ff10e2a5c3d4b69788796a5b4c3d2e");
    const struct {
        const char *password;
        QByteArray hash;
    } cases[] = {
        {"пароль 1", stored(1200, salt,
                            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                               QStringLiteral("пароль 1").toUtf8(), salt, 1200, 32))},
        {"password",
         stored(4096, "salt", QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"))},
    };
    // Each case must verify with its own password and fail once a '!' is appended.
    for (const auto &c : cases) {
        EXPECT_TRUE(VerifyPasswordHash(QString::fromUtf8(c.password), c.hash)) << c.password;
        EXPECT_FALSE(VerifyPasswordHash(QString::fromUtf8(c.password) + u'!', c.hash)) << c.password;
    }
}

TEST(PasswordHash, OnlyWellFormedValuesCount)
{
    const QByteArray good = HashPassword("x", TestHashIterations);
    // Splitting a good hash on '$' gives prefix, rounds, salt and key at indexes 0 to 3, reused
    // below to break one field at a time.
    const QList<QByteArray> parts = good.split('$');
    // Rejected: too few fields, another digest name, 999 or 2000000000 rounds, a salt that is not
    // base64, and a key cut to 8 characters.
    const QByteArray notHashes[] = {
        "",
        "x",
        QByteArray("\x01\x02\x03", 3), // an old scrambled password
        "pbkdf2-sha256$1000$" + parts[2],
        "pbkdf2-sha1$1000$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$999$" + parts[2] + "$" + parts[3],          // too weak to be ours
        "pbkdf2-sha256$2000000000$" + parts[2] + "$" + parts[3],   // would stall the login
        "pbkdf2-sha256$1000$!!$" + parts[3],
        "pbkdf2-sha256$1000$" + parts[2] + "$" + parts[3].left(8), // a short key
    };
    for (const QByteArray &v : notHashes) {
        EXPECT_FALSE(IsPasswordHash(v)) << v.constData();
        EXPECT_FALSE(VerifyPasswordHash("x", v)) << v.constData();
    }
    EXPECT_TRUE(IsPasswordHash(good));
}

TEST(MakerSite, OnlyAnHttpsAddressIsOpened)
{
    // Blanks at either end and an upper-case scheme are accepted; other schemes, https without a
    // host and a bare host are refused.
    const struct {
        const char *address;
        bool opened;
    } cases[] = {
        {"https://tobrix.example/", true},
        {" https://tobrix.example/about ", true},
        {"HTTPS://tobrix.example/", true},
        {"http://tobrix.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"tobrix.example", false},
        {"", false},
    };
    for (const auto &c : cases) {
        FakeUi fake;
        // Each address is stored in the settings before the call; only an address FakeUi records
        // as opened counts, and the settings are reset after the loop.
        programSettings().makerSite = QString::fromUtf8(c.address);
        EXPECT_EQ(OpenMakerSite(), c.opened) << c.address;
        EXPECT_EQ(fake.openedUrls.size(), c.opened ? 1u : 0u) << c.address;
    }
    programSettings() = ProgramSettings{};
}

TEST(LoginInfo, LinesByLanguageAndRun)
{
    using L = QList<QPair<QString, QString>>;
    EXPECT_EQ(LoginInfoLines(Language::Russian, AdminLogin::Stored, false),
              (L{{"Внимание!", " Введите логин и пароль для доступа в систему !"}}));
    EXPECT_EQ(LoginInfoLines(Language::English, AdminLogin::Stored, true),
              (L{{"Attention!", " Enter login and password for access to system !"}}));
    EXPECT_EQ(LoginInfoLines(Language::Russian, AdminLogin::Empty, false),
              (L{{"Внимание!", " Это Ваш первый вход в систему !"},
                 {"Пожалуйста, запомните вводимые логин и пароль !", ""}}));
    EXPECT_EQ(LoginInfoLines(Language::English, AdminLogin::Empty, false),
              (L{{"Attention!", " It is your first access to system !"},
                 {"Please, remember entered login and password !", ""}}));
    EXPECT_EQ(LoginInfoLines(Language::Russian, AdminLogin::Empty, true),
              (L{{"Внимание!", " Это Ваш первый вход в систему !"},
                 {"Пожалуйста, введите логин и пароль на сервере !", ""}}));
    EXPECT_EQ(LoginInfoLines(Language::English, AdminLogin::Empty, true),
              (L{{"Attention!", " It is your first access to system !"},
                 {"Please, input login and password on server !", ""}}));
    // No lines for an unknown language, for the language of ID 3, or when the admin login could
    // not be read.
    EXPECT_TRUE(LoginInfoLines(Language::Unknown, AdminLogin::Stored, false).isEmpty());
    EXPECT_TRUE(LoginInfoLines(LanguageOfId(3), AdminLogin::Empty, false).isEmpty());
    EXPECT_TRUE(LoginInfoLines(Language::Russian, AdminLogin::Unknown, false).isEmpty())
        << "a failed read draws nothing";
}

class Login : public BothKinds {
protected:

    // Reads one OUSER column through RawBytesColumn so the stored bytes compare exactly whatever
    // the column's type; "<no row>" marks a missing row.
    QByteArray rawColumn(qint64 id, const char *column)
    {
        Statement st(conn(), QStringLiteral("SELECT %1 AS V FROM OUSER WHERE ID = :ID")
                                          .arg(RawBytesColumn(QString::fromLatin1(column))));
        st.bindInt("ID", id).exec();
        return st.next() ? st.toBytes("V") : QByteArray("<no row>");
    }

    static QByteArray scrambled(const char *text)
    {
        QByteArray b(text);
        // Gives the stored form of a login or an old password: ShiftScramble with
        // programSettings().credentialKey.
        ShiftScramble(b, programSettings().credentialKey, true);
        return b;
    }

    // A user as a database written before holds it: login and password in
    // the scramble. On the desktop kind also as text, as an older program
    // stored them.
    void addOldUser(qint64 id, const char *name, const char *login, const char *pwd, bool asText = false)
    {
        // With asText on the desktop kind the value is cast to TEXT in SQL, so the row holds text
        // rather than bytes; on the server kind asText has no effect.
        const QString value = asText && !server() ? QStringLiteral("CAST(:%1 AS TEXT)") : QStringLiteral(":%1");
        Statement st(conn(),
                     QStringLiteral("INSERT INTO OUSER (ID, DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID) "
                                    "VALUES (:ID, :NAME, %1, %2, 1, 1)")
                         .arg(value.arg("LOGIN"), value.arg("PWD")));
        st.bindInt("ID", id).bindText("NAME", QString::fromUtf8(name));
        st.bindBytes("LOGIN", scrambled(login)).bindBytes("PWD", scrambled(pwd)).exec();
    }
};

TEST_P(Login, FirstCredentialsAreStoredScrambledAndHashed)
{
    FakeUi fake;
    // A fresh database has no admin login, so this is the first run.
    EXPECT_EQ(ReadAdminLogin(), AdminLogin::Empty);
    ASSERT_TRUE(SetAdminCredentials("admin", "secret"));
    // The login is stored scrambled, byte for byte as scrambled() makes it, while the password is
    // stored only as a hash.
    EXPECT_EQ(rawColumn(1, "LOGIN").toHex(), scrambled("admin").toHex());
    const QByteArray pwd = rawColumn(1, "PWD");
    EXPECT_TRUE(IsPasswordHash(pwd)) << pwd.constData();
    EXPECT_TRUE(VerifyPasswordHash("secret", pwd));
    // A successful first store opens the maker's site once.
    ASSERT_EQ(fake.openedUrls.size(), 1u);
    EXPECT_EQ(fake.openedUrls[0], QUrl(programSettings().makerSite));
    EXPECT_EQ(ReadAdminLogin(), AdminLogin::Stored);

    state().CurrentUserID = 0;
    EXPECT_TRUE(CheckLogin("admin", "secret"));
    EXPECT_EQ(state().CurrentUserID, 1);
    EXPECT_EQ(state().CurrentUserName, "Администратор");
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Login, TypedPairMustMatchExactly)
{
    FakeUi fake;
    ASSERT_TRUE(SetAdminCredentials("admin", "secret"));
    state().CurrentUserID = 77;
    // Case, a blank at either end and empty values each make a pair that must fail.
    const std::pair<const char *, const char *> wrong[] = {
        {"admin", "Secret"}, {"Admin", "secret"}, {"admin ", "secret"}, {" admin", "secret"},
        {"admin", "secret "}, {"", "secret"},     {"admin", ""},        {"", ""},
    };
    for (const auto &[login, pwd] : wrong)
        EXPECT_FALSE(CheckLogin(login, pwd)) << "'" << login << "' / '" << pwd << "'";
    EXPECT_EQ(state().CurrentUserID, 77) << "a failed check changes no user";
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Login, OldScrambledPasswordIsAcceptedOnceAndRewrittenAsHash)
{
    FakeUi fake;
    for (bool asText : {false, true}) {
        const qint64 id = asText ? 3 : 2;
        const QByteArray login = asText ? "buh" : "kassir";
        addOldUser(id, asText ? "Бухгалтер" : "Кассир", login, "12345", asText);

        // A wrong password leaves the old scrambled value untouched; only the successful login
        // below rewrites it.
        EXPECT_FALSE(CheckLogin(login, "1234")) << "a wrong password";
        EXPECT_FALSE(IsPasswordHash(rawColumn(id, "PWD"))) << "left as it was";

        ASSERT_TRUE(CheckLogin(login, "12345"));
        EXPECT_EQ(state().CurrentUserID, id);
        EXPECT_EQ(state().CurrentUserName, asText ? "Бухгалтер" : "Кассир");
        const QByteArray pwd = rawColumn(id, "PWD");
        EXPECT_TRUE(IsPasswordHash(pwd)) << "rewritten at that login";
        EXPECT_TRUE(VerifyPasswordHash("12345", pwd));
        EXPECT_EQ(rawColumn(id, "LOGIN").toHex(), scrambled(login).toHex()) << "the login stays scrambled";

        // Set to another user so the next check must set the ID again, this time through the hash.
        state().CurrentUserID = 1;
        EXPECT_TRUE(CheckLogin(login, "12345")) << "and later through the hash";
        EXPECT_EQ(state().CurrentUserID, id);
        EXPECT_FALSE(CheckLogin(login, "1234"));
    }
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Login, AmongUsersOfOneLoginTheFirstWhosePasswordMatches)
{
    FakeUi fake;
    // Three users share a login, and 2 and 4 also share a password, so the match depends on the
    // password and then on the lowest ID.
    addOldUser(2, "Первый", "same", "one");
    addOldUser(3, "Второй", "same", "two");
    addOldUser(4, "Третий", "same", "one");
    ASSERT_TRUE(CheckLogin("same", "two"));
    EXPECT_EQ(state().CurrentUserID, 3);
    ASSERT_TRUE(CheckLogin("same", "one"));
    EXPECT_EQ(state().CurrentUserID, 2) << "the same pair twice: the lowest ID";
}

TEST_P(Login, FirstRunIsAnEmptyStoredLoginOnly)
{
    FakeUi fake;
    // Bytes that a trim of codes below 33 would remove: still a login, so
    // nobody can take the account over by posing as a first run.
    Statement st(conn(), "UPDATE OUSER SET LOGIN = :L WHERE ID = 1");
    st.bindBytes("L", QByteArray("\x00\x20\x05", 3)).exec();
    EXPECT_EQ(ReadAdminLogin(), AdminLogin::Stored);

    // With the login set to NULL the account reads as a first run again.
    Statement empty(conn(), "UPDATE OUSER SET LOGIN = NULL WHERE ID = 1");
    empty.exec();
    EXPECT_EQ(ReadAdminLogin(), AdminLogin::Empty);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Login, DatabaseErrorsAreShownAndCountAsFailure)
{
    FakeUi fake;
    // With OUSER dropped, each of the three calls below adds one message; CheckLogin keeps the
    // current user, SetAdminCredentials opens no page and ReadAdminLogin answers Unknown rather
    // than Empty.
    Statement(conn(), "DROP TABLE OUSER").exec();
    state().CurrentUserID = 5;
    EXPECT_FALSE(CheckLogin("admin", "secret"));
    EXPECT_EQ(state().CurrentUserID, 5);
    EXPECT_EQ(fake.messages.size(), 1);

    EXPECT_FALSE(SetAdminCredentials("admin", "secret"));
    EXPECT_EQ(fake.messages.size(), 2);
    EXPECT_TRUE(fake.openedUrls.empty()) << "no page after a failed store";

    EXPECT_EQ(ReadAdminLogin(), AdminLogin::Unknown);
    EXPECT_EQ(fake.messages.size(), 3);
}

// The client's own check of the stored pair is the desktop kind's: on the
// server kind the server checks the account's password (UserAccounts, admin
// tests; ServerStartup, app tests).
TOBRIX_ONE_KIND(Login, Desktop);

} // namespace
