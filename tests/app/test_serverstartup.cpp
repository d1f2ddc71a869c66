// The server road of start-up, headless, on the Firebird test server: the
// scripted connection dialog, "connection.ini", the login as the user's own
// server account, the administrator's first set-up, the server upgrade, the
// real main window and the message loop.
#include "connectionsettings.h"
#include "frmserveradmin.h"
#include "serveraccounts.h"
#include "sessionusers.h"
#include "upgradeserver.h"
#include "userdata.h"
#include "dmunit.h"
#include "fakeui.h"
#include "frmconnecttodb.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "legacyserverdb.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "schemainfo.h"
#include "startup.h"
#include "statement.h"
#include "testdb.h"
#include "upgrade.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

#define REQUIRE_DATABASE(path, why)                                                                                   \
    do {                                                                                                              \
        if ((path).isEmpty()) {                                                                                       \
            if ((why).isEmpty() || ServerRequired())                                                                  \
                FAIL() << "no server database: " << (why).toStdString();                                              \
            GTEST_SKIP() << (why).toStdString();                                                                      \
        }                                                                                                             \
    } while (0)

class ServerStartup : public ::testing::Test {
protected:
    QTemporaryDir work;
    QString previousDir;
    QByteArray previousConfig;
    QByteArray previousHome;
    QPointer<QWidget> mainWindow;
    int mainWindowsCreated = 0;
    bool mainWindowSeen = false;
    QString mainWindowTitle;
    bool setsUpAdministrator = false;

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        // Whatever the program writes, in its working folder or in the
        // user's own folders, lands in the test's folder.
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath("config")));
        previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(work.filePath("home")));
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDir);
        if (previousConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig);
        qputenv("HOME", previousHome);
        FreeDataModule();
        SetProgramDefaults();
    }

    QString ini() const { return work.filePath("connection.ini"); }
    QString iniText() const
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void writeIni(const QString &text) const { writeIniBytes(text.toUtf8()); }
    void writeIniBytes(const QByteArray &bytes) const
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray iniBytes() const
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file under the test's folder (the working folder, the user's
    // configuration and home folders) that holds the secret in any form an
    // older release used: plain, in base64, or protected beside a key.
    QStringList filesHolding(const QString &secret) const
    {
        QStringList found;
        const QByteArray plain = secret.toUtf8();
        QDirIterator it(work.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            if (bytes.contains(plain) || bytes.contains(plain.toBase64()) || bytes.contains("{AES256-GCM}") ||
                path.endsWith(QLatin1String("connection.key")))
                found << path;
        }
        return found;
    }
    // OK in the server administrator's dialog with the test server's SYSDBA.
    void scriptServerAdmin(FakeUi &fake, const QString &password = TestServerPassword())
    {
        setsUpAdministrator = true;
        fake.onDialog("ServerAdminForm", [=](QDialog *dlg) {
            auto *d = static_cast<TServerAdminForm *>(dlg);
            EXPECT_EQ(d->edtUser->text(), "SYSDBA");
            d->edtPwd->setText(password);
            return PressButton(d, "btnOK");
        });
    }
    // A file as an older release wrote it: the password plain.
    void writeOldIni(const QString &database, const QString &password = TestServerPassword(),
                     const QString &local = "0", const QString &host = "localhost") const
    {
        writeIni(QStringLiteral("[General]\nHostName=%1\nDatabaseName=%2\nIsLocalServer=%3\nProtocolName=1\nDBPwd=%4\n")
                     .arg(host, database, local, password));
    }

    int start(DbKind kind = DbKind::FireBird)
    {
        SetProgramDefaults();
        programSettings() = ProgramSettings{};
        mainWindowSeen = false;
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] {
            ADD_FAILURE() << "the message loop did not end";
            QCoreApplication::quit();
        });
        // The set-up grants the server's administrator role, which other
        // test programs' account changes must not meet half-way. The wait
        // for that turn is no part of the program's run.
        std::optional<ServerAccountsTurn> turn;
        if (std::exchange(setsUpAdministrator, false))
            turn.emplace();
        fallback.start(20000);
        return RunProgram(kind, [this]() -> QWidget * {
            ++mainWindowsCreated;
            auto *w = new TMainForm;
            mainWindow = w;
            return w;
        });
    }

    // OK in the connection dialog, after the test has looked at it.
    void scriptConnect(FakeUi &fake, std::function<void(TConnectToDBForm *)> check = {})
    {
        fake.onDialog("ConnectToDBForm", [=](QDialog *dlg) {
            auto *d = static_cast<TConnectToDBForm *>(dlg);
            EXPECT_EQ(dm, nullptr) << "no database before OK";
            if (check)
                check(d);
            return PressButton(d, "btnOK");
        });
    }

    void scriptLogin(FakeUi &fake, const QString &login, const QString &pwd, std::function<void(TLoginForm *)> before = {})
    {
        fake.onDialog("LoginForm", [=, this](QDialog *dlg) {
            auto *d = static_cast<TLoginForm *>(dlg);
            if (before)
                before(d);
            d->edtLogin->setText(login);
            d->edtPwd->setText(pwd);
            const int r = PressButton(d, "btnOK");
            QTimer::singleShot(0, mainWindow.data(), [this] {
                mainWindowSeen = mainWindow && mainWindow->isVisible();
                mainWindowTitle = mainWindow ? mainWindow->windowTitle() : QString();
                if (mainWindow)
                    mainWindow->close();
            });
            return r;
        });
    }
};

