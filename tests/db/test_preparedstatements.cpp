/*
 * Tests how statements are prepared and run, on both database kinds. The tests expect that a text
 * is prepared once and reused by later Statement objects. They also expect that it runs in
 * whichever transaction is current when executed, that it can be nested with itself, that it
 * follows schema changes, and that writes outside a Transaction guard are committed at once. The
 * server-only fixture reads the server's monitoring tables. With them it checks that reads share
 * one read-only read-committed transaction, that they see other clients' commits, that they fail
 * loudly when that transaction ends under them, and that field reads by name cause no catalogue
 * reads.
 */
#include "dbwatch.h"
#include "dberror.h"
#include "dmunit.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs sql on c and returns the first column of the first row as a 64-bit integer, or -1 when
// there is no row, so a test can tell an empty result from a count of 0.
qint64 one(Connection &c, const QString &sql)
{
    Statement st(c, sql);
    st.exec();
    return st.next() ? st.value(0).toLongLong() : -1;
}

// Inserts one ARTICLE row with user IDs fixed to 1. The name is bound rather than pasted in, so
// every call uses the same statement text, which the prepare count in the first test relies on.
void addArticle(Connection &c, const QString &name)
{
    Statement st(c, "INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)");
    st.bindText("D", name).exec();
}

// Opens a separate connection under the given name to the same database as conn(), logged in as
// the test administrator. It lives as long as the returned unique_ptr.
std::unique_ptr<Connection> secondServerConnection(const QString &name)
{
    auto c = std::make_unique<Connection>(name);
    UseTestAdministrator(*c, conn().database());
    return c;
}

} // namespace

// Fixture run once per database kind through TOBRIX_BOTH_KINDS below; it adds nothing to
// BothKinds.
class PreparedStatements : public BothKinds {};

TEST_P(PreparedStatements, ATextRunByManyStatementsIsPreparedOnce)
{
    const QString sql = "SELECT ID, SUMTO, RATETO FROM OPERATION WHERE ID = :ID";
    // The counter also includes prepares from set-up and earlier work, so only the difference
    // taken at the end is checked.
    const qint64 before = StatementsPrepared();
    for (int i = 0; i < 20; ++i) {
        Statement st(conn(), sql);
        st.bindInt("ID", i).exec();
        while (st.next())
            st.toDouble("SUMTO");
        // Every fifth pass (i = 0, 5, 10, 15, four times in all) commits a write, so the select
        // also runs in fresh read transactions. The count must still show a single prepare for it.
        if (i % 5 == 0) {
            // Bookings in between end the transactions reads run in.
            Transaction tr(conn());
            addArticle(conn(), QString::number(i));
            tr.commit();
        }
    }
    EXPECT_EQ(StatementsPrepared() - before, 2); // the select and the insert
}

TEST_P(PreparedStatements, AStatementPreparedEarlierRunsInTheTransactionOfTheMoment)
{
    const QString count = "SELECT COUNT(*) FROM ARTICLE WHERE DESCRIPTION = 'mine'";
    // This first run prepares the count text before any transaction exists; every later call of
    // one() reuses that text.
    EXPECT_EQ(one(conn(), count), 0);
    {
        Transaction tr(conn());
        addArticle(conn(), "mine");
        // Prepared before the transaction began, it must see its own row.
        EXPECT_EQ(one(conn(), count), 1);
    } // rolled back
    // After the rollback the same text must see the row gone, so it cannot stay tied to the
    // aborted transaction.
    EXPECT_EQ(one(conn(), count), 0);
    {
        Transaction tr(conn());
        addArticle(conn(), "mine");
        tr.commit();
    }
    EXPECT_EQ(one(conn(), count), 1);
}

