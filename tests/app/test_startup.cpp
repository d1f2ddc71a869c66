// The program's start-up as a whole, headless: the real main window, the
// scripted login dialog, the message loop.
#include "connection.h"
#include "databasebusy.h"
#include "dmunit.h"
#include "fakeui.h"
#include "fasthash.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "legacydb.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "schemainfo.h"
#include "startup.h"
#include "statement.h"
#include "testdb.h"
#include "upgrade.h"
#include "userparam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class Startup : public ::testing::Test {
protected:
    FastPasswordHashes fast;
    QTemporaryDir work;
    QString previousDir;
    QPointer<QWidget> mainWindow;
    int mainWindowsCreated = 0;
    bool mainWindowSeen = false;

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDir);
        FreeDataModule();
    }

    QString dbPath() const { return QDir(work.path()).filePath("data.db3"); }

    void placeDatabase(const QString &source) { ASSERT_TRUE(QFile::copy(source, dbPath())); }

    // The program's own steps before the start-up sequence.
    int start(const QString &kind = QStringLiteral("SQLite"), TFirstLists lists = TFirstLists::AtCreate)
    {
        SetProgramDefaults();
        state().DatabaseKind = kind;
        programSettings() = ProgramSettings{};
        mainWindowSeen = false;
        QTimer fallback; // a window that does not close must not hang the test
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] {
            ADD_FAILURE() << "the message loop did not end";
            QCoreApplication::quit();
        });
        fallback.start(20000);
        return RunProgram([this, lists]() -> QWidget * {
            ++mainWindowsCreated;
            auto *w = new TMainForm(nullptr, lists);
            mainWindow = w;
            return w;
        });
    }

    // Scripts a login that succeeds; once the loop shows the main window it
    // is seen and closed, as the user would.
    void scriptLogin(FakeUi &fake, const QString &login, const QString &pwd,
                     std::function<void(TLoginForm *)> before = {})
    {
        fake.onDialog("LoginForm", [=, this](QDialog *dlg) {
            auto *d = static_cast<TLoginForm *>(dlg);
            EXPECT_FALSE(mainWindow.isNull()) << "the main window exists before the login";
            EXPECT_FALSE(mainWindow && mainWindow->isVisible()) << "but is not shown yet";
            if (before)
                before(d);
            d->edtLogin->setText(login);
            d->edtPwd->setText(pwd);
            const int r = PressButton(d, "btnOK");
            // Bound to the main window: the check dies with it if the loop never runs.
            QTimer::singleShot(0, mainWindow.data(), [this] {
                mainWindowSeen = mainWindow && mainWindow->isVisible();
                if (mainWindow)
                    mainWindow->close();
            });
            return r;
        });
    }
};

TEST_F(Startup, MissingDatabaseIsNamedAndNeverCreated)
{
    FakeUi fake;
    EXPECT_NE(start(), 0);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains(QFileInfo(dbPath()).absoluteFilePath())) << fake.messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(dbPath()));
    EXPECT_EQ(mainWindowsCreated, 0);
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
}

TEST_F(Startup, FailingUpgradeEndsWithItsErrorAndChangesNothing)
{
    const QString fixture = BuildLegacyDatabase(4, "ALTER TABLE CONTRAGENT ADD NOTE varchar(2048);");
    ASSERT_FALSE(fixture.isEmpty());
    placeDatabase(fixture);
    CreateDesktopDataModule(dbPath());
    const QString before = DumpDesktopDatabase();
    FreeDataModule();

    FakeUi fake;
    EXPECT_NE(start(), 0);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains("duplicate column name: note")) << fake.messages[0].toStdString();
    EXPECT_EQ(mainWindowsCreated, 0) << "start-up stops before the main window";
    EXPECT_TRUE(fake.dialogsShown.isEmpty());

    CreateDesktopDataModule(dbPath());
    EXPECT_EQ(DumpDesktopDatabase(), before);
}

