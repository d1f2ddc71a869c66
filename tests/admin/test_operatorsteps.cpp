// The README's steps for the server's operator, followed as written from a
// clean state (a new firm's database, and one an earlier release made with
// its accounts in the server's shared security database), end with a
// working first set-up of the program's administrator.
#include "dmunit.h"
#include "fakeui.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "rawfirebird.h"
#include "serveraccounts.h"
#include "serversetup.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The shell lines of the README's block that follows the marker
// "<!-- name -->", without the fences.
QString readmeBlock(const QString &name)
{
    QFile f(QStringLiteral(TOBRIX_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    QStringList block;
    bool on = false;
    for (const QString &line : lines) {
        if (line == QStringLiteral("<!-- %1 -->").arg(name)) {
            on = true;
        } else if (on && line.startsWith(QLatin1String("<!-- end"))) {
            break;
        } else if (on && !line.startsWith(QLatin1String("```"))) {
            block << line;
        }
    }
    return block.join(u'\n');
}

// Runs the block with bash, stopping at its first failing command, the
// operator's values in its environment. Returns bash's output on failure.
std::optional<QString> runSteps(const QString &block, const QMap<QString, QString> &values)
{
    QTemporaryFile script;
    if (!script.open())
        return QStringLiteral("no temporary file");
    script.write(block.toUtf8());
    script.flush();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = values.begin(); it != values.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    // Alone with databases.conf, as an operator is: the test programs
    // beside this one change it too, by a new file put in its place.
    p.start(QStringLiteral("bash"), {QStringLiteral(TOBRIX_SOURCE_DIR "/scripts/firebird-test-server.sh"),
                                     QStringLiteral("alone"), QStringLiteral("bash"), QStringLiteral("-e"),
                                     script.fileName()});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAll());
    return std::nullopt;
}

class OperatorSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ServerRequired())
            GTEST_SKIP() << "the operator's steps change the test server's databases.conf";
        SetProgramDefaults();
        programSettings() = ProgramSettings{};
        programSettings().makerSite.clear();
        const QString dir = QStringLiteral("/tmp/tobrix-fb-tests");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
        file = QStringLiteral("%1/firm%2-%3.fdb").arg(dir).arg(QCoreApplication::applicationPid()).arg(++count);
        DropServerDatabaseAtEnd(file);
        firm = ServerDatabaseAlias(file);
        ASSERT_FALSE(firm.isEmpty());
    }
    void TearDown() override { FreeDataModule(); }

    // The program's administrator's first set-up on the prepared database,
    // reached by its alias, and their login afterwards. Before it the probe
    // tells the state given.
    void firstSetUpWorks(ServerDatabaseState before)
    {
        CreateServerDataModule(QStringLiteral("localhost"), firm, QString(), QString());
        EXPECT_EQ(ProbeServerDatabase(), before);
        FakeUi quiet;
        {
            const ServerAccountsTurn turn;
            EXPECT_EQ(SetUpServerAdministrator("boss", "boss-pw", "SYSDBA", TestServerPassword()),
                      ServerSetupOutcome::Done)
                << quiet.messages.join('\n').toStdString();
        }
        EXPECT_EQ(ProbeServerDatabase(), ServerDatabaseState::SetUp);
        FreeDataModule();
        CreateServerDataModule(QStringLiteral("localhost"), file, QString(), QString());
        EXPECT_EQ(LogIn("boss", "boss-pw"), LoginOutcome::LoggedIn);
        EXPECT_EQ(state().CurrentUserID, 1);
    }

    static inline int count = 0;
    QString file, firm;
};

} // namespace

TEST_F(OperatorSteps, ANewFirmsDatabase)
{
    const QString steps = readmeBlock("operator-new-firm");
    ASSERT_TRUE(steps.contains("SecurityDatabase"));
    const auto failed = runSteps(steps, {{"FIRM", firm}, {"FILE", file}, {"PW", TestServerPassword()},
                                         {"SRC", QStringLiteral(TOBRIX_SOURCE_DIR)}});
    ASSERT_FALSE(failed) << failed->toStdString();
    firstSetUpWorks(ServerDatabaseState::NotSetUp);
}

TEST_F(OperatorSteps, ADatabaseMadeByAnEarlierRelease)
{
    // As an earlier release's README made it: through the server as its
    // SYSDBA, the administrator's account in the server's shared security
    // database, with the server's admin role.
    const QString old = UniqueAccountName(QStringLiteral("TBX_O"));
    {
        QTemporaryFile script;
        ASSERT_TRUE(script.open());
        QFile schema(QStringLiteral(TOBRIX_SOURCE_DIR "/sql/server_schema.sql"));
        QFile rights(QStringLiteral(TOBRIX_SOURCE_DIR "/sql/server_rights.sql"));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly) && rights.open(QIODevice::ReadOnly));
        script.write(QStringLiteral("SET NAMES UTF8;\nCREATE DATABASE 'localhost:%1' USER 'SYSDBA' PASSWORD '%2' "
                                    "DEFAULT CHARACTER SET UTF8;\n")
                         .arg(file, TestServerPassword())
                         .toUtf8());
        script.write(schema.readAll());
        script.write(rights.readAll());
        script.write(QStringLiteral("CREATE USER %1 PASSWORD 'old-pw' GRANT ADMIN ROLE USING PLUGIN Srp;\n"
                                    "GRANT RDB$ADMIN TO %1;\nUPDATE OUSER SET SRVUSER = '%1' WHERE ID = 1;\nCOMMIT;\n")
                         .arg(old)
                         .toUtf8());
        script.flush();
        // An account with the server's admin role, made in the shared
        // security database: in the machine-wide turn.
        const ServerAccountsTurn turn;
        QProcess isql;
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-i"),
                                                script.fileName()});
        ASSERT_TRUE(isql.waitForFinished(300000) && isql.exitCode() == 0) << isql.readAll().toStdString();
    }
    std::optional<ServerAccountsTurn> turn(std::in_place);
    const auto failed = runSteps(readmeBlock("operator-earlier-release"),
                                 {{"FIRM", firm}, {"FILE", file}, {"PW", TestServerPassword()},
                                  {"SERVER_PW", TestServerPassword()}});
    turn.reset();
    ASSERT_FALSE(failed) << failed->toStdString();
    // The old account is gone from the server's shared security database: a
    // database that does not exist would be opened only after the login.
    try {
        RawFirebird(file + QStringLiteral("-none.fdb"), old, QStringLiteral("old-pw"));
        ADD_FAILURE() << "the old account still logs in";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("user name and password")) << e.what();
    }
    // Its administrator had an account (the grant stays in the file), so the
    // probe finds it set up; the set-up makes the account again.
    firstSetUpWorks(ServerDatabaseState::SetUp);
}