TEST_P(PreparedStatements, TheSameTextNestedKeepsBothResults)
{
    for (const char *n : {"zq1", "zq2", "zq3"})
        addArticle(conn(), n);
    const QString sql = "SELECT ID, DESCRIPTION FROM ARTICLE WHERE DESCRIPTION LIKE :P ORDER BY ID";
    // The same text is run as outer and inner at once. The inner statement must not reset or share
    // the outer cursor, or the loop would stop early or repeat a row.
    Statement outer(conn(), sql);
    outer.bindText("P", "zq%").exec();
    QStringList seen;
    while (outer.next()) {
        Statement inner(conn(), sql);
        inner.bindText("P", outer.toText("DESCRIPTION")).exec();
        ASSERT_TRUE(inner.next());
        EXPECT_EQ(inner.toInt("ID"), outer.toInt("ID"));
        seen << outer.toText("DESCRIPTION");
    }
    // All three descriptions in ID order show that the outer cursor advanced untouched by each
    // inner run.
    EXPECT_EQ(seen, QStringList({"zq1", "zq2", "zq3"}));
}

TEST_P(PreparedStatements, ASchemaChangeIsNotBlockedAndItsColumnsAreSeen)
{
    Statement(conn(), "CREATE TABLE PREP_T (A INTEGER)").exec();
    Statement(conn(), "INSERT INTO PREP_T (A) VALUES (7)").exec();
    const QString all = "SELECT * FROM PREP_T";
    {
        Statement st(conn(), all);
        st.exec();
        ASSERT_TRUE(st.next());
        // At this point SELECT * yields only column A.
        EXPECT_EQ(st.columnNames().size(), 1);
    }
    // The statement above stays prepared; the server must still let the
    // table change, and the new column must be found by name.
    Statement(conn(), "ALTER TABLE PREP_T ADD B INTEGER").exec();
    Statement(conn(), "UPDATE PREP_T SET B = 8").exec();
    // This is the same text as the one still prepared above. The test expects B to be found by
    // name, so the columns must come from the altered table.
    Statement st(conn(), all);
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toInt("A"), 7);
    EXPECT_EQ(st.toInt("B"), 8);
}

TEST_P(PreparedStatements, AWriteOutsideAGuardIsCommittedAtOnce)
{
    addArticle(conn(), "alone");
    // Without a server there is no second client, so the write is only checked from the same
    // connection.
    if (!server()) {
        EXPECT_EQ(one(conn(), "SELECT COUNT(*) FROM ARTICLE WHERE DESCRIPTION = 'alone'"), 1);
        return;
    }
    // A second connection reads only committed rows, so finding the row there shows the unguarded
    // insert was committed.
    auto other = secondServerConnection("prep-other");
    EXPECT_EQ(one(*other, "SELECT COUNT(*) FROM ARTICLE WHERE DESCRIPTION = 'alone'"), 1);
}

TOBRIX_BOTH_KINDS(PreparedStatements);

// What the server kind's transactions are, as the server itself sees them.
class ServerTransactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here reads server monitoring tables, so the whole fixture is skipped when no
        // server database can be opened.
        if (!OpenFreshDatabase(TestKind::Server)) {
            GTEST_SKIP() << "server not available";
        }
    }
    void TearDown() override { CloseDatabase(); }

    // MON$ISOLATION_MODE 2 is read committed reading the last committed
    // version of a row.
    QString mode()
    {
        // Reads the isolation mode and read-only flag of the transaction this statement itself
        // runs in, formatted as "isolation N, read-only M", or "none" when no row comes back.
        Statement st(conn(), "SELECT MON$ISOLATION_MODE AS ISO, MON$READ_ONLY AS RO FROM MON$TRANSACTIONS "
                                      "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
        st.exec();
        return st.next() ? QStringLiteral("isolation %1, read-only %2").arg(st.toInt("ISO")).arg(st.toInt("RO"))
                         : QStringLiteral("none");
    }
};

