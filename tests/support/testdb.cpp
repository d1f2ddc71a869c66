#include "testdb.h"
#include "dmunit.h"
#include "programsettings.h"
#include "programstate.h"
#include "rights.h"
#include "serversetup.h"
#include "fakeui.h"
#include "serveraccounts.h"
#include "statement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>
#include <cstdio>
#include <mutex>

std::string KindName(const ::testing::TestParamInfo<TestKind> &info)
{
    return info.param == TestKind::Server ? "Server" : "Desktop";
}

QString TestTempDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

void SetWorkingFolder(const QString &folder)
{
    static const QString started = QDir::currentPath();
    QDir::setCurrent(folder.isEmpty() ? started : folder);
}

QString FreshDesktopCopy()
{
    static std::atomic<int> n{0};
    const QString path = QDir(TestTempDir()).filePath(QStringLiteral("db%1.db3").arg(++n));
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(TOBRIX_DATA_DB), path))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

bool ServerRequired()
{
    return qEnvironmentVariable("CI") == QLatin1String("true") ||
           qEnvironmentVariable("TOBRIX_FB_TESTS") == QLatin1String("1");
}

namespace {

// The test server is shared by every test process, so each process drops the
// databases it made and only those (their names hold its process id).
std::mutex createdMutex;
QStringList createdServerDatabases;

// Runs a subcommand of the test server's script on database paths.
bool RunServerScript(const QString &command, const QStringList &paths, const QString &schemaScript, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!schemaScript.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOBRIX_FB_SCHEMA"), schemaScript);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(TOBRIX_SOURCE_DIR "/scripts/firebird-test-server.sh"), command} + paths);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return ok;
}

} // namespace

QString FreshServerDatabase(QString *why, const QString &schemaScript)
{
    static std::atomic<int> n{0};
    const QString dir = QStringLiteral("/tmp/tobrix-fb-tests");
    const QString path = QStringLiteral("%1/t%2-%3.fdb").arg(dir).arg(QCoreApplication::applicationPid()).arg(++n);
    {
        // Listed before it exists: a half-made database is dropped too.
        std::lock_guard lock(createdMutex);
        createdServerDatabases.append(path);
    }
    QString output;
    if (!RunServerScript(QStringLiteral("createdb"), {path}, schemaScript, &output)) {
        if (why)
            *why = QStringLiteral("cannot create a server database: ") + output;
        return {};
    }
    return path;
}

void DropServerDatabases()
{
    QStringList paths;
    {
        std::lock_guard lock(createdMutex);
        paths.swap(createdServerDatabases);
    }
    for (const QString &path : paths) {
        QString output;
        if (!RunServerScript(QStringLiteral("dropdb"), {path}, {}, &output))
            std::fprintf(stderr, "cannot drop the test database %s: %s\n", qPrintable(path), qPrintable(output));
    }
}

QString ServerDatabaseAlias(const QString &path)
{
    QString output;
    if (!RunServerScript(QStringLiteral("aliasof"), {path}, {}, &output))
        return {};
    return output.trimmed();
}

void DropServerDatabaseAtEnd(const QString &path)
{
    std::lock_guard lock(createdMutex);
    createdServerDatabases.append(path);
}

bool MoveServerDatabase(const QString &from, const QString &to)
{
    DropServerDatabaseAtEnd(to);
    QString output;
    if (!RunServerScript(QStringLiteral("movedb"), {from, to}, {}, &output)) {
        ADD_FAILURE() << "cannot move " << from.toStdString() << ": " << output.toStdString();
        return false;
    }
    return true;
}

QString TestServerPassword()
{
    const QString pw = qEnvironmentVariable("TOBRIX_FB_PASSWORD");
    return pw.isEmpty() ? QStringLiteral("masterkey") : pw;
}

bool OpenFreshDatabase(TestKind kind)
{
    SetProgramDefaults();
    // A test that switched the interface to English must not leave it so
    // for the next one in the same process: the language is read from the
    // fresh database's login, which these tests skip.
    state().CurrentLanguageID = 0;
    programSettings() = ProgramSettings{};
    if (kind == TestKind::Desktop) {
        const QString path = FreshDesktopCopy();
        if (path.isEmpty()) {
            ADD_FAILURE() << "cannot copy " << TOBRIX_DATA_DB;
            return false;
        }
        CreateDesktopDataModule(path);
        return true;
    }
    QString why;
    const QString path = FreshServerDatabase(&why);
    if (path.isEmpty()) {
        if (ServerRequired()) {
            ADD_FAILURE() << why.toStdString();
        } else {
            std::fprintf(stderr, "skipping: %s\n", qPrintable(why));
        }
        return false;
    }
    return LogInAsTestAdministrator(path);
}