TEST_F(ServerStartup, CancelWritesNothingAndOpensNothing)
{
    FakeUi fake;
    fake.onDialog("ConnectToDBForm", [](QDialog *dlg) {
        auto *d = static_cast<TConnectToDBForm *>(dlg);
        // No file: empty fields, this computer, so the server is localhost.
        EXPECT_EQ(d->cmbServer->currentIndex(), 0);
        EXPECT_EQ(d->edtHostName->text(), "localhost");
        EXPECT_FALSE(d->edtHostName->isEnabled());
        EXPECT_TRUE(d->edtDatabaseName->text().isEmpty());
        return PressButton(d, "btnCancel");
    });
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(fake.dialogsShown, QStringList{"ConnectToDBForm"});
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(mainWindowsCreated, 0);
    EXPECT_EQ(dm, nullptr);
    EXPECT_FALSE(QFile::exists(ini()));
    EXPECT_FALSE(QDir(work.filePath("config")).exists()) << "no key made either";
}

// Every road to a working program leaves no server password in any file:
// the administrator's first set-up (the server administrator's password
// typed once), the connection dialog's OK, and a file of an older release
// that held the SYSDBA password, whose password is removed.
TEST_F(ServerStartup, NoSetUpPathLeavesAServerPasswordInAnyFile)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    writeOldIni(path);
    ASSERT_FALSE(filesHolding(TestServerPassword()).isEmpty()) << "the older file holds it";
    {
        FakeUi fake;
        scriptConnect(fake, [&](TConnectToDBForm *d) {
            EXPECT_EQ(d->edtHostName->text(), "localhost");
            EXPECT_EQ(d->edtDatabaseName->text(), path);
        });
        scriptLogin(fake, "admin", "secret");
        scriptServerAdmin(fake);
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(fake.dialogsShown, (QStringList{"ConnectToDBForm", "LoginForm", "ServerAdminForm"}));
        ASSERT_EQ(fake.confirmations.size(), 1) << "the first set-up is offered once the server refuses the login";
        EXPECT_TRUE(fake.confirmations[0].contains("first time")) << fake.confirmations[0].toStdString();
        ASSERT_EQ(fake.messages.size(), 1);
        EXPECT_TRUE(fake.messages[0].contains("not set up for this release")) << fake.messages[0].toStdString();
        EXPECT_TRUE(mainWindowSeen);
        EXPECT_TRUE(mainWindowTitle.endsWith(" N)")) << mainWindowTitle.toStdString();
        EXPECT_EQ(state().CurrentUserID, 1);
        EXPECT_EQ(dm, nullptr) << "freed at the end";
    }
    for (const QString &secret : {TestServerPassword(), QStringLiteral("secret")})
        EXPECT_EQ(filesHolding(secret), QStringList()) << secret.toStdString();
    const QString text = iniText();
    for (const char *line : {"HostName=localhost", "IsLocalServer=0", "ProtocolName=1", "DBPwd=\n"})
        EXPECT_TRUE(text.contains(line)) << line << '\n' << text.toStdString();

    // The next start logs in as the administrator's own account at once.
    {
        FakeUi fake;
        scriptConnect(fake);
        scriptLogin(fake, "admin", "secret");
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(mainWindowSeen);
        EXPECT_TRUE(fake.confirmations.isEmpty());
        EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
        EXPECT_EQ(state().CurrentUserID, 1);
    }
    for (const QString &secret : {TestServerPassword(), QStringLiteral("secret")})
        EXPECT_EQ(filesHolding(secret), QStringList()) << secret.toStdString();

    // The administrator's account is the server's, in its role.
    CreateServerDataModule("localhost", path, ServerAccountName("admin"), "secret");
    conn().logInAs(ServerAccountName("admin"), "secret", {QString::fromLatin1(kServerAdminRole)});
    Statement st(conn(), "SELECT CURRENT_ROLE AS R, (SELECT SRVUSER FROM OUSER WHERE ID = 1) AS S FROM RDB$DATABASE");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText("R").trimmed(), "RDB$ADMIN");
    EXPECT_EQ(st.toText("S"), ServerAccountName("admin"));
}

