// A lost server connection: what the person is told (once, in the interface
// language, naming the server, the database and what was being done), and
// what the program does when the server ends its connection, idle or in the
// middle of a booking: the next command reports within seconds, nothing is
// half written, and the command after it works without a restart.
#include "bookingsamples.h"
#include "dbfailures.h"
#include "journaltestutil.h"

#include "common.h"
#include "tablekeys.h"
#include "errormessage.h"
#include "connectionlost.h"
#include "dberror.h"
#include "dmunit.h"
#include "fakeui.h"
#include "programstate.h"
#include "testdb.h"
#include "statement.h"
#include "tcpproxy.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const DbError kLostReading(QStringLiteral("connection shutdown"), QStringLiteral("SELECT ID FROM ACCOUNT"), true);
const DbError kLostStoring(QStringLiteral("connection shutdown"), QStringLiteral("INSERT INTO OPERATION (ID) VALUES (:ID)"),
                           true);
const DbError kLostCommit(QStringLiteral("connection shutdown"), QStringLiteral("COMMIT"), true);
// Raised where nothing noted the work (no statement either).
const DbError kLostUnknown(QStringLiteral("connection shutdown"), QString(), true);

// What the message says of a booking that was under way.
const char *const kBookingSentences[] = {"booking under way", "Из операции, которая записывалась"};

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
          "While: Income (storing a booking)\n", "Nothing of the booking under way was stored",
          "next command connects"}},
        {1, &kLostStoring, "Приход",
         {"Соединение с сервером базы данных потеряно", "Сервер: fb.example.lan",
          "База данных: /srv/firebird/money.fdb", "Выполнялось: Приход (запись операции)\n", "ничего не сохранено",
          "Следующая команда подключится"}},
        // A read speaks of no booking.
        {2, &kLostReading, "Refresh", {"While: Refresh (reading data)\n", "next command connects"}},
        {1, &kLostReading, "Обновить", {"Выполнялось: Обновить (чтение данных)\n", "Следующая команда подключится"}},
        // Without the command: the kind of work, from the failed statement.
        {2, &kLostReading, "", {"While: reading data\n"}},
        {2, &kLostStoring, "", {"While: storing a booking\n", "Nothing of the booking under way was stored"}},
        {2, &kLostCommit, "", {"While: committing a booking\n", "Nothing of the booking under way was stored"}},
        {1, &kLostReading, "", {"Выполнялось: чтение данных\n"}},
        {1, &kLostCommit, "", {"Выполнялось: подтверждение записи операции\n", "ничего не сохранено"}},
        // Nothing known of the work: the command alone, no booking.
        {2, &kLostUnknown, "Refresh", {"While: Refresh\n"}},
        {2, &kLostUnknown, "", {"While: a request to the database\n"}},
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
        if (c.error == &kLostReading || c.error == &kLostUnknown) {
            for (const char *sentence : kBookingSentences)
                EXPECT_FALSE(fake.messages[0].contains(QString::fromUtf8(sentence)))
                    << "no booking was under way:\n" << fake.messages[0].toStdString();
        }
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
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("While: Transfer (storing a booking)\n")))
        << fake.messages[0].toStdString();
    EXPECT_TRUE(fake.messages[1].contains(QStringLiteral("While: storing a booking\n")));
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
        if (!OpenFreshDatabase(TestKind::Server)) {
            GTEST_SKIP() << "server not available";
        }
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
        Transaction tr(conn());
        // The first part of a larger booking is written...
        InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
        EndAttachment(attachment);
        // ...the rest meets the lost connection.
        ExpectReportedWithinSeconds([&tr] {
            InsertConversion(1, SampleExchange());
            tr.commit();
        });
    } // the guard's rollback on the lost connection neither throws nor hangs
    EXPECT_EQ(conn().transactionDepth(), 0);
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
    EXPECT_TRUE(m.contains(QStringLiteral("Database: ") + conn().database())) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("While: Income"))) << m.toStdString();
    CommandEnded();
    EXPECT_FALSE(GetDescriptionByID(QStringLiteral("ACCOUNT"), 1).isEmpty()) << "the next command reconnects";
    EXPECT_EQ(fake.messages.size(), 1);
}

// ---- network failures made to order ---------------------------------------------

