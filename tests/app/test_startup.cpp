// The program's start-up as a whole, headless: the real main window, the
// scripted login dialog, the message loop.
#include "connection.h"
#include "databasebusy.h"
#include "databasefile.h"
#include "dberror.h"
#include "dmunit.h"
#include "fakeui.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "fsconditions.h"
#include "legacydb.h"
#include "operationbookings.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "schemainfo.h"
#include "startup.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"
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
#include <fcntl.h>
#include <sqlite3.h>
#include <csignal>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fixture: each test runs in its own temporary directory, made current, so the program finds
// data.db3 there and writes settings.ini there. TearDown restores the directory and frees the data
// module, so no connection stays open for the next test. mainWindow is a QPointer: it turns null
// when the program deletes the window, which is how the tests see it was freed.
class Startup : public ::testing::Test {
protected:
    QTemporaryDir work;
    QString previousDir;
    QPointer<QWidget> mainWindow;
    // Counts calls of the window factory given to RunProgram. Tests reset it before a start to
    // tell whether start-up got as far as building the main window.
    int mainWindowsCreated = 0;
    // Set only by a deferred check once the message loop runs and the window is visible; start()
    // clears it.
    bool mainWindowSeen = false;

    void SetUp() override
    {
        // Every path below lies in this directory, so the test cannot go on without it.
        ASSERT_TRUE(work.isValid());
        previousDir = QDir::currentPath();
        // The program looks for its database relative to the current directory, so dbPath() is the
        // file it opens.
        QDir::setCurrent(work.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDir);
        // Also called when a test already freed the module. Tests check that dm is null after a
        // start, so no module may carry over into the next test.
        FreeDataModule();
    }

    // The file name the program opens; SQLite's rollback journal for it is this name plus
    // "-journal".
    QString dbPath() const { return QDir(work.path()).filePath("data.db3"); }

    // QFile::copy does not overwrite, so tests that loop remove dbPath() first.
    void placeDatabase(const QString &source) { ASSERT_TRUE(QFile::copy(source, dbPath())); }