// A database of an earlier release: its administrator brings it over with
// the server administrator's password once; its other users get accounts
// when the administrator gives them a password.
TEST_F(ServerStartup, TheAdministratorBringsAnOlderDatabaseOver)
{
    QString why;
    const QString path = BuildLegacyServerDatabase(4, {}, &why);
    REQUIRE_DATABASE(path, why);
    writeOldIni(path);
    {
        // The old release's clerk has no account yet: told, in both
        // languages, to ask the administrator, before any set-up is offered.
        FakeUi fake;
        scriptConnect(fake);
        scriptLogin(fake, "kassir", "12345");
        qsizetype questionsBefore = -1;
        fake.onMessage = [&](const QString &) { questionsBefore = fake.confirmations.size(); };
        fake.confirmAnswers = {false};
        EXPECT_EQ(start(), 0);
        EXPECT_FALSE(mainWindowSeen);
        ASSERT_EQ(fake.messages.size(), 1);
        const QString m = fake.messages[0];
        EXPECT_TRUE(m.contains(QStringLiteral("Обратитесь к администратору программы"))) << m.toStdString();
        EXPECT_TRUE(m.contains("Ask the program's administrator")) << m.toStdString();
        EXPECT_EQ(questionsBefore, 0) << "told before the set-up was offered";
        EXPECT_EQ(fake.confirmations.size(), 1);
        EXPECT_FALSE(fake.dialogsShown.contains("ServerAdminForm"));
    }
    {
        // Another login than the administrator's is refused for the set-up.
        FakeUi fake;
        scriptConnect(fake);
        scriptLogin(fake, "kassir", "12345");
        scriptServerAdmin(fake);
        EXPECT_EQ(start(), 0);
        EXPECT_FALSE(mainWindowSeen);
        ASSERT_EQ(fake.messages.size(), 2);
        EXPECT_TRUE(fake.messages[0].contains("not set up for this release")) << fake.messages[0].toStdString();
        EXPECT_TRUE(fake.messages[1].contains("not the login of the program's administrator")) << fake.messages[1].toStdString();
    }
    {
        FakeUi fake;
        scriptConnect(fake);
        scriptLogin(fake, "admin", "adminpw");
        scriptServerAdmin(fake);
        const int created = mainWindowsCreated;
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(mainWindowsCreated, created + 1);
        ASSERT_EQ(fake.messages.size(), 2);
        EXPECT_TRUE(fake.messages[0].contains("not set up for this release")) << fake.messages[0].toStdString();
        EXPECT_EQ(fake.messages[1], QString::fromUtf8(kUpgradeDoneMessage));
        EXPECT_EQ(state().CurrentUserID, 1);
    }
    // Looked at as the server administrator: the program's administrator
    // is "admin" here, not the tests' own.
    FreeDataModule();
    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    EXPECT_EQ(ReadSchemaVersion(), kServerSchemaVersion);
    Statement st(conn(), "SELECT COUNT(*) AS N FROM OUSER WHERE PWD IS NOT NULL AND SRVUSER IS NULL");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toInt("N"), 0) << "no password hash the client compared stays readable";
}

