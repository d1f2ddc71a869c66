// The data layer on both engines: failures that surface, transactions that
// are whole or nothing, a server that drops the connection, and a process
// that ends cleanly whatever state its connection is in.
#include "connection.h"
#include "dberror.h"
#include "dmunit.h"
#include "rowreader.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

Connection &db()
{
    return dm->ZConnection;
}

void Exec(Connection &c, const QString &sql)
{
    Statement(c, sql).exec();
}

qint64 Scalar(Connection &c, const QString &sql)
{
    Statement st(c, sql);
    st.exec();
    if (!st.next())
        throw DbError(QStringLiteral("no row"), sql);
    return st.toInt(st.columnNames().at(0));
}

// A second connection to the database dm is on, as another client.
std::unique_ptr<Connection> SecondConnection()
{
    auto c = std::make_unique<Connection>(QStringLiteral("second"));
    c->setKind(db().kind());
    c->setDatabase(db().database());
    if (db().isServer()) {
        c->setHostName(QStringLiteral("localhost"));
        c->setUser(QStringLiteral("SYSDBA"));
        c->setPassword(TestServerPassword());
    }
    return c;
}

// The server ends the attachment of `victim` (as a shutdown does).
void EndAttachment(Connection &victim)
{
    const qint64 id = Scalar(victim, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    auto other = SecondConnection();
    Statement st(*other, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
    st.bindInt("ID", id).exec();
}

class Backend : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(db(), QStringLiteral("CREATE TABLE TB_ROWS (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B VARCHAR(20))"));
    }
    qint64 rows() { return Scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TB_ROWS")); }
    void insert(int id, const QString &b = QStringLiteral("x"))
    {
        Statement(db(), QStringLiteral("INSERT INTO TB_ROWS (ID, A, B) VALUES (:ID, :ID, :B)"))
            .bindInt("ID", id)
            .bindText("B", b)
            .exec();
    }
};

TEST_P(Backend, AFetchThatFailsAtTheFifthRowRaisesAndNeverGivesACutList)
{
    for (int i = 1; i <= 11; ++i)
        insert(i);
    const QString sql =
        server() ? QStringLiteral("SELECT ID, 1/(ID-5) AS V FROM TB_ROWS ORDER BY ID")
                 : QStringLiteral("SELECT ID, CASE WHEN ID = 5 THEN abs(-9223372036854775808) ELSE ID END AS V "
                                  "FROM TB_ROWS ORDER BY ID");
    const std::function<int()> readers[] = {
        [&] {
            Statement st(db(), sql);
            st.exec();
            int n = 0;
            while (st.next())
                ++n;
            return n;
        },
        [&] {
            TRowReader r(db(), {sql, {}});
            int n = 0;
            while (r.Next())
                ++n;
            return n;
        },
    };
    for (const auto &read : readers) {
        int n = -1;
        EXPECT_THROW(n = read(), DbError);
        EXPECT_EQ(n, -1) << "a cut list was taken as whole";
    }
    // The connection goes on.
    EXPECT_EQ(rows(), 11);
}

TEST_P(Backend, ACommitRefusedOnceLeavesNoneOfTheRowsAndTheNextBookingIsStoredWhole)
{
    if (server()) {
        // Refuses the commit of the next read-write transaction once.
        Exec(db(), QStringLiteral("CREATE TABLE TB_REFUSE (X INTEGER)"));
        Exec(db(), QStringLiteral("CREATE EXCEPTION E_TB_REFUSED 'commit refused'"));
        Exec(db(), QStringLiteral(
                      "CREATE TRIGGER TB_REFUSE_COMMIT ON TRANSACTION COMMIT AS\n"
                      "BEGIN\n"
                      "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'ARMING') IS NULL\n"
                      "      AND EXISTS (SELECT 1 FROM TB_REFUSE) AND EXISTS (SELECT 1 FROM MON$TRANSACTIONS\n"
                      "      WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION AND MON$READ_ONLY = 0)) THEN\n"
                      "  BEGIN\n"
                      "    IN AUTONOMOUS TRANSACTION DO DELETE FROM TB_REFUSE;\n"
                      "    EXCEPTION E_TB_REFUSED;\n"
                      "  END\n"
                      "END"));
        auto other = SecondConnection();
        Transaction arm(*other);
        Scalar(*other, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'ARMING', 1) FROM RDB$DATABASE"));
        Exec(*other, QStringLiteral("INSERT INTO TB_REFUSE (X) VALUES (1)"));
        arm.commit();
    } else {
        // A deferred key is checked at commit.
        Exec(db(), QStringLiteral("PRAGMA foreign_keys=ON"));
        Exec(db(), QStringLiteral("CREATE TABLE TB_PARENT (ID INTEGER PRIMARY KEY)"));
        Exec(db(), QStringLiteral("CREATE TABLE TB_CHILD (ID INTEGER, PID INTEGER REFERENCES TB_PARENT (ID) "
                                 "DEFERRABLE INITIALLY DEFERRED)"));
    }
    {
        Transaction tr(db());
        insert(1);
        insert(2);
        if (!server())
            Exec(db(), QStringLiteral("INSERT INTO TB_CHILD (ID, PID) VALUES (1, 99)"));
        EXPECT_THROW(tr.commit(), DbError);
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(db().transactionDepth(), 0);
    {
        Transaction tr(db());
        insert(3);
        insert(4);
        EXPECT_NO_THROW(tr.commit());
    }
    auto other = SecondConnection();
    EXPECT_EQ(Scalar(*other, QStringLiteral("SELECT COUNT(*) FROM TB_ROWS")), 2) << "seen by another client";
    EXPECT_EQ(Scalar(*other, QStringLiteral("SELECT SUM(ID) FROM TB_ROWS")), 7);
}

TEST_P(Backend, ACachedStatementStartsWithNothingBound)
{
    const QString sql = QStringLiteral("INSERT INTO TB_ROWS (ID, A, B) VALUES (:ID, :A, :B)");
    Statement(db(), sql).bindInt("ID", 1).bindInt("A", 10).bindText("B", QStringLiteral("first")).exec();
    Statement(db(), sql).bindInt("ID", 2).exec();
    Statement st(db(), QStringLiteral("SELECT A, B FROM TB_ROWS WHERE ID = 2"));
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_TRUE(st.isNull("A"));
    EXPECT_TRUE(st.isNull("B"));
}

TEST_P(Backend, ANameTwiceAndAColonInALiteral)
{
    insert(1, QStringLiteral("a:B"));
    Statement st(db(), QStringLiteral("SELECT ID, B, ':ID -- not a value' AS L FROM TB_ROWS "
                                      "WHERE ID = :ID AND A = :ID /* :NONE */ AND B = :B"));
    st.bindInt("ID", 1).bindText("B", QStringLiteral("a:B")).exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText("L").trimmed(), QStringLiteral(":ID -- not a value"));
    EXPECT_FALSE(st.next());
}

TEST_P(Backend, ValuesKeepTheTypesCallersExpect)
{
    Exec(db(), QStringLiteral("CREATE TABLE TB_TYPES (ID INTEGER, D DATE, N NUMERIC(15,2), T VARCHAR(30))"));
    Statement(db(), QStringLiteral("INSERT INTO TB_TYPES (ID, D, N, T) VALUES (:ID, :D, :N, :T)"))
        .bindInt("ID", 7)
        .bindDate("D", QDate(2024, 2, 29))
        .bindDouble("N", 12.34)
        .bindText("T", QStringLiteral("Привет"))
        .exec();
    Statement st(db(), QStringLiteral("SELECT ID, D, N, T FROM TB_TYPES"));
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.value("ID").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(st.toDate("D"), QDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(st.toDouble("N"), 12.34);
    EXPECT_EQ(st.toText("T"), QStringLiteral("Привет"));
    if (!server())
        EXPECT_EQ(Scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TB_TYPES WHERE D = '2024-02-29'")), 1)
            << "the desktop kind stores dates as yyyy-MM-dd text";
}

TEST_P(Backend, ARefusedWriteNeverTouchesTheDatabase)
{
    db().setWriteRefusal(QStringLiteral("read only"));
    EXPECT_THROW(insert(1), DbError);
    EXPECT_THROW(Transaction tr(db()), DbError);
    EXPECT_EQ(rows(), 0) << "reads go on";
    db().setWriteRefusal({});
    insert(1);
    EXPECT_EQ(rows(), 1);
}

TOBRIX_BOTH_KINDS(Backend);

class ServerBackend : public Backend {
protected:
    void SetUp() override
    {
        Backend::SetUp();
        if (!IsSkipped() && !server())
            GTEST_SKIP() << "server kind only";
    }
};

TEST_P(ServerBackend, TheServerEndingTheConnectionIsReportedAndTheNextStatementReconnects)
{
    insert(1);
    EndAttachment(db());
    QElapsedTimer clock;
    clock.start();
    try {
        rows();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
    }
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(rows(), 1) << "reconnected by itself";

    // During a booking: nothing of it stays, the next one is whole.
    try {
        Transaction tr(db());
        insert(2);
        EndAttachment(db());
        insert(3);
        tr.commit();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
    }
    {
        Transaction tr(db());
        insert(4);
        tr.commit();
    }
    EXPECT_EQ(Scalar(db(), QStringLiteral("SELECT SUM(ID) FROM TB_ROWS")), 5);
}

TEST_P(ServerBackend, IdleTheConnectionHoldsAtMostOneTransactionAndItReadsOnly)
{
    insert(1);
    {
        Transaction tr(db());
        insert(2);
        tr.commit();
    }
    rows();
    const qint64 id = Scalar(db(), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    auto other = SecondConnection();
    Statement st(*other, QStringLiteral("SELECT MON$READ_ONLY AS RO FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = :ID"));
    st.bindInt("ID", id).exec();
    int n = 0;
    while (st.next()) {
        ++n;
        EXPECT_EQ(st.toInt("RO"), 1);
    }
    EXPECT_LE(n, 1);
}

TOBRIX_BOTH_KINDS(ServerBackend);

// ---- A process ending in any state of its connection --------------------------------

// Run in a child process (TOBRIX_CHILD_MODE set): works on the database
// named by the environment, then ends through exit() with the connection
// as the mode leaves it.
TEST(ChildProcess, Body)
{
    const QString mode = qEnvironmentVariable("TOBRIX_CHILD_MODE");
    if (mode.isEmpty())
        GTEST_SKIP() << "run by the exit tests";
    const bool server = qEnvironmentVariable("TOBRIX_CHILD_KIND") == QLatin1String("server");
    if (server)
        CreateServerDataModule(QStringLiteral("localhost"), qEnvironmentVariable("TOBRIX_CHILD_DB"),
                               QStringLiteral("SYSDBA"), TestServerPassword());
    else
        CreateDesktopDataModule(qEnvironmentVariable("TOBRIX_CHILD_DB"));
    Exec(db(), QStringLiteral("CREATE TABLE TB_CHILD (ID INTEGER)"));
    Exec(db(), QStringLiteral("INSERT INTO TB_CHILD (ID) VALUES (1)"));
    Scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TB_CHILD"));
    if (mode == QLatin1String("lost")) {
        EndAttachment(db());
        try {
            Scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TB_CHILD"));
        } catch (const DbError &) {
        }
    } else if (mode == QLatin1String("refused")) {
        Exec(db(), QStringLiteral("CREATE EXCEPTION E_TB_REFUSED 'refused'"));
        Exec(db(), QStringLiteral("CREATE TRIGGER TB_REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN\n"
                                 "  IF (EXISTS (SELECT 1 FROM TB_CHILD WHERE ID = 2)) THEN EXCEPTION E_TB_REFUSED;\n"
                                 "END"));
        try {
            Transaction tr(db());
            Exec(db(), QStringLiteral("INSERT INTO TB_CHILD (ID) VALUES (2)"));
            tr.commit();
        } catch (const DbError &) {
        }
    } else if (mode == QLatin1String("booking")) {
        Transaction *open = new Transaction(db());
        Exec(db(), QStringLiteral("INSERT INTO TB_CHILD (ID) VALUES (3)"));
        (void)open; // still open at exit
    }
    std::exit(0);
}

class ProcessExit : public ::testing::TestWithParam<TestKind> {};

TEST_P(ProcessExit, AProcessEndsWithStatusZeroWhateverItsConnectionIsIn)
{
    const bool server = GetParam() == TestKind::Server;
    const char *modes[] = {"open", "booking", "lost", "refused"};
    for (const char *mode : modes) {
        SCOPED_TRACE(mode);
        if (!server && (QByteArray(mode) == "lost" || QByteArray(mode) == "refused"))
            continue;
        QString path, why;
        if (server) {
            path = FreshServerDatabase(&why);
            if (path.isEmpty()) {
                if (ServerRequired())
                    ADD_FAILURE() << why.toStdString();
                GTEST_SKIP() << "no server";
            }
        } else {
            path = FreshDesktopCopy();
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOBRIX_CHILD_MODE"), QString::fromLatin1(mode));
        env.insert(QStringLiteral("TOBRIX_CHILD_KIND"), server ? QStringLiteral("server") : QStringLiteral("desktop"));
        env.insert(QStringLiteral("TOBRIX_CHILD_DB"), path);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChildProcess.Body")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAll().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProcessExit, ::testing::Values(TestKind::Desktop, TestKind::Server), KindName);

} // namespace