    // The program's own steps before the start-up sequence.
    int start(DbKind kind = DbKind::SQLite, TFirstLists lists = TFirstLists::AtCreate)
    {
        // Defaults and settings are reset on each call, so a first start in a test does not leave
        // its settings to a second.
        SetProgramDefaults();
        programSettings() = ProgramSettings{};
        mainWindowSeen = false;
        QTimer fallback; // a window that does not close must not hang the test
        fallback.setSingleShot(true);
        // On timeout it records a failure and quits the application's loop, so RunProgram returns
        // and the test ends.
        QObject::connect(&fallback, &QTimer::timeout, [] {
            ADD_FAILURE() << "the message loop did not end";
            QCoreApplication::quit();
        });
        // 20 seconds is well above the 10 seconds the lock test allows for a refusal.
        fallback.start(20000);
        // The factory is how the program gets its main window. Counting and keeping it here lets
        // tests see whether and when the window was built. It has no parent, and the tests expect
        // the program to delete it before returning.
        return RunProgram(kind, [this, lists]() -> QWidget * {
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
        // Captures login, pwd and before by copy, because the handler runs later, inside start(),
        // after this function has returned.
        fake.onDialog("LoginForm", [=, this](QDialog *dlg) {
            auto *d = static_cast<TLoginForm *>(dlg);
            // The order the program keeps: the main window is built before the login dialog, but
            // shown only after it.
            EXPECT_FALSE(mainWindow.isNull()) << "the main window exists before the login";
            EXPECT_FALSE(mainWindow && mainWindow->isVisible()) << "but is not shown yet";
            if (before)
                before(d);
            d->edtLogin->setText(login);
            d->edtPwd->setText(pwd);
            // The button's result becomes the dialog's result, so the program sees the login as a
            // user's.
            const int r = PressButton(d, "btnOK");
            // Bound to the main window: the check dies with it if the loop never runs.
            QTimer::singleShot(0, mainWindow.data(), [this] {
                // Closing the window lets the message loop end, so start() returns before the
                // fallback timer fires.
                mainWindowSeen = mainWindow && mainWindow->isVisible();
                if (mainWindow)
                    mainWindow->close();
            });
            return r;
        });
    }
};

// No file is placed. Start-up must fail with one message naming the absolute path, must not create
// the file, and must build no window and show no dialog.
TEST_F(Startup, MissingDatabaseIsNamedAndNeverCreated)
{
    FakeUi fake;
    EXPECT_NE(start(), 0);
    ASSERT_EQ(fake.messages.size(), 1);
    // The absolute path must appear, not just the relative "data.db3", so the user can locate the
    // file.
    EXPECT_TRUE(fake.messages[0].contains(QFileInfo(dbPath()).absoluteFilePath())) << fake.messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(dbPath()));
    EXPECT_EQ(mainWindowsCreated, 0);
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
}

TEST_F(Startup, FailingUpgradeEndsWithItsErrorAndChangesNothing)
{
    // A version-4 database that already has the NOTE column. The upgrade's own attempt to add it
    // fails with SQLite's duplicate-column error, which the message must carry.
    const QString fixture = BuildLegacyDatabase(4, "ALTER TABLE CONTRAGENT ADD NOTE varchar(2048);");
    ASSERT_FALSE(fixture.isEmpty());
    placeDatabase(fixture);
    CreateDesktopDataModule(dbPath());
    // The dump taken before start-up; an equal dump afterwards shows the failed upgrade left
    // nothing behind.
    const QString before = DumpDesktopDatabase();
    // Freed before start() so the program opens the file itself.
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

// Three phases on one file: a first run that stores the administrator, a direct look at what was
// stored, then an ordinary start with a wrong password followed by Cancel.
TEST_F(Startup, FirstLoginOnTheShippedDatabaseReachesTheMainWindow)
{
    placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
    {
        FakeUi fake;
        scriptLogin(fake, "admin", "secret",
                    [](TLoginForm *) { EXPECT_EQ(ReadAdminLogin(), AdminLogin::Empty) << "a first run"; });
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(mainWindowSeen) << "the message loop showed the main window";
        EXPECT_EQ(fake.dialogsShown, QStringList{"LoginForm"});
        // On a first run exactly one URL is opened through the fake UI; the later start opens
        // none.
        EXPECT_EQ(fake.openedUrls.size(), 1u) << "the maker's page, once";
        EXPECT_TRUE(fake.messages.isEmpty()) << "a current database: no upgrade message";
        EXPECT_EQ(state().CurrentUserID, 1);
        // A null QPointer means the program deleted the window before returning.
        EXPECT_TRUE(mainWindow.isNull()) << "freed at the end";
        // A null dm shows the program released its data module at exit.
        EXPECT_EQ(dm, nullptr);
    }
    {
        CreateDesktopDataModule(dbPath());
        // CAST AS BLOB returns the stored bytes unchanged, so they can be compared with
        // ScrambledLogin and checked as a hash.
        Statement st(conn(), "SELECT CAST(LOGIN AS BLOB) AS L, CAST(PWD AS BLOB) AS P FROM OUSER WHERE ID = 1");
        st.exec();
        ASSERT_TRUE(st.next());
        // Compared as hex so that a mismatch prints readable bytes.
        EXPECT_EQ(st.toBytes("L").toHex(), ScrambledLogin("admin").toHex());
        EXPECT_TRUE(IsPasswordHash(st.toBytes("P")));
        // IsPasswordHash checks the stored form and VerifyPasswordHash the match, so the password
        // is not kept as plain text.
        EXPECT_TRUE(VerifyPasswordHash("secret", st.toBytes("P")));
        // Finished before FreeDataModule so no statement is left open on the connection being
        // closed.
        st.finish();
        FreeDataModule();
    }
    {
        // The next start: an ordinary one. A wrong password keeps the dialog
        // open; Cancel ends the program without the main window.
        FakeUi fake;
        fake.onDialog("LoginForm", [](QDialog *dlg) {
            auto *d = static_cast<TLoginForm *>(dlg);
            EXPECT_NE(ReadAdminLogin(), AdminLogin::Empty) << "no first run";
            d->edtLogin->setText("admin");
            d->edtPwd->setText("wrong");
            // A refused login returns 0 and leaves the dialog up, with focus back on the login
            // field for another try.
            EXPECT_EQ(PressButton(d, "btnOK"), 0);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->focusWidget(), d->edtLogin);
            // Cancel ends the program, and start() still returns 0.
            return PressButton(d, "btnCancel");
        });
        // The first run's main window wrote its settings when it closed.
        QFile::remove(QDir(work.path()).filePath("settings.ini"));
        mainWindowsCreated = 0;
        EXPECT_EQ(start(), 0);
        // The window is built even though the login is cancelled, because it is made before the
        // login.
        EXPECT_EQ(mainWindowsCreated, 1) << "created before the login";
        EXPECT_FALSE(mainWindowSeen);
        EXPECT_TRUE(fake.messages.isEmpty());
        EXPECT_TRUE(fake.openedUrls.empty());
        // settings.ini was removed above. Its absence shows that a main window that was never
        // shown writes no settings when it is freed.
        EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath("settings.ini")));
    }
}