// A user who is not the administrator meets a database the administrator has
// not brought up to date: told to ask the administrator, in both languages,
// and nothing is written.
TEST_F(ServerStartup, AnOrdinaryUserMeetingAnOlderDatabaseIsToldToAskTheAdministrator)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    ASSERT_TRUE(LogInAsTestAdministrator(path));
    AddLoginUser("Кассир", "clerk", "pw");
    Statement(conn(), "UPDATE VERSION SET INFO = 8").exec();
    Statement(conn(), "DROP INDEX IX_OUSER_DESCRIPTION").exec();
    const QString before = DumpServerDatabase();
    FreeDataModule();

    writeIni(QStringLiteral("[General]\nDatabaseName=%1\nIsLocalServer=0\n").arg(path));
    FakeUi fake;
    scriptConnect(fake);
    scriptLogin(fake, "clerk", "pw");
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(mainWindowsCreated, 0);
    ASSERT_EQ(fake.messages.size(), 1);
    const QString m = fake.messages[0];
    EXPECT_TRUE(m.contains(QStringLiteral("попросите его войти в программу"))) << m.toStdString();
    EXPECT_TRUE(m.contains("ask the administrator to log in")) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("version 8"))) << m.toStdString();

    // Looked at as the server administrator: the tests' own set-up would
    // bring the database up to date.
    FreeDataModule();
    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    EXPECT_EQ(ReadSchemaVersion(), 8);
    EXPECT_EQ(DumpServerDatabase(), before) << "nothing written";
}

// An ordinary user logs in as their own account, in the users' role.
TEST_F(ServerStartup, AnOrdinaryUserLogsInAsTheirOwnAccountInTheUsersRole)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    ASSERT_TRUE(LogInAsTestAdministrator(path));
    const qint64 clerk = AddLoginUser("Кассир", "clerk", "pw");
    FreeDataModule();

    writeIni(QStringLiteral("[General]\nDatabaseName=%1\nIsLocalServer=0\n").arg(path));
    FakeUi fake;
    scriptConnect(fake);
    QString user, role;
    fake.onDialog("LoginForm", [&, this](QDialog *dlg) {
        auto *d = static_cast<TLoginForm *>(dlg);
        d->edtLogin->setText("clerk");
        d->edtPwd->setText("pw");
        const int r = PressButton(d, "btnOK");
        Statement st(conn(), "SELECT CURRENT_USER AS U, CURRENT_ROLE AS R FROM RDB$DATABASE");
        st.exec();
        if (st.next()) {
            user = st.toText("U").trimmed();
            role = st.toText("R").trimmed();
        }
        QTimer::singleShot(0, [this] {
            mainWindowSeen = mainWindow && mainWindow->isVisible();
            if (mainWindow)
                mainWindow->close();
        });
        return r;
    });
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(state().CurrentUserID, clerk);
    EXPECT_EQ(user, ServerAccountName("clerk"));
    EXPECT_EQ(role, "TOBRIX_USER");
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
}

