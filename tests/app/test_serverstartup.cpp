// The server road of start-up, headless, on the Firebird test server: the
// scripted connection dialog, "connection.ini", the server upgrade, the real
// main window, the login and the message loop.
#include "connectionsettings.h"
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
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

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
    QPointer<QWidget> mainWindow;
    int mainWindowsCreated = 0;
    bool mainWindowSeen = false;
    QString mainWindowTitle;

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        // The key of the protected password goes into the test's own folder.
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath("config")));
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDir);
        if (previousConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig);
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

TEST_F(ServerStartup, OldPlainFileConnectsAndIsWrittenProtected)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    writeOldIni(path);
    {
        FakeUi fake;
        scriptConnect(fake, [&](TConnectToDBForm *d) {
            EXPECT_EQ(d->edtHostName->text(), "localhost");
            EXPECT_EQ(d->edtDatabaseName->text(), path);
            EXPECT_EQ(d->cmbServer->currentIndex(), 0);
        });
        scriptLogin(fake, "admin", "secret", [](TLoginForm *d) { EXPECT_TRUE(d->FirstRun()); });
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(fake.dialogsShown, (QStringList{"ConnectToDBForm", "LoginForm"}));
        EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
        EXPECT_TRUE(mainWindowSeen);
        EXPECT_TRUE(mainWindowTitle.endsWith(" N)")) << mainWindowTitle.toStdString();
        EXPECT_EQ(dm, nullptr) << "freed at the end";
    }
    const QString text = iniText();
    EXPECT_FALSE(text.contains(TestServerPassword())) << text.toStdString();
    EXPECT_TRUE(text.contains("DBPwd={AES256-GCM}"));
    for (const char *line : {"HostName=localhost", "IsLocalServer=0", "ProtocolName=1", "DBUserName=SYSDBA"})
        EXPECT_TRUE(text.contains(line)) << line;
    EXPECT_TRUE(text.contains("DatabaseName=" + path));

    // The next start reads the protected password and logs in as usual.
    {
        FakeUi fake;
        scriptConnect(fake);
        scriptLogin(fake, "admin", "secret", [](TLoginForm *d) { EXPECT_FALSE(d->FirstRun()); });
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(mainWindowSeen);
        EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
        EXPECT_EQ(state().CurrentUserID, 1);
    }
}

TEST_F(ServerStartup, OlderServerDatabaseIsUpgradedBeforeTheLogin)
{
    QString why;
    const QString path = BuildLegacyServerDatabase(4, {}, &why);
    REQUIRE_DATABASE(path, why);
    writeOldIni(path);
    FakeUi fake;
    scriptConnect(fake);
    scriptLogin(fake, "kassir", "12345", [&](TLoginForm *d) {
        EXPECT_FALSE(d->FirstRun());
        EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(kUpgradeDoneMessage)}) << "the upgrade ran before";
    });
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(state().CurrentUserID, 2);

    CreateServerDataModule("localhost", path, "SYSDBA", TestServerPassword());
    Statement st(conn(), "SELECT INFO FROM VERSION");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toInt("INFO"), kServerSchemaVersion);
}