// A version-6 database: start-up upgrades it and says so once. Its existing user kassir (ID 2)
// then logs in with the old password, and no first run takes place.
TEST_F(Startup, OlderDatabaseIsUpgradedAndItsUsersLogIn)
{
    const QString fixture = BuildLegacyDatabase(6);
    ASSERT_FALSE(fixture.isEmpty());
    placeDatabase(fixture);
    FakeUi fake;
    scriptLogin(fake, "kassir", "12345",
                [](TLoginForm *) { EXPECT_NE(ReadAdminLogin(), AdminLogin::Empty) << "no first run"; });
    EXPECT_EQ(start(), 0);
    // The upgrade notice is the only message. No URL is opened, since this database already has an
    // administrator.
    EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(kUpgradeDoneMessage)});
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(state().CurrentUserID, 2);
    EXPECT_EQ(state().CurrentUserName, "kassir");
    EXPECT_TRUE(fake.openedUrls.empty());

    CreateDesktopDataModule(dbPath());
    Statement st(conn(), "SELECT CAST(PWD AS BLOB) AS P FROM OUSER WHERE ID = 2");
    st.exec();
    ASSERT_TRUE(st.next());
    // After the login the stored PWD verifies against the old password.
    EXPECT_TRUE(VerifyPasswordHash("12345", st.toBytes("P"))) << "the old password is a hash now";
}

// The whole file as bytes, or an empty array if it cannot be opened; tests compare files byte for
// byte with it.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file stamped with a schema version above kDesktopSchemaVersion must be refused before any
// login, any write or any journal.
TEST_F(Startup, NewerDatabaseIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        int version;
        const char *change; // what the newer release changed
    } cases[] = {
        {kDesktopSchemaVersion + 1, ""},
        {99, "ALTER TABLE OUSER ADD NEWCOLUMN integer;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // Each case starts from a fresh copy, since placeDatabase cannot overwrite.
        QFile::remove(dbPath());
        placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
        CreateDesktopDataModule(dbPath());
        Statement(conn(), QStringLiteral("UPDATE VERSION SET INFO = %1").arg(c.version)).exec();
        if (*c.change)
            Statement(conn(), QString::fromLatin1(c.change).chopped(1)).exec();
        FreeDataModule();
        // Taken after the test's own connection is freed, so all of its writes are in the file.
        const QByteArray before = FileBytes(dbPath());

        FakeUi fake;
        // Were it let through, this first login would rewrite OUSER.
        scriptLogin(fake, "admin", "secret");
        mainWindowsCreated = 0;
        // A refusal returns 1, unlike a cancelled login, which returns 0.
        EXPECT_EQ(start(), 1);
        ASSERT_EQ(fake.messages.size(), 1);
        const QString m = fake.messages[0];
        EXPECT_TRUE(m.contains(QFileInfo(dbPath()).absoluteFilePath())) << m.toStdString();
        // The message quotes the file's version in both languages and the version the program
        // knows. For example, with kDesktopSchemaVersion = N, the first case must show N + 1 and
        // N.
        EXPECT_TRUE(m.contains(QStringLiteral("версия %1").arg(c.version))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("version is %1").arg(c.version))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("knows version %1").arg(kDesktopSchemaVersion))) << m.toStdString();
        EXPECT_TRUE(fake.dialogsShown.isEmpty()) << "no login";
        EXPECT_EQ(mainWindowsCreated, 0);
        EXPECT_EQ(dm, nullptr);
        EXPECT_TRUE(FileBytes(dbPath()) == before) << "the file stays byte for byte";
        // No journal next to the file shows that no write transaction was begun on it.
        EXPECT_FALSE(QFile::exists(dbPath() + "-journal"));
    }
}

// Another program on the same file, holding the lock of a writer.
class LockHolder {
public:
    // Opens a second connection of its own on the file, begins the given transaction and changes a
    // row, so it holds a writer's lock until destruction. BEGIN IMMEDIATE still lets readers in,
    // while BEGIN EXCLUSIVE does not.
    LockHolder(const QString &path, const QString &begin) : m_conn(QStringLiteral("another-program"))
    {
        m_conn.setDatabase(path);
        Statement(m_conn, begin).exec();
        Statement(m_conn, QStringLiteral("UPDATE OUSER SET DESCRIPTION = 'held' WHERE ID = 1")).exec();
    }
    // ROLLBACK undoes the change, so the byte comparison reflects only what start-up did.
    ~LockHolder() { Statement(m_conn, QStringLiteral("ROLLBACK")).exec(); }

private:
    Connection m_conn;
};