TEST_F(Startup, FirstLoginOnTheShippedDatabaseReachesTheMainWindow)
{
    placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
    {
        FakeUi fake;
        scriptLogin(fake, "admin", "secret", [](TLoginForm *d) { EXPECT_TRUE(d->FirstRun()); });
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(mainWindowSeen) << "the message loop showed the main window";
        EXPECT_EQ(fake.dialogsShown, QStringList{"LoginForm"});
        EXPECT_EQ(fake.openedUrls.size(), 1u) << "the maker's page, once";
        EXPECT_TRUE(fake.messages.isEmpty()) << "a current database: no upgrade message";
        EXPECT_EQ(state().CurrentUserID, 1);
        EXPECT_TRUE(mainWindow.isNull()) << "freed at the end";
        EXPECT_EQ(dm, nullptr);
    }
    {
        CreateDesktopDataModule(dbPath());
        Statement st(dm->ZConnection, "SELECT CAST(LOGIN AS BLOB) AS L, CAST(PWD AS BLOB) AS P FROM OUSER WHERE ID = 1");
        st.exec();
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toBytes("L").toHex(), ScrambledLogin("admin").toHex());
        EXPECT_TRUE(IsPasswordHash(st.toBytes("P")));
        EXPECT_TRUE(VerifyPasswordHash("secret", st.toBytes("P")));
        st.finish();
        FreeDataModule();
    }
    {
        // The next start: an ordinary one. A wrong password keeps the dialog
        // open; Cancel ends the program without the main window.
        FakeUi fake;
        fake.onDialog("LoginForm", [](QDialog *dlg) {
            auto *d = static_cast<TLoginForm *>(dlg);
            EXPECT_FALSE(d->FirstRun());
            d->edtLogin->setText("admin");
            d->edtPwd->setText("wrong");
            EXPECT_EQ(PressButton(d, "btnOK"), 0);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->focusWidget(), d->edtLogin);
            return PressButton(d, "btnCancel");
        });
        // The first run's main window wrote its settings when it closed.
        QFile::remove(QDir(work.path()).filePath("settings.ini"));
        mainWindowsCreated = 0;
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(mainWindowsCreated, 1) << "created before the login";
        EXPECT_FALSE(mainWindowSeen);
        EXPECT_TRUE(fake.messages.isEmpty());
        EXPECT_TRUE(fake.openedUrls.empty());
        EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath("settings.ini")));
    }
}

TEST_F(Startup, OlderDatabaseIsUpgradedAndItsUsersLogIn)
{
    const QString fixture = BuildLegacyDatabase(6);
    ASSERT_FALSE(fixture.isEmpty());
    placeDatabase(fixture);
    FakeUi fake;
    scriptLogin(fake, "kassir", "12345", [](TLoginForm *d) { EXPECT_FALSE(d->FirstRun()); });
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(kUpgradeDoneMessage)});
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(state().CurrentUserID, 2);
    EXPECT_EQ(state().CurrentUserName, "kassir");
    EXPECT_TRUE(fake.openedUrls.empty());

    CreateDesktopDataModule(dbPath());
    Statement st(dm->ZConnection, "SELECT CAST(PWD AS BLOB) AS P FROM OUSER WHERE ID = 2");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_TRUE(VerifyPasswordHash("12345", st.toBytes("P"))) << "the old password is a hash now";
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(Startup, NewerDatabaseIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        int version;
        const char *change; // what the newer release changed
    } cases[] = {
        {8, ""},
        {99, "ALTER TABLE OUSER ADD NEWCOLUMN integer;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        QFile::remove(dbPath());
        placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
        CreateDesktopDataModule(dbPath());
        Statement(dm->ZConnection, QStringLiteral("UPDATE VERSION SET INFO = %1").arg(c.version)).exec();
        if (*c.change)
            Statement(dm->ZConnection, QString::fromLatin1(c.change).chopped(1)).exec();
        FreeDataModule();
        const QByteArray before = FileBytes(dbPath());

        FakeUi fake;
        // Were it let through, this first login would rewrite OUSER.
        scriptLogin(fake, "admin", "secret");
        mainWindowsCreated = 0;
        EXPECT_EQ(start(), 1);
        ASSERT_EQ(fake.messages.size(), 1);
        const QString m = fake.messages[0];
        EXPECT_TRUE(m.contains(QFileInfo(dbPath()).absoluteFilePath())) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("версия %1").arg(c.version))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("version is %1").arg(c.version))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("knows version 7"))) << m.toStdString();
        EXPECT_TRUE(fake.dialogsShown.isEmpty()) << "no login";
        EXPECT_EQ(mainWindowsCreated, 0);
        EXPECT_EQ(dm, nullptr);
        EXPECT_TRUE(FileBytes(dbPath()) == before) << "the file stays byte for byte";
        EXPECT_FALSE(QFile::exists(dbPath() + "-journal"));
    }
}