// The program's connection runs through a relay that cuts the next request
// on demand (before the server gets it, after the server answered, inside
// the answer), falls silent, or refuses new connections.
class ThroughRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenFreshDatabase(TestKind::Server)) {
            GTEST_SKIP() << "server not available";
        }
        SetSharedMessages(true);
        state().HostName = QStringLiteral("localhost");
        state().CurrentLanguageID = 2;
        SeedOperations(3);
        conn().close();
        conn().setPort(proxy.port());
    }
    void TearDown() override
    {
        SetServerWaitLimit(30);
        CommandEnded();
        CloseDatabase();
        state().HostName.clear();
    }
    TcpProxy proxy;
};

TEST_F(ThroughRelay, ACommitWhoseAnswerIsLostIsToldAsTheDatabaseHoldsIt)
{
    enum class Write { Insert, Update, Delete };
    enum class Outcome { Stored, NotStored, Unknown };
    struct Case {
        Write write;
        TcpProxy::Next cut;
        bool serverGone; // the reconnect after the cut cannot reach the server
        Outcome told;
        const char *says;
    } cases[] = {
        {Write::Insert, TcpProxy::Next::CutTheAnswer, false, Outcome::Stored, "found the booking in the database"},
        {Write::Insert, TcpProxy::Next::DropAndCut, false, Outcome::NotStored, "Nothing of the booking under way was stored"},
        {Write::Update, TcpProxy::Next::CutTheAnswer, false, Outcome::Stored, "found the booking in the database"},
        {Write::Update, TcpProxy::Next::DropAndCut, false, Outcome::NotStored, "Nothing of the booking under way was stored"},
        {Write::Delete, TcpProxy::Next::CutTheAnswer, false, Outcome::Stored, "found the booking in the database"},
        {Write::Delete, TcpProxy::Next::DropAndCut, false, Outcome::NotStored, "Nothing of the booking under way was stored"},
        {Write::Insert, TcpProxy::Next::CutTheAnswer, true, Outcome::Unknown, "may have been stored"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(&c - cases));
        FakeUi fake;
        proxy.setRefusing(false);
        const QList<QVariantMap> before = CommittedOperations();
        const qint64 target = before.last().value("ID").toLongLong();
        const HangGuard guard("a commit whose answer was lost", 90);
        bool committed = false;
        const CurrentCommand command(QStringLiteral("Income"));
        try {
            Transaction tr(conn());
            switch (c.write) {
            case Write::Insert:
                InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
                break;
            case Write::Update: {
                Statement st(conn(),
                             QStringLiteral("UPDATE OPERATION SET DESCRIPTION = :DESCRIPTION WHERE OPERATION.ID = :ID"));
                st.bindText("DESCRIPTION", QStringLiteral("edited %1").arg(&c - cases)).bindInt("ID", target).exec();
                break;
            }
            case Write::Delete: {
                Statement st(conn(), QStringLiteral("DELETE FROM OPERATION WHERE OPERATION.ID = :ID"));
                st.bindInt("ID", target).exec();
                break;
            }
            }
            proxy.arm(c.cut);
            if (c.serverGone)
                proxy.setRefusing(true);
            tr.commit();
            committed = true;
        } catch (const DbError &e) {
            ASSERT_TRUE(e.connectionLost()) << e.text().toStdString();
            ShowErrorMessage(e);
        }
        ASSERT_TRUE(proxy.cut()) << "the relay never met the commit";
        const QList<QVariantMap> after = CommittedOperations();
        const bool stored = after != before;
        ASSERT_EQ(fake.messages.size(), 1) << fake.messages.join("\n---\n").toStdString();
        EXPECT_TRUE(fake.messages[0].contains(QLatin1String(c.says))) << fake.messages[0].toStdString();
        EXPECT_TRUE(fake.messages[0].contains(QLatin1String("While: Income"))) << fake.messages[0].toStdString();
        switch (c.told) {
        case Outcome::Stored:
            EXPECT_TRUE(stored);
            EXPECT_TRUE(committed) << "a booking found stored goes on as committed";
            break;
        case Outcome::NotStored:
            EXPECT_FALSE(stored);
            EXPECT_FALSE(committed);
            break;
        case Outcome::Unknown:
            EXPECT_FALSE(committed);
            break;
        }
        CommandEnded();
        proxy.setRefusing(false);
        // The next command reconnects and reads what the database holds.
        EXPECT_EQ(AllOperations(), after);
    }
}