// For each kind of lock, start-up must return 1 within 10 seconds. The message names the file, in
// the stored language when that can still be read, in both languages when it cannot, and never
// with SQLite's own "database is locked".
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
        // Exactly one language becomes main: ISMAIN is 1 for the chosen ID and 0 for all others.
        // The cases pair ID 1 with Russian and ID 2 with English.
        Statement(conn(), QStringLiteral("UPDATE OLANGUAGE SET ISMAIN = CASE WHEN ID = %1 THEN 1 ELSE 0 END")
                                       .arg(c.storedLanguage))
            .exec();
        FreeDataModule();
        const QByteArray before = FileBytes(dbPath());

        FakeUi fake;
        scriptLogin(fake, "admin", "secret");
        mainWindowsCreated = 0;
        QElapsedTimer clock;
        {
            // The lock is held only around start(); its rollback comes before the file is
            // compared.
            LockHolder other(dbPath(), QString::fromLatin1(c.begin));
            clock.start();
            EXPECT_EQ(start(), 1);
            // A held lock must be reported within a bounded wait, not waited on without end.
            EXPECT_LT(clock.elapsed(), 10000);
        }
        ASSERT_EQ(fake.messages.size(), 1);
        const QString m = fake.messages[0];
        EXPECT_TRUE(m.contains(QFileInfo(dbPath()).absoluteFilePath())) << m.toStdString();
        EXPECT_EQ(m.contains(QStringLiteral("занят другой программой")), c.russian) << m.toStdString();
        EXPECT_EQ(m.contains(QStringLiteral("Another program is using")), c.english) << m.toStdString();
        // The user sees the program's own wording, not SQLite's error text.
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
    // Set once the other thread holds its exclusive lock, so the probe starts only while the lock
    // is held.
    std::atomic<bool> locked{false};
    std::thread other([&] {
        Connection c(QStringLiteral("brief-writer"));
        c.setDatabase(dbPath());
        Statement(c, QStringLiteral("BEGIN EXCLUSIVE")).exec();
        locked = true;
        // The lock is held for one second, then committed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Statement(c, QStringLiteral("COMMIT")).exec();
    });
    while (!locked)
        std::this_thread::yield();
    QElapsedTimer clock;
    clock.start();
    // The probe is called directly, not through start(). It must wait out the one-second hold and
    // report the file free.
    const DesktopLockProbe probe = ProbeDesktopDatabase(dbPath());
    const qint64 waited = clock.elapsed();
    // Joined before any check, so the thread has ended whatever the checks find.
    other.join();
    EXPECT_TRUE(probe.free);
    // At least 500 ms shows the probe waited rather than finding the file free at once.
    EXPECT_GE(waited, 500) << "it waited for the other program";
}

// With TFirstLists::AfterLogin the main window reads its lists once, after the login, as the user
// who logged in.
TEST_F(Startup, ListsAreReadOnceAfterTheLoginForTheUserWhoLoggedIn)
{
    const QString fixture = BuildLegacyDatabase(6);
    ASSERT_FALSE(fixture.isEmpty());
    placeDatabase(fixture);
    FakeUi fake;
    CreateDesktopDataModule(dbPath());
    // Brings the version-6 file to the current schema before rows are inserted and a filter is
    // stored, so start-up finds a current database.
    UpgradeSQLiteDatabase();
    // Three incomes on account 1; the saved filter of user 2 keeps the one
    // of article 2, user 1 has none.
    for (int article : {1, 2, 1}) {
        // Each pass binds its article to :A; all three rows have the same date and account, and
        // only one has article 2.
        Statement st(conn(), "INSERT INTO OPERATION (OPERTYPE, OPERDATE, ACCOUNTID, ARTICLEID, CURRTOID, "
                                      "SUMTO, OUSERID, EDITOUSERID) VALUES (1, '2026-01-05', 1, :A, 1, 10, 1, 1)");
        st.bindInt("A", article).exec();
    }
    TJournalFilter f;
    f.ISARTICLE = 1;
    f.ARTICLEID = 2;
    // User 2's filter has ISARTICLE = 1 and ARTICLEID = 2, which matches one of the three incomes.
    StoreJournalFilter(2, 1, f, false);
    FreeDataModule();

    // -1 means "never read", so a handler that did not run fails the checks below.
    int rowsBeforeLogin = -1, rowsShown = -1;
    bool shownBeforeReload = false;
    fake.onDialog("LoginForm", [&](QDialog *dlg) {
        auto *d = static_cast<TLoginForm *>(dlg);
        // qobject_cast gives null if the window is not a TMainForm; the expectation below then
        // fails and the count stays -1.
        auto *w = qobject_cast<TMainForm *>(mainWindow.data());
        EXPECT_NE(w, nullptr);
        // Before the login nothing must be read: 0 rows, not user 1's three.
        rowsBeforeLogin = w ? w->JournalRowCount() : -1;
        d->edtLogin->setText("kassir");
        d->edtPwd->setText("12345");
        const int r = PressButton(d, "btnOK");
        // Waits in the loop for the reload that follows the show, then
        // looks at the journal and closes the window.
        auto check = std::make_shared<std::function<void()>>();
        *check = [&, check, w] {
            if (w->StartupPending) {
                // Records whether the window was already visible on any pass while its lists were
                // still pending.
                shownBeforeReload = shownBeforeReload || w->isVisible();
                QTimer::singleShot(0, w, *check);
                return;
            }
            // Reached once StartupPending is clear, so the count now is what the user sees.
            mainWindowSeen = w->isVisible();
            rowsShown = w->JournalRowCount();
            w->close();
        };
        QTimer::singleShot(0, w, *check);
        return r;
    });
    EXPECT_EQ(start(DbKind::SQLite, TFirstLists::AfterLogin), 0);
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(rowsBeforeLogin, 0) << "nothing read as user 1 before the login";
    EXPECT_TRUE(shownBeforeReload) << "the window is on screen before its lists are read";
    // One row: user 2's filter keeps only the article-2 income out of the three.
    EXPECT_EQ(rowsShown, 1) << "the journal of the user who logged in, under that user's saved filter";
}

