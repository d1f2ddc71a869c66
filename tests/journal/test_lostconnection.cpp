// A lost server connection: what the person is told (once, in the interface
// language, naming the server, the database and what was being done), and
// what the program does when the server ends its connection, idle or in the
// middle of a booking: the next command reports within seconds, nothing is
// half written, and the command after it works without a restart.
#include "bookingsamples.h"
#include "dbfailures.h"
#include "journaltestutil.h"

#include "common.h"
#include "connectionlost.h"
#include "dberror.h"
#include "dmunit.h"
#include "fakeui.h"
#include "programstate.h"
#include "testdb.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

const DbError kLostReading(QStringLiteral("connection shutdown"), QStringLiteral("SELECT ID FROM ACCOUNT"), true);
const DbError kLostStoring(QStringLiteral("connection shutdown"), QStringLiteral("INSERT INTO OPERATION (ID) VALUES (:ID)"),
                           true);
const DbError kLostCommit(QStringLiteral("connection shutdown"), QString(), true);

// Back in the event loop: the next command's failure is told again.
void CommandEnded()
{
    QCoreApplication::processEvents();
}

} // namespace

class ConnectionLostMessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeDataModule();
        CommandEnded();
        state().HostName = QStringLiteral("fb.example.lan");
        state().DatabaseName = QStringLiteral("/srv/firebird/money.fdb");
    }
    void TearDown() override
    {
        CommandEnded();
        state().HostName.clear();
        state().DatabaseName.clear();
    }
    FakeUi fake;
};

TEST_F(ConnectionLostMessageTest, NamesServerDatabaseAndWhatWasDoneInTheInterfaceLanguage)
{
    struct Case {
        int language;
        const DbError *error;
        QString command;
        QStringList says;
    } cases[] = {
        {2, &kLostStoring, "Income",
         {"connection to the database server was lost", "Server: fb.example.lan", "Database: /srv/firebird/money.fdb",
          "While: Income", "Nothing of the booking under way was stored", "next command connects"}},
        {1, &kLostStoring, "Приход",
         {"Соединение с сервером базы данных потеряно", "Сервер: fb.example.lan",
          "База данных: /srv/firebird/money.fdb", "Выполнялось: Приход", "ничего не сохранено",
          "Следующая команда подключится"}},
        // Without the command: the kind of work, from the failed statement.
        {2, &kLostReading, "", {"While: reading data"}},
        {2, &kLostStoring, "", {"While: storing a booking"}},
        {2, &kLostCommit, "", {"While: storing a booking"}},
        {1, &kLostReading, "", {"Выполнялось: чтение данных"}},
        {1, &kLostCommit, "", {"Выполнялось: запись операции"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString() + " " + c.error->sql().toStdString());
        state().CurrentLanguageID = c.language;
        fake.messages.clear();
        ShowErrorMessage(*c.error, c.command);
        CommandEnded();
        ASSERT_EQ(fake.messages.size(), 1);
        for (const QString &s : c.says)
            EXPECT_TRUE(fake.messages[0].contains(s)) << fake.messages[0].toStdString() << "\n lacks: " << s.toStdString();
        const bool russian = fake.messages[0].contains(QStringLiteral("Сервер"));
        const bool english = fake.messages[0].contains(QStringLiteral("Server"));
        EXPECT_EQ(russian, c.language == 1);
        EXPECT_EQ(english, c.language == 2);
        EXPECT_FALSE(fake.messages[0].contains(QStringLiteral("connection shutdown")))
            << "the client library's words are not the person's";
    }
}

TEST_F(ConnectionLostMessageTest, TheCommandUnderWayIsNamedWhenTheCallerDoesNotPassIt)
{
    state().CurrentLanguageID = 2;
    {
        const CurrentCommand outer(QStringLiteral("&Refresh"));
        const CurrentCommand inner(QStringLiteral("&Transfer"));
        ShowErrorMessage(kLostStoring);
    }
    CommandEnded();
    ShowErrorMessage(kLostStoring); // no command any more
    ASSERT_EQ(fake.messages.size(), 2);
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("While: Transfer\n"))) << fake.messages[0].toStdString();
    EXPECT_TRUE(fake.messages[1].contains(QStringLiteral("While: storing a booking")));
}

TEST_F(ConnectionLostMessageTest, ToldOncePerCommand)
{
    state().CurrentLanguageID = 1;
    // One command whose every lookup fails on the lost connection.
    ShowErrorMessage(kLostReading);
    ShowErrorMessage(kLostReading);
    ShowErrorMessage(kLostCommit);
    EXPECT_EQ(fake.messages.size(), 1);
    // Other errors are still shown, in their own words.
    ShowErrorMessage(DbError(QStringLiteral("violation of PRIMARY or UNIQUE KEY")));
    EXPECT_EQ(fake.messages.size(), 2);
    EXPECT_EQ(fake.messages[1], QStringLiteral("violation of PRIMARY or UNIQUE KEY"));
    // The next command meeting a lost connection is told again.
    CommandEnded();
    ShowErrorMessage(kLostReading);
    EXPECT_EQ(fake.messages.size(), 3);
}