TEST_F(ServerTransactions, ReadsShareOneReadOnlyReadCommittedTransaction)
{
    EXPECT_EQ(mode(), "isolation 2, read-only 1");
    // CURRENT_TRANSACTION read before and after another query must match, showing that reads reuse
    // one transaction instead of starting one each.
    const qint64 first = one(conn(), "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
    one(conn(), "SELECT COUNT(*) FROM OPERATION");
    EXPECT_EQ(one(conn(), "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"), first);
    {
        Transaction tr(conn());
        // Inside a guard the isolation stays the same but the transaction is writable.
        EXPECT_EQ(mode(), "isolation 2, read-only 0");
        tr.commit();
    }
}

TEST_F(ServerTransactions, AReadSeesWhatAnotherClientCommittedMeanwhile)
{
    const QString count = "SELECT COUNT(*) FROM ARTICLE WHERE DESCRIPTION = 'theirs'";
    EXPECT_EQ(one(conn(), count), 0);
    auto other = secondServerConnection("prep-theirs");
    // The other connection inserts without a guard, so the row is committed at once. The
    // read-committed read on conn() must then see it without its own transaction ending.
    addArticle(*other, "theirs");
    EXPECT_EQ(one(conn(), count), 1);
}

TEST_F(ServerTransactions, RowsOfAnEndedTransactionAreNotCutShortSilently)
{
    for (const char *n : {"r1", "r2"})
        addArticle(conn(), n);
    // Opens a cursor in the shared read transaction and fetches the first of the two matching
    // rows.
    Statement st(conn(), "SELECT ID FROM ARTICLE WHERE DESCRIPTION STARTING WITH 'r'");
    st.exec();
    ASSERT_TRUE(st.next());
    {
        // Committing a write ends the transaction the open cursor was reading in.
        Transaction tr(conn());
        addArticle(conn(), "w");
        tr.commit();
    }
    // The second row must not simply vanish: next() is expected to throw DbError rather than
    // return false.
    EXPECT_THROW(st.next(), DbError);
}

TEST_F(ServerTransactions, FieldReadsDoNotAskTheCatalogue)
{
    // Attachment ID of conn(), used to limit the monitor's statistics to this connection alone.
    const qint64 me = one(conn(), "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    auto monitor = secondServerConnection("prep-monitor");
    // Sums the index and sequential record reads this connection has made on RDB$ system tables,
    // or -1 with no row. Each call runs in its own transaction on the monitor connection, so it
    // sees a fresh snapshot.
    auto catalogueReads = [&] {
        // Monitoring tables are a picture taken once per transaction.
        Transaction tr(*monitor);
        Statement st(*monitor, "SELECT COALESCE(SUM(r.MON$RECORD_IDX_READS + r.MON$RECORD_SEQ_READS), 0) "
                               "FROM MON$TABLE_STATS t JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                               "JOIN MON$ATTACHMENTS a ON a.MON$STAT_ID = t.MON$STAT_ID "
                               "WHERE a.MON$ATTACHMENT_ID = :A AND t.MON$TABLE_NAME STARTING WITH 'RDB$'");
        st.bindInt("A", me).exec();
        const qint64 n = st.next() ? st.value(0).toLongLong() : -1;
        // Closes the cursor before the commit ends its transaction.
        st.finish();
        tr.commit();
        return n;
    };
    // One known row whose fields sum to 1.5 + 0.25 + 0 = 1.75, so readAll() also checks that all
    // three fields read back correctly.
    Statement ins(conn(), "INSERT INTO OPERATION (OPERTYPE, SUMTO, RATETO, SUMFROM) VALUES (1, 1.5, 0.25, 0)");
    ins.execInsert("OPERATION");
    const QString sql = "SELECT SUMTO, RATETO, SUMFROM FROM OPERATION";
    auto readAll = [&] {
        Statement st(conn(), sql);
        st.exec();
        double sum = 0;
        while (st.next())
            sum += st.toDouble("SUMTO") + st.toDouble("RATETO") + st.toDouble("SUMFROM");
        return sum;
    };
    // The first read prepares the text and resolves its columns before the baseline is taken, so
    // only the repeated reads are measured.
    EXPECT_DOUBLE_EQ(readAll(), 1.75);
    const qint64 before = catalogueReads();
    for (int i = 0; i < 30; ++i)
        EXPECT_DOUBLE_EQ(readAll(), 1.75);
    // Thirty further prepares and reads by name must leave the catalogue read count unchanged.
    EXPECT_EQ(catalogueReads(), before);
}