// A file the program cannot write: without the write permission, and for
// root (who ignores permissions) also with the file system's immutable flag.
class ReadOnlyFile {
public:
    // Mode 0444 first. If the process can still write, as root can, the immutable flag is set as
    // well. m_readOnly records whether either took effect, so the test can skip when neither did.
    explicit ReadOnlyFile(const QString &path) : m_path(QFile::encodeName(path))
    {
        ::chmod(m_path.constData(), 0444);
        if (::access(m_path.constData(), W_OK) == 0)
            setImmutable(true);
        // Checked again after the flag, since setting it needs privilege and a file system that
        // supports it.
        m_readOnly = ::access(m_path.constData(), W_OK) != 0;
    }
    // The flag comes off first because Linux refuses chmod on an immutable file; mode 0644 then
    // lets the temporary directory remove the file.
    ~ReadOnlyFile()
    {
        setImmutable(false);
        ::chmod(m_path.constData(), 0644);
    }
    bool readOnly() const { return m_readOnly; }

private:
    // Reads the inode flags, sets or clears FS_IMMUTABLE_FL and writes them back. A failed open or
    // read leaves the file as it is. The result of the write is not checked; the caller's access()
    // check tells whether it worked.
    void setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    QByteArray m_path;
    bool m_readOnly = false;
};

// Four kinds of unusable file. Each must end with exit code 1 and one message that names the path
// in both languages, with no login, no window and the file unchanged.
TEST_F(Startup, UnusableDatabaseFileIsNamedAndLeftAsItIs)
{
    // 64 KiB filled by a fixed formula, so the "random bytes" case is the same on every run.
    QByteArray noise(64 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // A valid SQLite file holding only a table the program does not know. It is made with the raw
    // C API, so no program code touches it.
    const QString foreign = QDir(work.path()).filePath("foreign.db3");
    {
        sqlite3 *d = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(foreign).constData(), &d), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(d, "CREATE TABLE NOTES (ID integer, TEXT varchar(20))", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(d);
    }
    const QByteArray shipped = FileBytes(QStringLiteral(TOBRIX_DATA_DB));
    const struct {
        const char *what;
        QByteArray bytes;
        const char *russian, *english;
    } cases[] = {
        {"zero bytes", QByteArray(), "пуст (0", "is empty (0"},
        // The program's own database, its second half lost: damaged, not foreign.
        {"cut at half", shipped.left(shipped.size() / 2), "повреждён", "is damaged"},
        {"random bytes", noise, "не является базой данных Tobrix Pro", "is not a Tobrix Pro database"},
        {"another program's database", FileBytes(foreign), "не является базой данных Tobrix Pro",
         "is not a Tobrix Pro database"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbPath());
        {
            // The case's bytes become the whole file; for "zero bytes" this leaves an empty file,
            // not a missing one.
            QFile f(dbPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        FakeUi fake;
        scriptLogin(fake, "admin", "secret");
        mainWindowsCreated = 0;
        EXPECT_EQ(start(), 1);
        ASSERT_EQ(fake.messages.size(), 1);
        const QString m = fake.messages[0];
        EXPECT_TRUE(m.contains(QFileInfo(dbPath()).absoluteFilePath())) << m.toStdString();
        // The language is in the file, which cannot be read: both.
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.russian))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.english))) << m.toStdString();
        // Only the cases whose English text names the program's database may say so. For example,
        // "cut at half" must say damaged, not foreign.
        EXPECT_EQ(m.contains(QStringLiteral("Tobrix Pro database")), QByteArray(c.english).contains("Tobrix Pro"))
            << "only a file that is not the program's is called so: " << m.toStdString();
        EXPECT_TRUE(fake.dialogsShown.isEmpty()) << "no login";
        EXPECT_EQ(mainWindowsCreated, 0);
        EXPECT_EQ(dm, nullptr);
        // Compared with the case's own bytes, since the test wrote exactly these.
        EXPECT_TRUE(FileBytes(dbPath()) == c.bytes) << "nothing written";
        EXPECT_FALSE(QFile::exists(dbPath() + "-journal"));
    }
}

