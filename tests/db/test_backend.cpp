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

// Every Backend test reads and writes through this one connection, the one conn() gives; the
// helpers below take a Connection so that the same code also runs on a second client.
Connection &db()
{
    return conn();
}

// Runs the text once and drops any rows it gives, so it suits DDL and writes.
void Exec(Connection &c, const QString &sql)
{
    Statement(c, sql).exec();
}

// Gives the first column of the first row as an integer and throws DbError "no row" when the
// result is empty; an aggregate such as COUNT(*) on an empty table still gives one row with 0.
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
    // Opened with the same kind and database as dm's connection, so its reads see only what that
    // connection has committed.
    auto c = std::make_unique<Connection>(QStringLiteral("second"));
    c->setKind(db().kind());
    c->setDatabase(db().database());
    // Only the server kind is given the test administrator's login; the desktop kind gets just its
    // kind and database.
    if (db().isServer())
        UseTestAdministrator(*c, db().database());
    return c;
}

// The server ends the attachment of `victim` (as a shutdown does).
void EndAttachment(Connection &victim)
{
    // The id is read over `victim` itself, so it names victim's own attachment; deleting that row
    // from MON$ATTACHMENTS through another connection makes the server end it, and `victim` only
    // learns of it on its next call.
    const qint64 id = Scalar(victim, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    auto other = SecondConnection();
    Statement st(*other, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
    st.bindInt("ID", id).exec();
}

// Each test starts with an empty TB_ROWS on the kind it runs for.
class Backend : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // A skipped kind or a failed base setup leaves no connection to use, so the table is not
        // created.
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(db(), QStringLiteral("CREATE TABLE TB_ROWS (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B VARCHAR(20))"));
    }
    qint64 rows() { return Scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TB_ROWS")); }
    // The one :ID fills both ID and A, so A always equals ID; B is "x" unless given.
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
    // Rows 1 to 4 come back first, then row 5 fails: 1/(5-5) divides by zero on the server, and
    // abs() of the smallest 64-bit integer overflows on the desktop kind.
    const QString sql =
        server() ? QStringLiteral("SELECT ID, 1/(ID-5) AS V FROM TB_ROWS ORDER BY ID")
                 : QStringLiteral("SELECT ID, CASE WHEN ID = 5 THEN abs(-9223372036854775808) ELSE ID END AS V "
                                  "FROM TB_ROWS ORDER BY ID");
    // Both ways of reading a result, the Statement's own next() loop and TRowReader, must raise
    // rather than stop after row 4.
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
        // n stays -1 only when read() throws; a reader that ended quietly after four rows would
        // set it to 4.
        int n = -1;
        EXPECT_THROW(n = read(), DbError);
        EXPECT_EQ(n, -1) << "a cut list was taken as whole";
    }
    // The connection goes on.
    EXPECT_EQ(rows(), 11);
}

TEST_P(Backend, ACommitRefusedOnceLeavesNoneOfTheRowsAndTheNextBookingIsStoredWhole)
{
    // The commit trigger refuses only a read-write commit, only while TB_REFUSE holds a row, and
    // deletes that row in an autonomous transaction that survives the refusal, so it refuses
    // exactly once; read-only commits such as rows() pass.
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
        // Arming sets ARMING in its own transaction, so the commit that inserts the TB_REFUSE row
        // is not itself refused even though its own row is visible to the trigger.
        auto other = SecondConnection();
        Transaction arm(*other);
        Scalar(*other, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'ARMING', 1) FROM RDB$DATABASE"));
        Exec(*other, QStringLiteral("INSERT INTO TB_REFUSE (X) VALUES (1)"));
        arm.commit();
    } else {
        // A deferred key is checked at commit.
        Exec(db(), QStringLiteral("PRAGMA foreign_keys=ON"));
        // The child's PID 99 has no parent; with the key deferred the insert succeeds and only the
        // commit fails.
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
        // The refused commit, followed by tr's end of scope, must leave both inserts undone.
        EXPECT_THROW(tr.commit(), DbError);
    }
    EXPECT_EQ(rows(), 0);
    // No transaction is left open after the refusal, so the next Transaction starts a fresh one.
    EXPECT_EQ(db().transactionDepth(), 0);
    {
        Transaction tr(db());
        insert(3);
        insert(4);
        EXPECT_NO_THROW(tr.commit());
    }
    auto other = SecondConnection();
    // Another client sees only rows 3 and 4: a count of 2 and a sum of 3 + 4 = 7.
    EXPECT_EQ(Scalar(*other, QStringLiteral("SELECT COUNT(*) FROM TB_ROWS")), 2) << "seen by another client";
    EXPECT_EQ(Scalar(*other, QStringLiteral("SELECT SUM(ID) FROM TB_ROWS")), 7);
}