// Another program on the same file, holding the lock of a writer.
class LockHolder {
public:
    LockHolder(const QString &path, const QString &begin) : m_conn(QStringLiteral("another-program"))
    {
        m_conn.setDatabase(path);
        Statement(m_conn, begin).exec();
        Statement(m_conn, QStringLiteral("UPDATE OUSER SET DESCRIPTION = 'held' WHERE ID = 1")).exec();
    }
    ~LockHolder() { Statement(m_conn, QStringLiteral("ROLLBACK")).exec(); }

private:
    Connection m_conn;
};

TEST_F(Startup, DatabaseLockedByAnotherProgramIsNamedWithinSecondsAndLeftAlone)
{
    const struct {
        const char *what;
        const char *begin;
        int storedLanguage;
        bool russian, english; // the texts the message holds
    } cases[] = {
        // The stored language can still be read past a writer's pending lock.
        {"pending writer, English interface", "BEGIN IMMEDIATE", 2, false, true},
        {"pending writer, Russian interface", "BEGIN IMMEDIATE", 1, true, false},
        // Nothing can be read past an exclusive lock: both languages.
        {"exclusive lock", "BEGIN EXCLUSIVE", 1, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbPath());
        placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
        CreateDesktopDataModule(dbPath());
        Statement(dm->ZConnection, QStringLiteral("UPDATE OLANGUAGE SET ISMAIN = CASE WHEN ID = %1 THEN 1 ELSE 0 END")
                                       .arg(c.storedLanguage))
            .exec();
        FreeDataModule();
        const QByteArray before = FileBytes(dbPath());

        FakeUi fake;
        scriptLogin(fake, "admin", "secret");
        mainWindowsCreated = 0;
        QElapsedTimer clock;
        {
            LockHolder other(dbPath(), QString::fromLatin1(c.begin));
            clock.start();
            EXPECT_EQ(start(), 1);
            EXPECT_LT(clock.elapsed(), 10000);
        }
        ASSERT_EQ(fake.messages.size(), 1);
        const QString m = fake.messages[0];
        EXPECT_TRUE(m.contains(QFileInfo(dbPath()).absoluteFilePath())) << m.toStdString();
        EXPECT_EQ(m.contains(QStringLiteral("занят другой программой")), c.russian) << m.toStdString();
        EXPECT_EQ(m.contains(QStringLiteral("Another program is using")), c.english) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("database is locked")));
        EXPECT_TRUE(fake.dialogsShown.isEmpty()) << "no login";
        EXPECT_EQ(mainWindowsCreated, 0);
        EXPECT_EQ(dm, nullptr);
        EXPECT_TRUE(FileBytes(dbPath()) == before) << "nothing changed";
    }
}

TEST_F(Startup, ALockReleasedWithinTheWaitIsWaitedFor)
{
    // Another program that lets go within the wait does not stop the start.
    placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
    std::atomic<bool> locked{false};
    std::thread other([&] {
        Connection c(QStringLiteral("brief-writer"));
        c.setDatabase(dbPath());
        Statement(c, QStringLiteral("BEGIN EXCLUSIVE")).exec();
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Statement(c, QStringLiteral("COMMIT")).exec();
    });
    while (!locked)
        std::this_thread::yield();
    QElapsedTimer clock;
    clock.start();
    const DesktopLockProbe probe = ProbeDesktopDatabase(dbPath());
    const qint64 waited = clock.elapsed();
    other.join();
    EXPECT_TRUE(probe.free);
    EXPECT_GE(waited, 500) << "it waited for the other program";
}