TEST_F(Startup, UnreadableDatabaseIsNamedAsSuchAndLeftAsItIs)
{
    placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
    const QByteArray before = FileBytes(dbPath());
    FakeUi fake;
    scriptLogin(fake, "admin", "secret");
    int rc = -1;
    {
        // The scope ends before the byte comparison below, which reads the file.
        UnreadableFile unreadable(dbPath());
        if (!unreadable.unreadable()) {
            // GTEST_SKIP returns from the test, so nothing below runs when the mode has no effect.
            GTEST_SKIP() << "this process may read the file whatever its mode";
        }
        rc = start();
    }
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(fake.messages.size(), 1);
    const QString m = fake.messages[0];
    EXPECT_TRUE(m.contains(QFileInfo(dbPath()).absoluteFilePath())) << m.toStdString();
    // Both languages are expected, since the stored language is in the file that cannot be read.
    EXPECT_TRUE(m.contains(QStringLiteral("не разрешено читать"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("not allowed to read"))) << m.toStdString();
    // An unreadable file must not be called foreign.
    EXPECT_FALSE(m.contains(QStringLiteral("Tobrix Pro database"))) << m.toStdString();
    EXPECT_TRUE(fake.dialogsShown.isEmpty()) << "no login";
    EXPECT_EQ(mainWindowsCreated, 0);
    EXPECT_TRUE(FileBytes(dbPath()) == before) << "nothing written";
}

// Where a booking's commit stands when the process dies. SQLite commits a
// rollback journal in this order: the old pages go to the journal, the
// journal is synced, the new pages are written over the file, the file is
// synced, and deleting the journal is the commit itself.
enum class CommitMoment { JournalWritten, JournalSynced, FileHalfWritten, FileSynced, JournalDeleted };

// A VFS over the system's own that kills its process with SIGKILL at one
// moment of the first commit. Registered as the default in a child process
// only, so the program's connection in it goes through it unchanged.
namespace killvfs {

// A copy of the default VFS with xOpen and xDelete replaced; filled in and registered by
// install().
sqlite3_vfs g_vfs;
// The default VFS, to which every call is passed on.
sqlite3_vfs *g_real = nullptr;
// The moment at which this process dies; set in install() before any file is opened.
CommitMoment g_moment;
// Counts writes to the main file, so FileHalfWritten dies after the first write and leaves the
// commit's other pages unwritten.
int g_fileWrites = 0;

// SQLite gives each open file szOsFile bytes. install() sizes these so that the real VFS's file
// object lies right after this struct. mainDb and journal come from the open flags.
struct File {
    sqlite3_file base;
    sqlite3_file *real;
    bool mainDb;
    bool journal;
};

// SIGKILL cannot be caught, so nothing more runs in the process: no destructor, no rollback, no
// further sync. The loop keeps die from returning until the signal lands.
[[noreturn]] void die()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// The real file object that xOpen placed behind the File.
sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

// The real close is called only if the real file has methods, which the real xOpen sets on
// success.
int xClose(sqlite3_file *f)
{
    const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
    return rc;
}
int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
// Two moments meet here. JournalSynced dies before the first write to the main file, when the
// journal is synced and the file untouched. FileHalfWritten lets exactly one write reach the file,
// then dies.
int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    File *file = reinterpret_cast<File *>(f);
    if (file->mainDb && g_moment == CommitMoment::JournalSynced)
        die();
    const int rc = real(f)->pMethods->xWrite(real(f), b, n, o);
    if (file->mainDb && g_moment == CommitMoment::FileHalfWritten && ++g_fileWrites == 1)
        die();
    return rc;
}
int xTruncate(sqlite3_file *f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
// JournalWritten dies at the journal's first sync: its pages are written but never synced.
int xSync(sqlite3_file *f, int flags)
{
    if (reinterpret_cast<File *>(f)->journal && g_moment == CommitMoment::JournalWritten)
        die();
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *s) { return real(f)->pMethods->xFileSize(real(f), s); }
int xLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int xUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int xFileControl(sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

// Version 1 methods: no shared memory, so the connection keeps its rollback
// journal, as the program's database does.
const sqlite3_io_methods g_methods = {1,     xClose,       xRead,       xWrite,        xTruncate,
                                      xSync, xFileSize,    xLock,       xUnlock,       xCheckReservedLock,
                                      xFileControl, xSectorSize, xDeviceCharacteristics,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Places the real file object behind File and opens it through the real VFS; the open flags decide
// which moments apply to this file. A null pMethods on failure keeps SQLite from calling xClose on
// it.
int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *out)
{
    File *file = reinterpret_cast<File *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->mainDb = flags & SQLITE_OPEN_MAIN_DB;
    file->journal = flags & SQLITE_OPEN_MAIN_JOURNAL;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, out);
    file->base.pMethods = rc == SQLITE_OK ? &g_methods : nullptr;
    return rc;
}

// Deleting the journal is the commit. FileSynced dies just before it and leaves a hot journal;
// JournalDeleted dies right after, with the booking committed.
int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    // Matched by name, since xDelete gets no open flags.
    const bool journal = QByteArray(name).endsWith("-journal");
    if (journal && g_moment == CommitMoment::FileSynced)
        die();
    const int rc = g_real->xDelete(g_real, name, syncDir);
    if (journal && g_moment == CommitMoment::JournalDeleted)
        die();
    return rc;
}

// Must run before the program opens its database. The second argument of sqlite3_vfs_register
// makes this VFS the default, so CreateDesktopDataModule opens through it without change.
void install(CommitMoment moment)
{
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    // Version 1, so SQLite ignores the later VFS fields copied from the real one.
    g_vfs.iVersion = 1;
    g_vfs.zName = "killer";
    // Room for File followed by the real VFS's own file object, as xOpen expects.
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_moment = moment;
    sqlite3_vfs_register(&g_vfs, 1);
}

} // namespace killvfs

