/*
 * Tests the data layer on both database kinds. A Transaction guard must undo everything when a
 * write inside it fails or an inner guard is left uncommitted. The script runner must split
 * scripts correctly and apply them all or nothing. Dates, doubles and raw bytes must come back
 * exactly as bound. Keys from execInsert must belong to the inserting connection and never be
 * given out again after a delete.
 */
#include "common.h"
#include "tablekeys.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "programsettings.h"
#include "programstate.h"
#include "scriptrunner.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <gtest/gtest.h>

class DataLayer : public BothKinds {
protected:
    // Runs sql and returns column CNT of its first row, or -1 when no row comes back; every query
    // passed in must alias its count as CNT.
    int count(const QString &sql)
    {
        Statement st(conn(), sql);
        st.exec();
        return st.next() ? int(st.toInt("CNT")) : -1;
    }
};

TEST_P(DataLayer, TransactionGuardLeavesNothingWhenASecondWriteFails)
{
    const int before = count("SELECT COUNT(*) AS CNT FROM ARTICLE");
    // The first insert succeeds and the second statement fails on a missing table, so commit is
    // never reached and the guard must undo the first insert as the exception leaves the block.
    EXPECT_THROW(
        {
            Transaction tr(conn());
            Statement a(conn(), "INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('x', 1, 1)");
            a.execInsert("ARTICLE");
            Statement b(conn(), "INSERT INTO NO_SUCH_TABLE (X) VALUES (1)");
            b.exec();
            tr.commit();
        },
        DbError);
    EXPECT_EQ(count("SELECT COUNT(*) AS CNT FROM ARTICLE"), before);
    // No guard may be left open once the exception has unwound.
    EXPECT_EQ(conn().transactionDepth(), 0);

    // An inner guard that fails dooms the outer one too.
    EXPECT_THROW(
        {
            Transaction outer(conn());
            Statement a(conn(), "INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('y', 1, 1)");
            a.exec();
            { Transaction inner(conn()); } // left without commit
            outer.commit();
        },
        DbError);
    // Neither failed block left a row, so the count is still the starting one.
    EXPECT_EQ(count("SELECT COUNT(*) AS CNT FROM ARTICLE"), before);
}

TEST_P(DataLayer, ScriptRunnerIsAllOrNothing)
{
    const int before = count("SELECT COUNT(*) AS CNT FROM PROJECT");
    const QString script = QStringLiteral(
        "INSERT INTO PROJECT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('a;b', 1, 1);\n"
        "-- a comment; with a separator\n"
        "INSERT INTO PROJECT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:NAME, 1, 1);\n"
        "INSERT INTO PROJECT (NO_SUCH_COLUMN) VALUES (1);");
    // Three statements: the ';' inside the quoted literal and the one in the comment line do not
    // start new statements.
    EXPECT_EQ(SplitSqlScript(script).size(), 3);
    // :NAME is bound from the map. The third statement names a missing column, so the whole run
    // throws and the count below shows the first two inserts were undone with it.
    EXPECT_THROW(RunSqlScript(conn(), script, {{"NAME", "n"}}), DbError);
    EXPECT_EQ(count("SELECT COUNT(*) AS CNT FROM PROJECT"), before);
    // Only the first two pieces, joined back with ';', run cleanly and add exactly two rows.
    RunSqlScript(conn(), SplitSqlScript(script).mid(0, 2).join(";"), {{"NAME", "n"}});
    EXPECT_EQ(count("SELECT COUNT(*) AS CNT FROM PROJECT"), before + 2);
}

