// The program as a process: it talks to the databases through their client
// libraries without defining any of their functions itself, loads no Qt SQL
// plug-in, and a process ends cleanly whatever state its connection is in
// (open, dropped by the server, after a refused commit).
#include "dbfailures.h"
#include "dberror.h"
#include "tablekeys.h"
#include "dmunit.h"
#include "operationbookings.h"
#include "startup.h"
#include "statement.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// Whether the process has the file open.
bool HasOpen(qint64 pid, const QString &file)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == file)
            return true;
    return false;
}

} // namespace

TEST(Program, DefinesNoFunctionOfADatabaseClientLibrary)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(TOBRIX_PROGRAM)});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    const QStringList lines = QString::fromLatin1(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    QStringList clientFunctions;
    static const QRegularExpression client(QStringLiteral("^(isc|fb)_"));
    for (const QString &line : lines) {
        const QString symbol = line.section(u' ', -1);
        if (client.match(symbol).hasMatch())
            clientFunctions << symbol;
    }
    EXPECT_TRUE(clientFunctions.isEmpty()) << clientFunctions.join(u' ').toStdString();
}

// Started on a fresh database as a user starts it, up to its login window.
TEST(Program, RunsWithoutAnyQtSqlPlugin)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString db = QDir(work.path()).filePath(QStringLiteral("data.db3"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOBRIX_DATA_DB), db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(work.path()).filePath(QStringLiteral("config")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    p.start(QStringLiteral(TOBRIX_PROGRAM), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    const qint64 pid = p.processId();

    // The database is open once the start-up has upgraded it and the login
    // asks for a name; the maps are read when they have settled.
    QElapsedTimer t;
    t.start();
    QString maps;
    bool opened = false;
    int steady = 0;
    while (t.elapsed() < 30000 && p.state() == QProcess::Running && steady < 10) {
        QThread::msleep(100);
        opened = opened || HasOpen(pid, QFileInfo(db).canonicalFilePath());
        const QString now = ReadText(QStringLiteral("/proc/%1/maps").arg(pid));
        steady = opened && now == maps ? steady + 1 : 0;
        maps = now;
    }
    const bool running = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished(10000);
    ASSERT_TRUE(running) << "the program ended before its login: " << p.readAllStandardError().toStdString();
    ASSERT_TRUE(opened) << "the program never opened its database";
    ASSERT_TRUE(maps.contains(QStringLiteral("libQt6Widgets"))) << "not the maps of a running program";
    for (const char *plugin : {"libqsqlite", "libqsqlibase", "/sqldrivers/"})
        EXPECT_FALSE(maps.contains(QLatin1String(plugin))) << plugin << " is loaded";
}

// ---- ending the process ---------------------------------------------------------

namespace {

// The states a process may end in; each ends with exit(0) after reaching it.
// A step that does not behave as the state needs ends with another code, so
// the exit status tells which.
void OpenAndRead(TestKind kind)
{
    if (!OpenFreshDatabase(kind))
        std::exit(3);
    GetRecordCount(QStringLiteral("OPERATION")); // the connection (and its read transaction) stays open
}

void ConnectionDroppedByTheServer()
{
    OpenAndRead(TestKind::Server);
    EndAttachment(ProgramAttachment());
    try {
        GetRecordCount(QStringLiteral("OPERATION"));
        std::exit(4); // the loss went unreported
    } catch (const DbError &) {
    }
}

void CommitRefused()
{
    OpenAndRead(TestKind::Server);
    RefuseNextCommit(Refuse::Writing);
    OperationValues v;
    v.date = QDate(2026, 3, 14);
    v.sum = 200;
    v.rate = 1;
    try {
        InsertIncomeOutcome(OperIncome, 1, v);
        std::exit(4); // the refusal went unreported
    } catch (const DbError &) {
    }
}

bool ServerReachable()
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    if (path.isEmpty() && ServerRequired()) {
        ADD_FAILURE() << why.toStdString();
    }
    return !path.isEmpty();
}

} // namespace

TEST(ProcessEnd, ExitsZeroWhateverStateTheConnectionIsIn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool server = ServerReachable();
    const struct {
        const char *state;
        bool needsServer;
        void (*reach)();
    } cases[] = {
        {"desktop, connection open", false, [] { OpenAndRead(TestKind::Desktop); }},
        {"server, connection open with its read transaction", true, [] { OpenAndRead(TestKind::Server); }},
        {"server, connection ended by the server", true, ConnectionDroppedByTheServer},
        {"server, after a refused commit", true, CommitRefused},
    };
    for (const auto &c : cases) {
        if (c.needsServer && !server)
            continue;
        SCOPED_TRACE(c.state);
        EXPECT_EXIT(
            {
                c.reach();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// SIGTERM, as a desktop logout sends it, ends the program with status 0 on
// both kinds, as closing its window does: the program's handler is put in
// place before the connection opens (as the program's start does) and again
// after it, since the server kind's client library sets its own.
TEST(ProcessEnd, TerminationSignalEndsTheProgramWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool server = ServerReachable();
    for (TestKind kind : {TestKind::Desktop, TestKind::Server}) {
        if (kind == TestKind::Server && !server)
            continue;
        SCOPED_TRACE(kind == TestKind::Server ? "server" : "desktop");
        EXPECT_EXIT(
            {
                EndOnTermination();
                OpenAndRead(kind);
                EndOnTermination();
                QWidget window;
                window.show();
                QTimer::singleShot(200, [] { ::kill(::getpid(), SIGTERM); });
                QTimer::singleShot(20000, [] { std::exit(5); }); // the signal was not heeded
                const int rc = QApplication::exec();
                std::exit(rc == 0 && !window.isVisible() ? 0 : 6);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