// Each case forks a child that books an income with its commission through the killing VFS and
// dies at its moment. The parent then runs the program's start-up on what is left and checks that
// the booking is there only when the journal was deleted, and that the file passes
// integrity_check.
TEST_F(Startup, ACrashAnywhereInACommitLeavesAFileThatOpensWithTheBookingWholeOrAbsent)
{
    const struct {
        CommitMoment moment;
        const char *what;
        bool stored;
    } cases[] = {
        {CommitMoment::JournalWritten, "journal written, not synced", false},
        {CommitMoment::JournalSynced, "journal synced, file untouched", false},
        {CommitMoment::FileHalfWritten, "file partly overwritten", false},
        {CommitMoment::FileSynced, "file synced, journal not yet deleted", false},
        {CommitMoment::JournalDeleted, "journal deleted", true},
    };
    const QString marker = QStringLiteral("прервано");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbPath());
        QFile::remove(dbPath() + "-journal");
        placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
        // The module is freed so the child inherits no open connection and opens its own.
        FreeDataModule();

        // The booking in a process of its own, killed at the moment: an
        // income with its commission, two rows in one transaction.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            killvfs::install(c.moment);
            CreateDesktopDataModule(dbPath());
            state().CurrentUserID = 1;
            OperationValues v;
            v.date = QDate(2026, 5, 4);
            v.description = marker;
            v.sum = 1000;
            v.rate = 1;
            v.commission = 2;
            v.commissionSum = 20;
            try {
                InsertIncomeOutcome(OperIncome, 1, v);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(3); // the moment never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the booking was not killed at its moment: status " << status;
        if (!c.stored) {
            // For the first four moments a non-empty journal is left, which start-up has to roll
            // back.
            EXPECT_GT(QFileInfo(dbPath() + "-journal").size(), 0) << "a journal is left behind";
        }

        // The program's own start-up on what the crash left.
        FakeUi fake;
        scriptLogin(fake, "admin", "secret");
        mainWindowsCreated = 0;
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(mainWindowSeen);
        EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("|").toStdString();
        // Opening the file rolls back a hot journal and deletes it; none may remain after
        // start-up.
        EXPECT_FALSE(QFile::exists(dbPath() + "-journal"));

        CreateDesktopDataModule(dbPath());
        Statement rows(conn(), "SELECT COUNT(*) AS N FROM OPERATION WHERE OPERDATE = '2026-05-04'");
        rows.exec();
        ASSERT_TRUE(rows.next());
        // Either both rows, the income and its commission, or neither, never one alone.
        EXPECT_EQ(rows.toInt("N"), c.stored ? 2 : 0) << "the income and its commission, or nothing";
        // On a sound file integrity_check returns a single row, "ok".
        Statement check(conn(), "PRAGMA integrity_check");
        check.exec();
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.toText("integrity_check"), QStringLiteral("ok"));
        FreeDataModule();
    }
}

