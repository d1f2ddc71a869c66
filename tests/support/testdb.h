#pragma once
// Fresh databases for tests: a copy of the generated "data.db3", or a new
// database on the local Firebird test server built from our server script.
#include "connection.h"

#include <QString>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>


enum class TestKind { Desktop, Server };

std::string KindName(const ::testing::TestParamInfo<TestKind> &info);

// A temporary folder that lives until the process ends.
QString TestTempDir();

// From now on the program works in `folder`, as if started there: its
// working folder, where every document is written. An empty text goes back
// to the folder the tests were started in.
void SetWorkingFolder(const QString &folder);

// Copies the shipped database into a new file and returns its path.
QString FreshDesktopCopy();

// Creates a new server database from our script (or the given one); returns
// its path, or an empty text with the reason in *why when the server cannot
// be reached.
QString FreshServerDatabase(QString *why, const QString &schemaScript = {});
// The databases.conf alias that reaches a fresh server test database.
QString ServerDatabaseAlias(const QString &path);
// Moves a fresh server test database to `to` as the server's operator moves
// a firm's database (the file, and its databases.conf entry); `to` is
// dropped at the end as the databases made here are. False (after failing
// the test) when impossible.
bool MoveServerDatabase(const QString &from, const QString &to);
// A server database a test made otherwise, dropped at the end as the fresh
// ones are (whether or not it became its own security database).
void DropServerDatabaseAtEnd(const QString &path);
// Drops every server database this process created; the test entry calls it
// once all tests have run and closed their connections.
void DropServerDatabases();

// The SYSDBA password of the test server: used only to create and drop
// databases and to set up each one's administrator account.
QString TestServerPassword();

// The program's administrator of every fresh server test database.
QString TestAdminLogin();
QString TestAdminPassword();
// Sets up the administrator's account of the server database (as the first
// set-up does) and leaves dm connected as that account, with no user's
// session begun. False (after failing the test) when impossible.
// Test programs side by side all change the server's one security database,
// where two changes of the server's administrator role at once end in an
// update conflict (accounts without that role do not meet it). Tests change
// accounts in a machine-wide turn, the lock the server script's drop takes
// too, and try a failed change again after a pause: up to kAccountAttempts
// times, the last failure thrown.
constexpr int kAccountAttempts = 8;
void ChangeServerAccounts(const std::function<void()> &change);
// The turn alone, held while it lives: for the program's own set-up of an
// administrator, which the test cannot try again.
class ServerAccountsTurn {
public:
    ServerAccountsTurn();
    ~ServerAccountsTurn();
    ServerAccountsTurn(const ServerAccountsTurn &) = delete;
    ServerAccountsTurn &operator=(const ServerAccountsTurn &) = delete;

private:
    int fd;
};

bool LogInAsTestAdministrator(const QString &path);
// Another client on a fresh server test database, as its administrator's
// account (set up already): the connection's place and account, not opened.
void UseTestAdministrator(Connection &c, const QString &path);
// dm on such a database again, as its administrator's account.
void CreateTestAdministratorDataModule(const QString &path);

// Whether a missing server is a failure (CI, or TOBRIX_FB_TESTS=1) rather
// than a skip on a developer's machine without one.
bool ServerRequired();

// Program state defaults, a fresh database of the kind, and dm on it.
// Returns false (after failing or skipping the test) when impossible.
bool OpenFreshDatabase(TestKind kind);
// Rows of the table (a name of the tests' own) on the program's connection.
// Errors are thrown.
int TableRowCount(const QString &table);
void CloseDatabase();

// Fixture for data-layer tests that must hold on both kinds.
class BothKinds : public ::testing::TestWithParam<TestKind> {
protected:
    void SetUp() override;
    void TearDown() override;
    bool server() const { return GetParam() == TestKind::Server; }
};

// Fixture for desktop-only tests.
class DesktopDb : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

#define TOBRIX_BOTH_KINDS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Kinds, Suite, ::testing::Values(TestKind::Desktop, TestKind::Server), \
                             KindName)
// A case only one kind can run is set up for that kind alone, on a fixture of
// the suite's (`class SuiteOnServer : public Suite {};`).
#define TOBRIX_ONE_KIND(Suite, Kind) \
    INSTANTIATE_TEST_SUITE_P(Kinds, Suite, ::testing::Values(TestKind::Kind), KindName)