TEST_F(ConnectionLostMessageTest, BeforeTheLanguageIsKnownBothLanguages)
{
    state().CurrentLanguageID = 0;
    ShowErrorMessage(kLostCommit, QStringLiteral("Вход"));
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("Соединение с сервером базы данных потеряно")));
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("connection to the database server was lost")));
}

// ---- the server ends the program's connection ----------------------------------

class ServerEndsConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenFreshDatabase(TestKind::Server))
            GTEST_SKIP() << "server not available";
        SetSharedMessages(true);
        state().HostName = QStringLiteral("localhost");
        SeedOperations(3);
    }
    void TearDown() override
    {
        CommandEnded();
        CloseDatabase();
        state().HostName.clear();
    }

    // Runs the first command after the loss: it must report the lost
    // connection, and within seconds.
    template <class Command>
    void ExpectReportedWithinSeconds(const Command &command)
    {
        const HangGuard guard("the first command after the server ended the connection", 60);
        QElapsedTimer t;
        t.start();
        try {
            command();
            ADD_FAILURE() << "the command after the loss reported nothing";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.connectionLost()) << "not told as a lost connection: " << e.text().toStdString();
        }
        // A bound on waiting for a dead connection, not a measurement.
        EXPECT_LT(t.elapsed(), 5000);
    }
};

TEST_F(ServerEndsConnection, WhileIdleTheNextCommandReportsAndTheOneAfterWorks)
{
    const QList<QVariantMap> before = AllOperations(); // reads leave the read transaction open
    EndAttachment(ProgramAttachment());
    ExpectReportedWithinSeconds([] { GetRecordCount(QStringLiteral("OPERATION")); });
    {
        const HangGuard guard("the command after the reported loss", 60);
        EXPECT_EQ(AllOperations(), before);
        InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
    }
    const QList<QVariantMap> rows = AllOperations();
    EXPECT_EQ(rows.size(), 5);
    EXPECT_EQ(CommittedOperations(), rows);
}

TEST_F(ServerEndsConnection, InTheMiddleOfABookingNothingIsHalfWritten)
{
    const QList<QVariantMap> before = AllOperations();
    const qint64 attachment = ProgramAttachment();
    {
        const HangGuard guard("a booking whose connection the server ended", 60);
        Transaction tr(dm->ZConnection);
        // The first part of a larger booking is written...
        InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
        EndAttachment(attachment);
        // ...the rest meets the lost connection.
        ExpectReportedWithinSeconds([&tr] {
            InsertConversion(1, SampleExchange());
            tr.commit();
        });
    } // the guard's rollback on the lost connection neither throws nor hangs
    EXPECT_EQ(dm->ZConnection.transactionDepth(), 0);
    EXPECT_EQ(CommittedOperations(), before) << "nothing of the booking stays";
    {
        const HangGuard guard("the command after the reported loss", 60);
        EXPECT_EQ(AllOperations(), before);
        InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
    }
    EXPECT_EQ(CommittedOperations(), AllOperations());
    EXPECT_EQ(OperationCount(), 5);
}

TEST_F(ServerEndsConnection, ThePersonIsToldOnceNamingServerDatabaseAndCommand)
{
    FakeUi fake;
    state().CurrentLanguageID = 2;
    EndAttachment(ProgramAttachment());
    {
        const HangGuard guard("lookups after the server ended the connection", 60);
        const CurrentCommand command(QStringLiteral("&Income"));
        // A window filling its lists: each lookup shows its own failure.
        GetDescriptionByID(QStringLiteral("ACCOUNT"), 1);
        GetCurrencyUnit(2);
        GetDescriptionByID(QStringLiteral("ARTICLE"), 1);
    }
    ASSERT_EQ(fake.messages.size(), 1) << fake.messages.join("\n---\n").toStdString();
    const QString &m = fake.messages[0];
    EXPECT_TRUE(m.contains(QStringLiteral("Server: localhost"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("Database: ") + dm->ZConnection.database())) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("While: Income"))) << m.toStdString();
    CommandEnded();
    EXPECT_FALSE(GetDescriptionByID(QStringLiteral("ACCOUNT"), 1).isEmpty()) << "the next command reconnects";
    EXPECT_EQ(fake.messages.size(), 1);
}