TEST_F(ThroughRelay, ACutInsideAListReadIsALostConnectionAndTheNextCommandWorks)
{
    FakeUi fake;
    const QList<QVariantMap> before = AllOperations();
    {
        const HangGuard guard("a list read cut in the middle", 60);
        try {
            // More rows than one answer carries: the cut meets a later fetch.
            Statement st(conn(), QStringLiteral("SELECT a.RDB$FIELD_NAME AS A, b.RDB$FIELD_NAME AS B "
                                                         "FROM RDB$FIELDS a CROSS JOIN RDB$FIELDS b"));
            st.exec();
            ASSERT_TRUE(st.next());
            proxy.arm(TcpProxy::Next::CutInsideAnswer);
            while (st.next()) {
            }
            ADD_FAILURE() << "the cut list read ended as if complete";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.connectionLost()) << "not told as a lost connection: " << e.text().toStdString();
            ShowErrorMessage(e);
        }
    }
    ASSERT_TRUE(proxy.cut());
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains(QLatin1String("connection to the database server was lost")))
        << fake.messages[0].toStdString();
    EXPECT_TRUE(fake.messages[0].contains(QLatin1String("While: reading data\n"))) << fake.messages[0].toStdString();
    EXPECT_FALSE(fake.messages[0].contains(QLatin1String("booking"))) << fake.messages[0].toStdString();
    CommandEnded();
    const HangGuard guard("the command after the cut", 60);
    EXPECT_EQ(AllOperations(), before) << "the very next command works";
    EXPECT_EQ(fake.messages.size(), 1);
}

TEST_F(ThroughRelay, AServerThatCannotBeReachedIsALostConnectionToldInTheProgramsWords)
{
    FakeUi fake;
    conn().close();
    proxy.setRefusing(true);
    for (int language : {1, 2}) {
        state().CurrentLanguageID = language;
        const HangGuard guard("a reconnect to a server that cannot be reached", 60);
        EXPECT_EQ(GetDescriptionByID(QStringLiteral("ACCOUNT"), 1), QString());
        CommandEnded();
    }
    ASSERT_EQ(fake.messages.size(), 2) << fake.messages.join("\n---\n").toStdString();
    EXPECT_TRUE(fake.messages[0].startsWith(QStringLiteral("Соединение с сервером базы данных потеряно")))
        << fake.messages[0].toStdString();
    EXPECT_TRUE(fake.messages[1].startsWith(QLatin1String("The connection to the database server was lost")))
        << fake.messages[1].toStdString();
    // A read: named as one, and no word of a booking, in either language.
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("Выполнялось: чтение данных\n")))
        << fake.messages[0].toStdString();
    EXPECT_TRUE(fake.messages[1].contains(QLatin1String("While: reading data\n"))) << fake.messages[1].toStdString();
    for (const QString &m : fake.messages) {
        EXPECT_FALSE(m.contains(QLatin1String("Unable to complete network request"))) << m.toStdString();
        for (const char *sentence : kBookingSentences)
            EXPECT_FALSE(m.contains(QString::fromUtf8(sentence))) << m.toStdString();
    }
    proxy.setRefusing(false);
    EXPECT_FALSE(GetDescriptionByID(QStringLiteral("ACCOUNT"), 1).isEmpty()) << "the next command reconnects";
}

// With a small limit, a server that stops answering gives control back
// within the limit and a few seconds: for a read, and for a booking, whose
// outcome the reconnect (to a server still silent) cannot find out.
TEST_F(ThroughRelay, ASilentServerGivesControlBackWithinTheLimit)
{
    constexpr int kLimitS = 2;
    SetServerWaitLimit(kLimitS);
    FakeUi fake;
    ASSERT_EQ(OperationCount(), 3);
    proxy.setSilent(true);
    struct Step {
        const char *what;
        std::function<void()> run;
    } steps[] = {
        {"a read", [] { AllOperations(); }},
        {"a booking",
         [] {
             Transaction tr(conn());
             InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
             tr.commit();
         }},
    };
    for (Step &step : steps) {
        SCOPED_TRACE(step.what);
        const HangGuard guard("a statement on a silent server", 120);
        QElapsedTimer t;
        t.start();
        try {
            step.run();
            ADD_FAILURE() << "a silent server answered";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
        }
        // A bound on the wait, not a measurement: the limit, the client's
        // own few seconds to let go, and a reconnect that is cut short too.
        EXPECT_LT(t.elapsed(), (kLimitS + 12) * 1000);
    }
    proxy.setSilent(false);
    CommandEnded();
    const HangGuard guard("the command after the silent server spoke again", 60);
    EXPECT_EQ(OperationCount(), 3) << "the program is usable again";
}