TEST_F(ServerStartup, AnotherComputerKeepsItsNameAndTheLoginMustExistThere)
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
    EXPECT_EQ(mainWindowsCreated, 1);
    EXPECT_FALSE(mainWindowSeen);
    EXPECT_TRUE(iniText().contains("HostName=127.0.0.1\n"));
    EXPECT_TRUE(iniText().contains("IsLocalServer=1\n"));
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
        bool dialogShown;
        QStringList says;
    } cases[] = {
        {"local server flag not a number", head + "\nIsLocalServer=yes\n", false,
         {"\"yes\" не является целым числом", "\"yes\" is not a valid integer value"}},
        {"local server flag with a byte that is no UTF-8", head + "\nIsLocalServer=1\xff\n", false,
         {"не является целым числом (IsLocalServer", "is not a valid integer value (IsLocalServer"}},
        {"protected password without its key",
         head + "\nIsLocalServer=0\nDBPwd={AES256-GCM}" + QByteArray(40, 'x').toBase64() + "\n", false,
         {"connection.key"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeIniBytes(c.ini);
        FakeUi fake;
        if (c.dialogShown)
            scriptConnect(fake);
        mainWindowsCreated = 0;
        EXPECT_NE(start(), 0);
        ASSERT_EQ(fake.messages.size(), 1);
        for (const QString &says : c.says)
            EXPECT_TRUE(fake.messages[0].contains(says, Qt::CaseInsensitive)) << fake.messages[0].toStdString();
        EXPECT_EQ(fake.dialogsShown, c.dialogShown ? QStringList{"ConnectToDBForm"} : QStringList{});
        EXPECT_EQ(mainWindowsCreated, 0);
        if (!c.dialogShown) {
            EXPECT_EQ(iniBytes(), c.ini) << "nothing written";
        }
        EXPECT_EQ(dm, nullptr);
    }
}

// What the server refuses is told in the program's words (both languages:
// the interface language lives in the database) and the dialog comes back;
// Cancel there ends start-up as it always does.
TEST_F(ServerStartup, AConnectionTheServerRefusesReturnsToTheDialog)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    const struct {
        const char *what;
        QString ini;
        QStringList says;
    } cases[] = {
        {"refused password", QStringLiteral("[General]\nDatabaseName=%1\nIsLocalServer=0\nDBPwd=wrong\n").arg(path),
         {"не принял имя пользователя или пароль", "refused the user name or password", "--set-server-password"}},
        {"no such database",
         QStringLiteral("[General]\nDatabaseName=%1.none\nIsLocalServer=0\nDBPwd=%2\n").arg(path, TestServerPassword()),
         {"не может открыть файл базы данных", "cannot open the database file", path + ".none"}},
        {"no server there",
         QStringLiteral("[General]\nHostName=127.0.0.1/9\nDatabaseName=%1\nIsLocalServer=1\nDBPwd=%2\n")
             .arg(path, TestServerPassword()),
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

// The administrator gives the password from a console while the dialog that
// asked for it is still open: the next OK connects with it, and the file
// keeps it.
TEST_F(ServerStartup, APasswordGivenWhileTheDialogIsOpenIsUsedAndKept)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    writeIni(QStringLiteral("[General]\nDatabaseName=%1\nIsLocalServer=0\n").arg(path));
    FakeUi fake;
    fake.onDialog("ConnectToDBForm", [](QDialog *dlg) { return PressButton(dlg, "btnOK"); });
    fake.onDialog("ConnectToDBForm", [this](QDialog *dlg) {
        EXPECT_EQ(dm, nullptr);
        StoreServerPassword(TestServerPassword(), ini()); // as `tobrix --set-server-password` does
        return PressButton(dlg, "btnOK");
    });
    scriptLogin(fake, "admin", "secret");
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(fake.dialogsShown, (QStringList{"ConnectToDBForm", "ConnectToDBForm", "LoginForm"}));
    ASSERT_EQ(fake.messages.size(), 1) << "only the first OK is refused";
    EXPECT_TRUE(fake.messages[0].contains("--set-server-password")) << fake.messages[0].toStdString();
    EXPECT_TRUE(mainWindowSeen);

    const QString text = iniText();
    EXPECT_TRUE(text.contains("DBPwd={AES256-GCM}")) << text.toStdString();
    QString host, database, local, protocol, user, password;
    ReadConnectionSettings(host, database, local, protocol, user, password, ini());
    EXPECT_EQ(password, TestServerPassword());
    EXPECT_EQ(database, path);
}

TEST_F(ServerStartup, FailingUpgradeShowsTheStatementAndEndsBeforeTheMainWindow)
{
    QString why;
    const QString path = BuildLegacyServerDatabase(5, "CREATE VIEW V_DESCRIPTION AS SELECT DESCRIPTION FROM OPERATION;", &why);
    REQUIRE_DATABASE(path, why);
    writeOldIni(path);
    FakeUi fake;
    scriptConnect(fake);
    EXPECT_NE(start(), 0);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains("ALTER TABLE operation DROP description")) << fake.messages[0].toStdString();
    EXPECT_EQ(fake.dialogsShown, QStringList{"ConnectToDBForm"});
    EXPECT_EQ(mainWindowsCreated, 0);
    EXPECT_EQ(dm, nullptr);
}

TEST_F(ServerStartup, NewerServerDatabaseIsRefusedBeforeAnythingIsWritten)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    Statement(conn(), "UPDATE VERSION SET INFO = 99").exec();
    Statement(conn(), "ALTER TABLE OUSER ADD NEWCOLUMN integer").exec();
    const QString before = DumpServerDatabase();
    FreeDataModule();

    writeOldIni(path);
    FakeUi fake;
    scriptConnect(fake);
    // Were it let through, this first login would rewrite OUSER.
    scriptLogin(fake, "admin", "secret");
    EXPECT_EQ(start(), 1);
    ASSERT_EQ(fake.messages.size(), 1);
    const QString m = fake.messages[0];
    EXPECT_TRUE(m.contains(path)) << m.toStdString();
    EXPECT_TRUE(m.contains("version is 99")) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("knows version %1").arg(kServerSchemaVersion))) << m.toStdString();
    EXPECT_EQ(fake.dialogsShown, QStringList{"ConnectToDBForm"}) << "no login";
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
    EXPECT_TRUE(state().DBPwd.isEmpty());
}

} // namespace