TEST_P(Backend, ACachedStatementStartsWithNothingBound)
{
    const QString sql = QStringLiteral("INSERT INTO TB_ROWS (ID, A, B) VALUES (:ID, :A, :B)");
    Statement(db(), sql).bindInt("ID", 1).bindInt("A", 10).bindText("B", QStringLiteral("first")).exec();
    // The same text again gets the same cached statement; if it kept its earlier bindings, row 2
    // would get A = 10 and B = "first" instead of NULL.
    Statement(db(), sql).bindInt("ID", 2).exec();
    Statement st(db(), QStringLiteral("SELECT A, B FROM TB_ROWS WHERE ID = 2"));
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_TRUE(st.isNull("A"));
    EXPECT_TRUE(st.isNull("B"));
}

TEST_P(Backend, ANameTwiceAndAColonInALiteral)
{
    // The stored text holds a colon too, so B = :B must match it as a bound value.
    insert(1, QStringLiteral("a:B"));
    // :ID appears twice and takes one binding; the :ID inside the literal and the :NONE inside the
    // comment are not names, so nothing needs binding for them.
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
    // 2024-02-29 is a leap day, NUMERIC(15,2) holds 12.34 exactly, and the Cyrillic text checks
    // that non-ASCII text round-trips.
    Statement(db(), QStringLiteral("INSERT INTO TB_TYPES (ID, D, N, T) VALUES (:ID, :D, :N, :T)"))
        .bindInt("ID", 7)
        .bindDate("D", QDate(2024, 2, 29))
        .bindDouble("N", 12.34)
        .bindText("T", QStringLiteral("Привет"))
        .exec();
    Statement st(db(), QStringLiteral("SELECT ID, D, N, T FROM TB_TYPES"));
    st.exec();
    ASSERT_TRUE(st.next());
    // Integer columns come back as a 64-bit QVariant on either kind.
    EXPECT_EQ(st.value("ID").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(st.toDate("D"), QDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(st.toDouble("N"), 12.34);
    EXPECT_EQ(st.toText("T"), QStringLiteral("Привет"));
    if (!server()) {
        EXPECT_EQ(Scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TB_TYPES WHERE D = '2024-02-29'")), 1)
            << "the desktop kind stores dates as yyyy-MM-dd text";
    }
}

TEST_P(Backend, ARefusedWriteNeverTouchesTheDatabase)
{
    // While the refusal text is set, writes and opening a Transaction throw, and reads still run;
    // an empty text lifts it.
    db().setWriteRefusal(QStringLiteral("read only"));
    EXPECT_THROW(insert(1), DbError);
    EXPECT_THROW(Transaction tr(db()), DbError);
    EXPECT_EQ(rows(), 0) << "reads go on";
    db().setWriteRefusal({});
    insert(1);
    EXPECT_EQ(rows(), 1);
}

TEST_P(Backend, ATextOfTwoStatementsIsRefusedAndNothingOfItRuns)
{
    insert(1);
    // Each text holds two statements; rows() staying 1 shows that not even the first part ran,
    // though the third text's first part alone would have deleted row 1.
    const QString texts[] = {
        QStringLiteral("INSERT INTO TB_ROWS (ID, A) VALUES (2, 2); INSERT INTO TB_ROWS (ID, A) VALUES (3, 3)"),
        QStringLiteral("SELECT COUNT(*) FROM TB_ROWS; DELETE FROM TB_ROWS"),
        QStringLiteral("DELETE FROM TB_ROWS WHERE ID = 1; /* the rest */ DELETE FROM TB_ROWS"),
    };
    for (const QString &sql : texts) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW(Statement(db(), sql).exec(), DbError);
        EXPECT_EQ(rows(), 1);
    }
}

TEST_P(Backend, AReadThatBeginsWithACommentReadsWhereWritesAreRefused)
{
    insert(1);
    db().setWriteRefusal(QStringLiteral("read only"));
    // Leading comments, line or block, and a WITH all come before the read's first keyword and
    // must not make it look like a write.
    const QString reads[] = {
        QStringLiteral("/* c */ SELECT COUNT(*) AS N FROM TB_ROWS"),
        QStringLiteral("-- how many\nSELECT COUNT(*) AS N FROM TB_ROWS"),
        QStringLiteral(" /* a */ -- b\n SELECT COUNT(*) AS N FROM TB_ROWS"),
        QStringLiteral("/* c */ WITH R AS (SELECT ID FROM TB_ROWS) SELECT COUNT(*) AS N FROM R"),
    };
    for (const QString &sql : reads) {
        SCOPED_TRACE(sql.toStdString());
        Statement st(db(), sql);
        EXPECT_NO_THROW(st.exec());
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toInt("N"), 1);
    }
    // A SELECT hidden in a comment does not count; the statement is judged by DELETE and refused.
    EXPECT_THROW(Statement(db(), QStringLiteral("/* SELECT */ DELETE FROM TB_ROWS")).exec(), DbError);
    db().setWriteRefusal({});
    EXPECT_EQ(rows(), 1);
}

// The read finds a row only when B IS NULL holds, so next() is true exactly for the null cases;
// each case inserts under its own ID, 1 to 5.
TEST_P(Backend, ANullTextIsStoredAsNullAnEmptyOneAsEmpty)
{
    const struct {
        const char *what;
        QVariant value;
        bool null;
    } cases[] = {
        {"null text", QVariant(QString()), true},
        {"empty text", QVariant(QStringLiteral("")), false},
        {"null bytes", QVariant(QByteArray()), true},
        {"no date", QVariant(QDate()), true},
        {"a text", QVariant(QStringLiteral("Ї")), false},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        Statement(db(), QStringLiteral("INSERT INTO TB_ROWS (ID, B) VALUES (:ID, :B)"))
            .bindInt("ID", id)
            .bind("B", c.value)
            .exec();
        Statement st(db(), QStringLiteral("SELECT B FROM TB_ROWS WHERE ID = :ID AND B IS NULL"));
        st.bindInt("ID", id).exec();
        EXPECT_EQ(st.next(), c.null);
    }
}

TEST_P(Backend, TextBytesOfARowStayValidWhileTheRowIsRead)
{
    Statement(db(), QStringLiteral("INSERT INTO TB_ROWS (ID, A, B) VALUES (1, 12345, 'b')")).exec();
    Statement st(db(), QStringLiteral("SELECT ID, A, B, CAST(A AS DOUBLE PRECISION) AS D FROM TB_ROWS"));
    st.exec();
    ASSERT_TRUE(st.next());
    const DbStatement &row = st.row();
    // All four views are taken before value() and toInt() run on the same row, so the checks below
    // show those calls did not invalidate earlier views.
    const std::string_view id = row.textBytes(0), a = row.textBytes(1);
    const std::string_view b = row.textBytes(2), d = row.textBytes(3);
    EXPECT_EQ(row.textBytes(1), a);
    (void)row.value(1);
    (void)row.toInt(0);
    EXPECT_EQ(std::string(id), "1");
    EXPECT_EQ(std::string(a), "12345");
    EXPECT_EQ(std::string(b), "b");
    // The double's text is parsed and compared as a number, so only its value is checked, not how
    // the engine writes it.
    EXPECT_EQ(QString::fromUtf8(d.data(), qsizetype(d.size())).toDouble(), 12345.0);
}

// A read cut to its first rows, by a number written or bound, gives those
// rows on either engine, in its order.
TEST_P(Backend, TheDialectsRowLimitsCutAReadOnItsEngine)
{
    for (int id = 1; id <= 5; ++id)
        insert(id);
    const Dialect &dialect = db().dialect();
    const QString read = QStringLiteral("SELECT ID FROM TB_ROWS ORDER BY ID DESC");
    const struct {
        int limit;
        qint64 rows, last;
    } cases[] = {{1, 1, 5}, {3, 3, 3}, {9, 5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        for (const bool bound : {false, true}) {
            // The written form puts the number into the text; the bound form leaves a :N name that
            // is filled before exec().
            Statement st(db(), read + (bound ? dialect.boundRowLimit(QStringLiteral("N")) : dialect.rowLimit(c.limit)));
            if (bound)
                st.bindInt("N", c.limit);
            st.exec();
            qint64 rows = 0, last = 0;
            while (st.next()) {
                ++rows;
                last = st.toInt("ID");
            }
            EXPECT_EQ(rows, c.rows) << (bound ? "bound" : "written");
            EXPECT_EQ(last, c.last) << (bound ? "bound" : "written");
        }
    }
}

// The pages the connection's cache holds, as the dialect reads them: the
// desktop engine's figure is pages, or kibibytes when it is negative.
TEST_P(Backend, TheDialectReadsTheCachesPages)
{
    const Dialect &dialect = db().dialect();
    // oneRowFrom() supplies whatever the kind needs after a SELECT with no table.
    const QString read = QStringLiteral("SELECT %1 AS C").arg(dialect.cachePagesExpression()) + dialect.oneRowFrom();
    if (dialect.isServer()) {
        // The server's figure is only checked to be positive.
        EXPECT_GT(Scalar(db(), read), 0);
        return;
    }
    const qint64 pageSize = Scalar(db(), QStringLiteral("PRAGMA page_size"));
    const struct {
        int setting;
        qint64 pages;
    } cases[] = {{300, 300}, {-4096, 4096 * 1024 / pageSize}, {-1, 1024 / pageSize}};
    for (const auto &c : cases) {
        Exec(db(), QStringLiteral("PRAGMA cache_size=%1").arg(c.setting));
        EXPECT_EQ(Scalar(db(), read), c.pages) << c.setting;
    }
}

TOBRIX_BOTH_KINDS(Backend);

// The same fixture and setup, for tests whose SQL or checks exist only on the server kind, as
// registered below.
class ServerBackend : public Backend {};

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
    // The loss must be reported at once, not after a long wait on a dead connection.
    EXPECT_LT(clock.elapsed(), 5000);
    // The first statement after the reported loss connects again by itself and finds the committed
    // row 1.
    EXPECT_EQ(rows(), 1) << "reconnected by itself";

    // During a booking: nothing of it stays, the next one is whole.
    try {
        Transaction tr(db());
        insert(2);
        EndAttachment(db());
        // This insert fails, so the commit is never reached and tr is destroyed while the
        // exception unwinds.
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
    // Only rows 1 and 4 remain, 1 + 4 = 5; rows 2 and 3 of the lost booking are gone.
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
    // dm's attachment id is read before the second connection opens, so the MON$ query below looks
    // at dm only.
    const qint64 id = Scalar(db(), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    auto other = SecondConnection();
    Statement st(*other, QStringLiteral("SELECT MON$READ_ONLY AS RO FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = :ID"));
    st.bindInt("ID", id).exec();
    int n = 0;
    while (st.next()) {
        ++n;
        EXPECT_EQ(st.toInt("RO"), 1);
    }
    // With no booking open, dm may hold no transaction or one read-only one, never a read-write
    // one left over from the commit or reads.
    EXPECT_LE(n, 1);
}

TEST_P(ServerBackend, AColumnOfATypeTheReaderDoesNotKnowIsRefusedNotReadAsNull)
{
    Exec(db(), QStringLiteral("CREATE TABLE TB_ARRAY (ID INTEGER, V INTEGER[3])"));
    // Only ID is inserted, so V is NULL; a reader that skipped the unknown type would get NULL
    // silently, and the test requires an error naming "V" instead.
    Exec(db(), QStringLiteral("INSERT INTO TB_ARRAY (ID) VALUES (1)"));
    try {
        Statement st(db(), QStringLiteral("SELECT ID, V FROM TB_ARRAY"));
        st.exec();
        ADD_FAILURE() << "read";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("\"V\""))) << e.text().toStdString();
    }
    // The refusal leaves the connection usable for columns it can read.
    EXPECT_EQ(Scalar(db(), QStringLiteral("SELECT ID FROM TB_ARRAY")), 1);
}

TOBRIX_ONE_KIND(ServerBackend, Server);

// ---- The text of a statement: named values, reads, schema -----------------------

TEST(StatementText, NamedValuesBecomePlaceholdersOutsideLiteralsCommentsAndCasts)
{
    // Each case gives the text, the text after names become ? placeholders, and the names in order
    // of appearance, space-joined; :b is reported as B, and a repeated name such as A appears once
    // per use.
    const struct {
        const char *sql, *positional, *names;
    } cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b", "SELECT * FROM T WHERE A = ? AND B = ?", "A B"},
        {"SELECT ':X', 'it''s :Y' FROM T WHERE A=:A", "SELECT ':X', 'it''s :Y' FROM T WHERE A=?", "A"},
        {"SELECT \"C:X\", `D:Y`, [E:Z] FROM T WHERE A=:A", "SELECT \"C:X\", `D:Y`, [E:Z] FROM T WHERE A=?", "A"},
        {"SELECT X'3A41' FROM T WHERE A=:A", "SELECT X'3A41' FROM T WHERE A=?", "A"},
        {"SELECT q'{it's :X}', Q'<a:Y>', q'!b:Z!' FROM T WHERE A=:A",
         "SELECT q'{it's :X}', Q'<a:Y>', q'!b:Z!' FROM T WHERE A=?", "A"},
        {"SELECT q'(x)' FROM T WHERE A=:A AND B=:B", "SELECT q'(x)' FROM T WHERE A=? AND B=?", "A B"},
        {"SELECT X::INTEGER, :A::TEXT FROM T", "SELECT X::INTEGER, ?::TEXT FROM T", "A"},
        {"-- :X\nSELECT 1 FROM T /* :Y */ WHERE A=:A -- :Z", "-- :X\nSELECT 1 FROM T /* :Y */ WHERE A=? -- :Z", "A"},
        {"SELECT 1 FROM T WHERE A=:A_1$ AND B=:A", "SELECT 1 FROM T WHERE A=? AND B=?", "A_1$ A"},
        {"SELECT 1 FROM T WHERE A = : A OR B = :1", "SELECT 1 FROM T WHERE A = : A OR B = :1", ""},
        {"/* lead */ EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = :X; END",
         "/* lead */ EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = :X; END", ""},
        {"-- lead\nCREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN SELECT 1 FROM T INTO :X; END",
         "-- lead\nCREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN SELECT 1 FROM T INTO :X; END", ""},
        {"SELECT 'open :A", "SELECT 'open :A", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        // Names inside literals, quoted identifiers, hex and q-quoted strings, comments and the
        // second colon of :: are left alone; ": A" and ":1" are not names; EXECUTE BLOCK and
        // CREATE PROCEDURE bodies and an unclosed literal pass through unchanged.
        const PositionalSql p = ToPositional(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.sql.toStdString(), c.positional);
        QStringList names;
        for (const QString &n : p.names)
            names << n;
        EXPECT_EQ(names.join(u' ').toStdString(), c.names);
    }
}

// The first keyword after any whitespace, comments or opening parenthesis decides; "SELECTED" is a
// different word and counts as neither.
TEST(StatementText, ReadsAndSchemaChangesAreKnownByTheirFirstKeyword)
{
    const struct {
        const char *sql;
        bool reads, schema;
    } cases[] = {
        {"SELECT 1", true, false},
        {"  (SELECT 1) UNION (SELECT 2)", true, false},
        {"/* c */ SELECT 1", true, false},
        {"-- c\n/* d */\nWITH R AS (SELECT 1) SELECT * FROM R", true, false},
        {"/* SELECT */ DELETE FROM T", false, false},
        {"-- SELECT\nUPDATE T SET A = 1", false, false},
        {"INSERT INTO T VALUES (1)", false, false},
        {"/* new */ CREATE TABLE T (A INTEGER)", false, true},
        {"-- x\nALTER TABLE T ADD B INTEGER", false, true},
        {"SELECTED", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(IsReadingSql(QString::fromUtf8(c.sql)), c.reads);
        EXPECT_EQ(IsSchemaSql(QString::fromUtf8(c.sql)), c.schema);
    }
}

// ---- A process ending in any state of its connection --------------------------------

class ProcessExit : public ::testing::TestWithParam<TestKind> {};

TEST_P(ProcessExit, AProcessEndsWithStatusZeroWhateverItsConnectionIsIn)
{
    const bool server = GetParam() == TestKind::Server;
    const char *modes[] = {"open", "booking", "lost", "refused"};
    for (const char *mode : modes) {
        SCOPED_TRACE(mode);
        // The desktop kind has no server to end an attachment and no commit trigger, so only
        // "open" and "booking" run on it.
        if (!server && (QByteArray(mode) == "lost" || QByteArray(mode) == "refused"))
            continue;
        QString path, why;
        if (server) {
            // An empty path means no server database could be made, with the reason in why.
            path = FreshServerDatabase(&why);
            if (path.isEmpty()) {
                // Without a server the test fails only when one is required; GTEST_SKIP then
                // returns, so no further modes run.
                if (ServerRequired()) {
                    ADD_FAILURE() << why.toStdString();
                }
                GTEST_SKIP() << "no server";
            }
        } else {
            path = FreshDesktopCopy();
        }
        // A program of its own (tests/db/exitchild) works on the database and
        // ends through exit() with its connection as the mode leaves it.
        QProcess p;
        // The child's error output joins its normal output, so both appear in a failure message.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromUtf8(TOBRIX_EXIT_CHILD),
                {QString::fromLatin1(mode), server ? QStringLiteral("server") : QStringLiteral("desktop"), path});
        // A child that hangs while exiting fails here after 60 seconds rather than blocking the
        // run.
        ASSERT_TRUE(p.waitForFinished(60000));
        // NormalExit rules out a crash during exit; the exit code must then be the 0 the child
        // passes to exit().
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAll().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
}

// Both kinds run as separate instances, each named by KindName.
INSTANTIATE_TEST_SUITE_P(Kinds, ProcessExit, ::testing::Values(TestKind::Desktop, TestKind::Server), KindName);

} // namespace