TEST_F(Startup, ListsAreReadOnceAfterTheLoginForTheUserWhoLoggedIn)
{
    const QString fixture = BuildLegacyDatabase(6);
    ASSERT_FALSE(fixture.isEmpty());
    placeDatabase(fixture);
    FakeUi fake;
    CreateDesktopDataModule(dbPath());
    UpgradeSQLiteDatabase();
    // Three incomes on account 1; the saved filter of user 2 keeps the one
    // of article 2, user 1 has none.
    for (int article : {1, 2, 1}) {
        Statement st(dm->ZConnection, "INSERT INTO OPERATION (OPERTYPE, OPERDATE, ACCOUNTID, ARTICLEID, CURRTOID, "
                                      "SUMTO, OUSERID, EDITOUSERID) VALUES (1, '2026-01-05', 1, :A, 1, 10, 1, 1)");
        st.bindInt("A", article).exec();
    }
    TJournalFilter f;
    f.ISARTICLE = 1;
    f.ARTICLEID = 2;
    StoreJournalFilter(2, 1, f, false);
    FreeDataModule();

    int rowsBeforeLogin = -1, rowsShown = -1;
    bool shownBeforeReload = false;
    fake.onDialog("LoginForm", [&](QDialog *dlg) {
        auto *d = static_cast<TLoginForm *>(dlg);
        auto *w = qobject_cast<TMainForm *>(mainWindow.data());
        EXPECT_NE(w, nullptr);
        rowsBeforeLogin = w ? w->JournalRowCount() : -1;
        d->edtLogin->setText("kassir");
        d->edtPwd->setText("12345");
        const int r = PressButton(d, "btnOK");
        // Waits in the loop for the reload that follows the show, then
        // looks at the journal and closes the window.
        auto check = std::make_shared<std::function<void()>>();
        *check = [&, check, w] {
            if (w->StartupPending) {
                shownBeforeReload = shownBeforeReload || w->isVisible();
                QTimer::singleShot(0, w, *check);
                return;
            }
            mainWindowSeen = w->isVisible();
            rowsShown = w->JournalRowCount();
            w->close();
        };
        QTimer::singleShot(0, w, *check);
        return r;
    });
    EXPECT_EQ(start(QStringLiteral("SQLite"), TFirstLists::AfterLogin), 0);
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(rowsBeforeLogin, 0) << "nothing read as user 1 before the login";
    EXPECT_TRUE(shownBeforeReload) << "the window is on screen before its lists are read";
    EXPECT_EQ(rowsShown, 1) << "the journal of the user who logged in, under that user's saved filter";
}

TEST(StartupOptions, CommandLineSelectsTheDatabaseKind)
{
    const struct {
        QStringList args;
        const char *kind;
        bool error;
    } cases[] = {
        {{"tobrix"}, "SQLite", false},
        {{"tobrix", "--kind", "firebird"}, "FireBird", false},
        {{"tobrix", "--kind=SQLite"}, "SQLite", false},
        {{"tobrix", "--server"}, "FireBird", false},
        {{"tobrix", "--kind"}, "SQLite", true},
        {{"tobrix", "--kind", "oracle"}, "SQLite", true},
        {{"tobrix", "data.db3"}, "SQLite", true},
        {{"tobrix", "--set-server-password"}, "SQLite", false},
    };
    for (const auto &c : cases) {
        const StartupOptions o = ParseStartupOptions(c.args);
        EXPECT_EQ(o.databaseKind, c.kind) << c.args.join(' ').toStdString();
        EXPECT_EQ(!o.error.isEmpty(), c.error) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.setServerPassword, c.args.contains("--set-server-password")) << c.args.join(' ').toStdString();
    }
}

} // namespace