TEST_P(DataLayer, DatesAndAmountsComeBackAsWritten)
{
    Statement ins(conn(),
                  "INSERT INTO OPERATION (OPERTYPE, OPERDATE, ACCOUNTID, SUMTO, RATETO, OUSERID, EDITOUSERID) "
                  "VALUES (1, :D, 1, :S, :R, 1, 1)");
    // Binds a date and two doubles with fractional digits; DATETO is left unset on purpose.
    ins.bindDate("D", QDate(2026, 12, 31)).bindDouble("S", 1234567.89).bindDouble("R", 0.1234);
    const qint64 id = ins.execInsert("OPERATION");
    Statement sel(conn(), "SELECT OPERDATE, SUMTO, RATETO, DATETO FROM OPERATION WHERE ID = :ID "
                                   "AND OPERDATE <= :UPTO");
    // The date is also bound as a filter, so comparing against a bound date is exercised too.
    sel.bindInt("ID", id).bindDate("UPTO", QDate(2027, 1, 1));
    sel.exec();
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.toDate("OPERDATE"), QDate(2026, 12, 31));
    EXPECT_DOUBLE_EQ(sel.toDouble("SUMTO"), 1234567.89);
    EXPECT_DOUBLE_EQ(sel.toDouble("RATETO"), 0.1234);
    // An unset DATE column reads back as an invalid QDate rather than some default date.
    EXPECT_FALSE(sel.toDate("DATETO").isValid());
}

TEST_P(DataLayer, ScrambledLoginBytesAreStoredAndFoundExactly)
{
    // A login whose scramble holds 0x00 and bytes above 0x7F.
    programSettings().credentialKey = "ABCD";
    QByteArray login = QByteArray("Bdmин");
    ShiftScramble(login, programSettings().credentialKey, true);
    // These checks make sure the scrambled value really holds a zero byte and a byte of 0x80 or
    // above; otherwise the exact-match test below would prove nothing.
    ASSERT_TRUE(login.contains('\0'));
    ASSERT_TRUE(std::any_of(login.begin(), login.end(), [](char c) { return (unsigned char)c >= 0x80; }));

    Statement ins(conn(),
                  "INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID) VALUES ('u', :LOGIN, :PWD, 1, 1)");
    // Stored through bindBytes so the value is not treated as text; the password is a two-byte
    // value that also holds a high byte.
    ins.bindBytes("LOGIN", login).bindBytes("PWD", QByteArray("\xff\x01", 2));
    const qint64 id = ins.execInsert("OUSER");

    // A login differing in one high byte must not match.
    QByteArray other = login;
    // Flips the lowest bit of the last byte, giving a login that differs in that one byte.
    other[other.size() - 1] = char(other.at(other.size() - 1) ^ 0x01);
    // The exact login must find the new row with identical bytes; the altered one, expected key 0,
    // must find no row.
    for (const auto &[probe, expected] : {std::pair{login, id}, std::pair{other, qint64(0)}}) {
        Statement find(conn(), "SELECT ID, LOGIN FROM OUSER WHERE LOGIN = :LOGIN ORDER BY ID");
        find.bindBytes("LOGIN", probe);
        find.exec();
        if (expected == 0) {
            EXPECT_FALSE(find.next());
        } else {
            ASSERT_TRUE(find.next());
            EXPECT_EQ(find.toInt("ID"), expected);
            EXPECT_EQ(find.toBytes("LOGIN").toHex(), login.toHex());
        }
    }
}

TEST_P(DataLayer, InsertKeyIsThisConnectionsOwn)
{
    Statement a(conn(), "INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('mine', 1, 1)");
    const qint64 mine = a.execInsert("ACCOUNT");
    if (server()) {
        // Another client inserts after us; our key stays ours.
        Connection other(QStringLiteral("other"));
        UseTestAdministrator(other, conn().database());
        Statement b(other, "INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('theirs', 1, 1)");
        const qint64 theirs = b.execInsert("ACCOUNT");
        // The other client inserts later and gets a higher key, while the key returned to this
        // connection still names the row described 'mine'.
        EXPECT_GT(theirs, mine);
    }
    EXPECT_EQ(GetDescriptionByID("ACCOUNT", mine), "mine");
}

TEST_P(DataLayer, DeletedHighestKeyIsNotGivenAgain)
{
    Statement a(conn(), "INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('z', 1, 1)");
    const qint64 first = a.execInsert("ARTICLE");
    Statement del(conn(), "DELETE FROM ARTICLE WHERE ID = :ID");
    del.bindInt("ID", first).exec();
    // Reruns the same insert after its row was deleted. The new key must be above the deleted one,
    // so keys are not taken from the current highest row.
    const qint64 second = a.execInsert("ARTICLE");
    EXPECT_GT(second, first);
}

TOBRIX_BOTH_KINDS(DataLayer);