QString TestAdminLogin()
{
    return QStringLiteral("tbxadmin");
}

QString TestAdminPassword()
{
    return QStringLiteral("tbx-admin-1");
}

void UseTestAdministrator(Connection &c, const QString &path)
{
    c.setKind(DbKind::FireBird);
    c.setHostName(QStringLiteral("localhost"));
    c.setDatabase(path);
    c.logInAs(ServerAccountName(TestAdminLogin()), TestAdminPassword(),
              {QString::fromLatin1(kServerAdminRole)});
}

void CreateTestAdministratorDataModule(const QString &path)
{
    CreateServerDataModule(QStringLiteral("localhost"), path, ServerAccountName(TestAdminLogin()),
                           TestAdminPassword());
    conn().logInAs(ServerAccountName(TestAdminLogin()), TestAdminPassword(),
                   {QString::fromLatin1(kServerAdminRole)});
}

// flock rather than a lock file of Qt's: the server script takes the same
// lock, and the kernel lets it go when a test program dies holding it.
ServerAccountsTurn::ServerAccountsTurn()
    : fd(::open(QFile::encodeName(QDir::temp().filePath(QStringLiteral("tobrix-fb-accounts.lock"))).constData(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    if (fd >= 0)
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

ServerAccountsTurn::~ServerAccountsTurn()
{
    if (fd >= 0)
        ::close(fd);
}

void ChangeServerAccounts(const std::function<void()> &change)
{
    const ServerAccountsTurn turn;
    for (int attempt = 1;; ++attempt) {
        try {
            change();
            return;
        } catch (...) {
            if (attempt == kAccountAttempts)
                throw;
        }
        QThread::msleep(100 * attempt + QRandomGenerator::global()->bounded(200));
    }
}

bool LogInAsTestAdministrator(const QString &path)
{
    // As an administrator sets a new database up once: the server's own
    // administrator makes the program's administrator account, and the
    // program works as that account from then on. The maker's page is not
    // the tests' business.
    const QString site = programSettings().makerSite;
    programSettings().makerSite.clear();
    QStringList said;
    ServerSetupOutcome outcome = ServerSetupOutcome::Failed;
    try {
        ChangeServerAccounts([&] {
            CreateServerDataModule(QStringLiteral("localhost"), path, QString(), QString());
            FakeUi quiet;
            outcome = SetUpServerAdministrator(TestAdminLogin(), TestAdminPassword(), QStringLiteral("SYSDBA"),
                                               TestServerPassword());
            said << quiet.messages;
            if (outcome != ServerSetupOutcome::Done)
                throw std::runtime_error("the set-up failed");
        });
    } catch (const std::exception &) {
        // told below with what the set-up said each time
    }
    programSettings().makerSite = site;
    if (outcome != ServerSetupOutcome::Done) {
        ADD_FAILURE() << "the administrator's account could not be set up on " << path.toStdString() << ": "
                      << said.join(QStringLiteral(" / ")).toStdString();
        return false;
    }
    // The administrator's row as shipped, as the desktop kind's fixture has
    // it, so exported files and dumps compare across the kinds: the account
    // is found by SRVUSER, not by the login.
    try {
        Statement st(conn(), QStringLiteral("UPDATE OUSER SET LOGIN = :L WHERE ID = 1"));
        st.bindBytes("L", QByteArray("")).exec();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "cannot empty the administrator's login: " << e.what();
        return false;
    }
    // The tests begin as they did before a login: no user's session yet, and
    // nothing open (a test may still route the connection elsewhere); the
    // first statement opens it as the administrator's account.
    EndUserSession();
    conn().close();
    return true;
}

void CloseDatabase()
{
    FreeDataModule();
}

void BothKinds::SetUp()
{
    if (!OpenFreshDatabase(GetParam())) {
        GTEST_SKIP() << "database not available";
    }
}

void BothKinds::TearDown()
{
    CloseDatabase();
}

void DesktopDb::SetUp()
{
    if (!OpenFreshDatabase(TestKind::Desktop)) {
        GTEST_SKIP() << "database not available";
    }
}

void DesktopDb::TearDown()
{
    CloseDatabase();
}

int TableRowCount(const QString &table)
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + table);
    st.exec();
    return st.next() ? int(st.toInt("CNT")) : 0;
}