TEST_F(Startup, ReadOnlyDatabaseIsToldAndEveryWriteRefusedNamingIt)
{
    const struct {
        int language;
        const char *told;    // at start
        const char *refused; // at a write
        const char *other;   // the other language's start text, absent
    } cases[] = {
        {1, "доступен только для чтения", "изменение не сохранено", "is read-only"},
        {2, "is read-only", "the change was not saved", "только для чтения"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        QFile::remove(dbPath());
        placeDatabase(QStringLiteral(TOBRIX_DATA_DB));
        {
            FakeUi first; // the first run stores the administrator's login
            scriptLogin(first, "admin", "secret");
            ASSERT_EQ(start(), 0);
        }
        CreateDesktopDataModule(dbPath());
        // The stored language decides the language of both the start notice and the refusals.
        Statement(conn(), QStringLiteral("UPDATE OLANGUAGE SET ISMAIN = CASE WHEN ID = %1 THEN 1 ELSE 0 END")
                                       .arg(c.language))
            .exec();
        FreeDataModule();
        const QByteArray before = FileBytes(dbPath());
        // Applied after the snapshot, so the bytes compared are those of the read-only file.
        ReadOnlyFile readOnly(dbPath());
        if (!readOnly.readOnly()) {
            GTEST_SKIP() << "this file system lets the test's user write any file";
        }

        FakeUi fake;
        QString refusedInsert, refusedTransaction;
        // The writes are tried on the program's connection while the login dialog is up. Each must
        // throw DbError whose text names the file and says the change was not saved.
        scriptLogin(fake, "admin", "secret", [&](TLoginForm *) {
            try {
                Statement(conn(), "INSERT INTO ARTICLE (DESCRIPTION) VALUES ('x')").execInsert("ARTICLE");
            } catch (const DbError &e) {
                refusedInsert = e.text();
            }
            try {
                // Even beginning a transaction is refused: the constructor throws.
                Transaction tr(conn());
            } catch (const DbError &e) {
                refusedTransaction = e.text();
            }
            // Reading goes on.
            Statement st(conn(), "SELECT COUNT(*) AS N FROM ARTICLE");
            st.exec();
            EXPECT_TRUE(st.next());
        });
        mainWindowsCreated = 0;
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(mainWindowSeen) << "the user goes on to look";
        // The one message at start is the read-only notice, in the stored language only.
        ASSERT_EQ(fake.messages.size(), 1) << fake.messages.join("|").toStdString();
        const QString path = QFileInfo(dbPath()).absoluteFilePath();
        EXPECT_TRUE(fake.messages[0].contains(path));
        EXPECT_TRUE(fake.messages[0].contains(QString::fromUtf8(c.told))) << fake.messages[0].toStdString();
        EXPECT_FALSE(fake.messages[0].contains(QString::fromUtf8(c.other))) << fake.messages[0].toStdString();
        for (const QString &refused : {refusedInsert, refusedTransaction}) {
            EXPECT_TRUE(refused.contains(path)) << refused.toStdString();
            EXPECT_TRUE(refused.contains(QString::fromUtf8(c.refused))) << refused.toStdString();
        }
        EXPECT_TRUE(FileBytes(dbPath()) == before) << "nothing written";
        EXPECT_FALSE(QFile::exists(dbPath() + "-journal"));
    }
}

// The cases show the rules: no argument gives SQLite; --kind takes its value after a space or
// after "=", in any case; --server selects FireBird. A missing or unknown value, a bare file name
// and --set-server-password each set an error and leave the kind at SQLite.
TEST(StartupOptions, CommandLineSelectsTheDatabaseKind)
{
    const struct {
        QStringList args;
        DbKind kind;
        bool error;
    } cases[] = {
        {{"tobrix"}, DbKind::SQLite, false},
        {{"tobrix", "--kind", "firebird"}, DbKind::FireBird, false},
        {{"tobrix", "--kind=SQLite"}, DbKind::SQLite, false},
        {{"tobrix", "--server"}, DbKind::FireBird, false},
        {{"tobrix", "--kind"}, DbKind::SQLite, true},
        {{"tobrix", "--kind", "oracle"}, DbKind::SQLite, true},
        {{"tobrix", "data.db3"}, DbKind::SQLite, true},
        {{"tobrix", "--set-server-password"}, DbKind::SQLite, true},
    };
    for (const auto &c : cases) {
        const StartupOptions o = ParseStartupOptions(c.args);
        EXPECT_EQ(o.databaseKind, c.kind) << c.args.join(' ').toStdString();
        EXPECT_EQ(!o.error.isEmpty(), c.error) << c.args.join(' ').toStdString();
    }
}

} // namespace