TEST_F(ServerStartup, AnotherComputerKeepsItsName)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    writeOldIni(path, TestServerPassword(), "1", "127.0.0.1");
    FakeUi fake;
    scriptConnect(fake, [](TConnectToDBForm *d) {
        EXPECT_EQ(d->cmbServer->currentIndex(), 1);
        EXPECT_TRUE(d->edtHostName->isEnabled());
        EXPECT_EQ(d->edtHostName->text(), "127.0.0.1");
    });
    fake.onDialog("LoginForm", [](QDialog *dlg) {
        EXPECT_EQ(state().HostName, "127.0.0.1");
        EXPECT_EQ(state().IsLocalServer, "1");
        return PressButton(dlg, "btnCancel");
    });
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(mainWindowsCreated, 0) << "nothing is read before the login";
    EXPECT_TRUE(iniText().contains("HostName=127.0.0.1\n"));
    EXPECT_TRUE(iniText().contains("IsLocalServer=1\n"));
    EXPECT_EQ(filesHolding(TestServerPassword()), QStringList());
}

TEST_F(ServerStartup, FailuresEndStartUpWithTheirMessage)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    const QByteArray head = "[General]\nDatabaseName=" + path.toUtf8();
    // Every message before the login comes in both languages: the interface
    // language lives in the database, not yet open.
    const struct {
        const char *what;
        QByteArray ini;
        QStringList says;
    } cases[] = {
        {"local server flag not a number", head + "\nIsLocalServer=yes\n",
         {"\"yes\" не является целым числом", "\"yes\" is not a valid integer value"}},
        {"local server flag with a byte that is no UTF-8", head + "\nIsLocalServer=1\xff\n",
         {"не является целым числом (IsLocalServer", "is not a valid integer value (IsLocalServer"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeIniBytes(c.ini);
        FakeUi fake;
        mainWindowsCreated = 0;
        EXPECT_NE(start(), 0);
        ASSERT_EQ(fake.messages.size(), 1);
        for (const QString &says : c.says)
            EXPECT_TRUE(fake.messages[0].contains(says, Qt::CaseInsensitive)) << fake.messages[0].toStdString();
        EXPECT_EQ(fake.dialogsShown, QStringList{});
        EXPECT_EQ(mainWindowsCreated, 0);
        EXPECT_EQ(iniBytes(), c.ini) << "nothing written";
        EXPECT_EQ(dm, nullptr);
    }
}

// A server that cannot be reached or cannot open the database is told in the
// program's words (both languages: the interface language lives in the
// database) when the login tries it, and the connection dialog comes back;
// Cancel there ends start-up as it always does.
TEST_F(ServerStartup, AServerThatCannotServeTheLoginReturnsToTheDialog)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    const struct {
        const char *what;
        QString ini;
        QStringList says;
    } cases[] = {
        {"no such database", QStringLiteral("[General]\nDatabaseName=%1.none\nIsLocalServer=0\n").arg(path),
         {"не может открыть", "cannot open", path + ".none"}},
        {"no server there", QStringLiteral("[General]\nHostName=127.0.0.1/9\nDatabaseName=%1\nIsLocalServer=1\n").arg(path),
         {"недоступен", "cannot be reached", "127.0.0.1/9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(c.ini);
        FakeUi fake;
        int shown = 0;
        QString secondDatabase;
        fake.onDialog("ConnectToDBForm", [&](QDialog *dlg) {
            ++shown;
            return PressButton(dlg, "btnOK");
        });
        fake.onDialog("LoginForm", [&](QDialog *dlg) {
            auto *d = static_cast<TLoginForm *>(dlg);
            d->edtLogin->setText("admin");
            d->edtPwd->setText("secret");
            return PressButton(d, "btnOK");
        });
        // A database the server does not have has no accounts either: the
        // login is refused as a wrong password would be, and the database
        // is told missing before any set-up or server password is asked.
        fake.onDialog("ConnectToDBForm", [&](QDialog *dlg) {
            ++shown;
            EXPECT_EQ(dm, nullptr) << "nothing stays open after the refusal";
            secondDatabase = static_cast<TConnectToDBForm *>(dlg)->edtDatabaseName->text();
            return PressButton(dlg, "btnCancel");
        });
        state().CurrentLanguageID = 0; // not known before the database is open
        mainWindowsCreated = 0;
        EXPECT_EQ(start(), 0) << "Cancel in the dialog that came back";
        EXPECT_EQ(shown, 2);
        EXPECT_TRUE(fake.confirmations.isEmpty()) << fake.confirmations.join('\n').toStdString();
        EXPECT_FALSE(fake.dialogsShown.contains("ServerAdminForm"));
        ASSERT_EQ(fake.messages.size(), 1);
        const QString &m = fake.messages[0];
        for (const QString &part : c.says)
            EXPECT_TRUE(m.contains(part)) << m.toStdString();
        for (const char *raw : {"Your user name and password", "I/O error", "Unable to complete network request"})
            EXPECT_FALSE(m.contains(QLatin1String(raw))) << m.toStdString();
        EXPECT_EQ(secondDatabase, c.ini.section("DatabaseName=", 1).section('\n', 0, 0)) << "the dialog keeps the values";
        EXPECT_EQ(mainWindowsCreated, 0);
        EXPECT_EQ(dm, nullptr);
    }
}

TEST_F(ServerStartup, FailingUpgradeShowsTheStatementAndLetsNobodyIn)
{
    QString why;
    const QString path = BuildLegacyServerDatabase(5, "CREATE VIEW V_DESCRIPTION AS SELECT DESCRIPTION FROM OPERATION;", &why);
    REQUIRE_DATABASE(path, why);
    writeOldIni(path);
    FakeUi fake;
    scriptConnect(fake);
    scriptLogin(fake, "admin", "adminpw");
    scriptServerAdmin(fake);
    EXPECT_EQ(start(), 0);
    // Told first that the database is not set up yet, then the failure.
    ASSERT_EQ(fake.messages.size(), 2);
    EXPECT_TRUE(fake.messages[0].contains("not set up for this release")) << fake.messages[0].toStdString();
    EXPECT_TRUE(fake.messages[1].contains("ALTER TABLE operation DROP description")) << fake.messages[1].toStdString();
    EXPECT_FALSE(fake.messages[1].contains(TestServerPassword()));
    EXPECT_EQ(mainWindowsCreated, 0);
    EXPECT_FALSE(mainWindowSeen);
    EXPECT_EQ(dm, nullptr);
}

TEST_F(ServerStartup, NewerServerDatabaseIsRefusedBeforeAnythingIsWritten)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    ASSERT_TRUE(LogInAsTestAdministrator(path));
    Statement(conn(), "UPDATE VERSION SET INFO = 99").exec();
    Statement(conn(), "ALTER TABLE OUSER ADD NEWCOLUMN integer").exec();
    FreeDataModule();
    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    const QString before = DumpServerDatabase();
    FreeDataModule();

    writeOldIni(path);
    FakeUi fake;
    scriptConnect(fake);
    scriptLogin(fake, TestAdminLogin(), TestAdminPassword());
    EXPECT_EQ(start(), 1);
    ASSERT_EQ(fake.messages.size(), 1);
    const QString m = fake.messages[0];
    EXPECT_TRUE(m.contains(path)) << m.toStdString();
    EXPECT_TRUE(m.contains("version is 99")) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("knows version %1").arg(kServerSchemaVersion))) << m.toStdString();
    EXPECT_EQ(mainWindowsCreated, 0);
    EXPECT_EQ(dm, nullptr);

    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    EXPECT_EQ(DumpServerDatabase(), before);
}

TEST_F(ServerStartup, DesktopKindNeverTouchesTheConnectionFile)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOBRIX_DATA_DB), work.filePath("data.db3")));
    const QString garbage = QStringLiteral("[General]\nIsLocalServer=not a number\nDBPwd={AES256-GCM}broken\n");
    writeIni(garbage);
    FakeUi fake;
    fake.onDialog("LoginForm", [](QDialog *dlg) { return PressButton(dlg, "btnCancel"); });
    EXPECT_EQ(start(DbKind::SQLite), 0);
    EXPECT_EQ(fake.dialogsShown, QStringList{"LoginForm"});
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(iniText(), garbage);
}

} // namespace
