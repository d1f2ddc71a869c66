// The server itself refuses what a user's rights refuse. Every statement
// here goes through the engine's own client with an account's own
// credentials, as anyone holding them could send it: the program is not in
// between, so only the server's grants and triggers stand in the way.
#include "dberror.h"
#include "dmunit.h"
#include "programstate.h"
#include "rawfirebird.h"
#include "serveraccounts.h"
#include "statement.h"
#include "transaction.h"
#include "testdb.h"

#include <QDate>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Every account these tests create shares this password; names come from UniqueAccountName, so
// only the name tells the accounts apart.
const QString kPassword = QStringLiteral("pw-51");

// Each test gets a fresh server database with the rights script run on it, and a SYSDBA connection
// that writes seed rows and reads results around the rights. The user connection, when a test
// makes one, is the only side whose statements are judged.
class ServerRights : public ::testing::Test {
public: // the cases of a table prepare their rows through the fixture
    void SetUp() override
    {
        QString why;
        // An empty path means no server database could be made. The reason then fails the test
        // when a server is required, and skips it otherwise.
        path = FreshServerDatabase(&why);
        if (path.isEmpty()) {
            if (ServerRequired())
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        // All setup and all checks go through this administrator connection, so a count read here
        // sees the rows whatever the user may read.
        sysdba = std::make_unique<RawFirebird>(path, QStringLiteral("SYSDBA"), TestServerPassword());
        RunServerRightsScript(*sysdba);
    }

    // The order matters: the program's and the user's connections close first, then the accounts
    // are dropped through the still-open SYSDBA connection, and only then does that connection go.
    void TearDown() override
    {
        // The program's connection, when a test opened one, before the
        // accounts go.
        if (dm)
            FreeDataModule();
        user.reset();
        // An account a test dropped itself is gone already; only a conflict
        // with another test program is worth a second try.
        if (sysdba)
            for (const QString &name : accounts)
                try {
                    // Dropping is tolerant, so an account that is already gone raises nothing. A
                    // conflict still throws out of the lambda, and whatever escapes
                    // ChangeServerAccounts is caught and ignored here, so teardown never fails a
                    // test.
                    ChangeServerAccounts([&] { changeAccounts(QStringLiteral("DROP USER %1").arg(name), true); });
                } catch (const std::exception &) {
                }
        sysdba.reset();
    }

    // A change of the security database as the server's administrator;
    // throws what the server said, a conflict only when tolerant.
    void changeAccounts(const QString &sql, bool tolerant = false)
    {
        // tryExec gives nullopt on success and the server's message otherwise.
        const std::optional<QString> why = sysdba->tryExec(sql);
        // The call throws when there is an error and the call is strict, or when there is an error
        // that is a conflict; a tolerant call lets every other error pass silently.
        if (why && (!tolerant || why->contains(QStringLiteral("update conflicts"))))
            throw std::runtime_error(why->toStdString());
    }

    // A program user with an account of their own and the users' role, no
    // rights; returns the OUSER key.
    qint64 addUser(QString *account)
    {
        // The name is recorded before the account is created, so TearDown drops it even when a
        // later step of this method fails.
        const QString name = UniqueAccountName(QStringLiteral("T51"));
        accounts << name;
        sysdba->exec(QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(name, kPassword));
        sysdba->exec(QStringLiteral("GRANT TOBRIX_USER TO %1").arg(name));
        *account = name;
        // SRVUSER ties the program user to the server account of the same name. The row is written
        // by SYSDBA with author and editor 1, and the result is 0 when RETURNING gives no key,
        // which connectClerk's assertion catches.
        return sysdba
            ->value(QStringLiteral("INSERT INTO OUSER (DESCRIPTION, SRVUSER, OUSERID, EDITOUSERID) "
                                   "VALUES ('%1', '%1', 1, 1) RETURNING ID")
                        .arg(name))
            .value_or(0);
    }

    // The clerk of most tests, connected as themselves with the role.
    void connectClerk()
    {
        QString name;
        clerk = addUser(&name);
        ASSERT_GT(clerk, 0);
        // The user connection names the role explicitly; AnAccountWithoutTheRoleReadsNothing shows
        // that the same account without it can do nothing.
        user = std::make_unique<RawFirebird>(path, name, kPassword, QStringLiteral("TOBRIX_USER"));
    }

    void grant(qint64 userId, const char *form, const char *action, int right = 1)
    {
        // The action's key is looked up by form and action name, so a pair missing from the
        // registry inserts no row and raises no error. A right other than 1 gives a row that
        // exists but must not count as the right.
        sysdba->exec(QStringLiteral("INSERT INTO ACTIONRIGHT (OUSERID, ACTIONID, ARIGHT) SELECT %1, A.ID, %4 "
                                    "FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                    "WHERE F.FORMNAME = '%2' AND A.ACTIONNAME = '%3'")
                         .arg(userId)
                         .arg(QLatin1String(form), QLatin1String(action))
                         .arg(right));
    }

    // -1 when the query gives no value. Several tests also use it to read a single key or value,
    // not only a count.
    qint64 count(const QString &sql) { return sysdba->value(sql).value_or(-1); }

    // An operation row written by the administrator's side.
    qint64 addRow(const QString &columns, const QString &values)
    {
        // The row is written on the administrator's side, so no rights apply to it; 0 when no key
        // comes back.
        return sysdba->value(QStringLiteral("INSERT INTO OPERATION (%1) VALUES (%2) RETURNING ID").arg(columns, values))
            .value_or(0);
    }

    // path is the database every connection in the test opens; sysdba and user are its two raw
    // connections; accounts lists every server account to drop; clerk is the OUSER key set by
    // connectClerk.
    QString path;
    std::unique_ptr<RawFirebird> sysdba, user;
    QStringList accounts;
    qint64 clerk = 0;
};

// The refusal of a right names it for the program: "TBXRIGHT form action".
bool RefusedNaming(const std::optional<QString> &why, const char *form, const char *action)
{
    // Matches by substring, so form and action must appear exactly as the server writes them.
    // Tests pass "-" for both when a refusal is tied to no right, which matches "TBXRIGHT - -".
    return why && why->contains(QStringLiteral("TBXRIGHT %1 %2").arg(QLatin1String(form), QLatin1String(action)));
}

// A privilege the role does not hold (SQLSTATE 28000 in the text is not
// given by formatStatus, so the server's own words).
bool NoPermission(const std::optional<QString> &why)
{
    // Recognised by any of three phrases of the server's message text, since no status code is
    // available to test.
    return why && (why->contains(QStringLiteral("no permission")) || why->contains(QStringLiteral("privilege")) ||
                   why->contains(QStringLiteral("not a member")));
}

// One write checked by EachWriteNeedsItsOwnRight: it is refused with every other right held, then
// allowed once its own right row reads 1.
struct WriteCase {
    const char *name;
    // The row the statement works on, written beforehand by SYSDBA;
    // returns its key (0: none needed).
    std::function<qint64(ServerRights &)> prepare;
    // The user's statement for that key.
    std::function<QString(qint64 key, qint64 userId)> statement;
    // What it changes, as a count that must move from `before` once allowed.
    std::function<QString(qint64 key)> effect;
    // The right that must allow this write, looked up by these two names as grant() does and
    // matched in the refusal text.
    const char *form, *action;
    // Another right that allows the same write (an edit rewrites a
    // booking's commission rows): left out of the rights the case grants.
    const char *standIn = nullptr;
};

// The column order of a plain booking. Value lists built on it read type, commission flag,
// account, date, arriving sum, arriving currency, author, description; type 1 is the income used
// throughout.
const QString kIncomeColumns = QStringLiteral("OPERTYPE, ISCOMMISSION, ACCOUNTID, OPERDATE, SUMTO, CURRTOID, "
                                              "OUSERID, DESCRIPTION");

} // namespace

// Insert, update and delete of bookings, debts, reports and a reference
// book: refused without the matching right (nothing changes), allowed with
// it, and no other right stands in for it.
TEST_F(ServerRights, EachWriteNeedsItsOwnRight)
{
    const auto income = [](ServerRights &t) {
        return t.addRow(kIncomeColumns, QStringLiteral("1, 0, 1, '2025-03-01', 10, 1, 1, 'seed'"));
    };
    // Builds a preparer for a debt of the given type (6 or 7, as the cases use them) with state 1,
    // 100 on both sides in currency 1, written by user 1.
    const auto debt = [](int type) {
        return [type](ServerRights &t) {
            return t.addRow(QStringLiteral("OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, ACCOUNTID, OPERDATE, SUMFROM, "
                                           "SUMTO, CURRFROMID, CURRTOID, OUSERID, DESCRIPTION"),
                            QStringLiteral("%1, 0, 1, 1, 1, '2025-03-01', 100, 100, 1, 1, 1, 'seed'").arg(type));
        };
    };
    const auto report = [](ServerRights &t) {
        return t.sysdba->value(QStringLiteral("INSERT INTO REPORT (DESCRIPTION, OUSERID, EDITOUSERID) "
                                              "VALUES ('seed', 1, 1) RETURNING ID"))
            .value_or(0);
    };
    const auto article = [](ServerRights &t) {
        return t.sysdba->value(QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) "
                                              "VALUES ('seed', 1, 1) RETURNING ID"))
            .value_or(0);
    };
    // A conversion (type 3) with a commission sum on its arriving side, so a commission row under
    // it fits the parent and only the right is in question.
    const auto conversion = [](ServerRights &t) {
        return t.addRow(kIncomeColumns + QStringLiteral(", COMMISSIONSUMTO"),
                        QStringLiteral("3, 0, 1, '2025-03-01', 10, 1, 1, 'seed', 1"));
    };
    const auto none = [](ServerRights &) { return qint64(0); };
    // The key replaces %1 in the condition. Cases with no prepared row use "%1 = %1", which
    // becomes "0 = 0" and always holds, so they count every row with that description;
    // rowsWith("OPERATION", "ID = %1") for key 42 gives "SELECT COUNT(*) FROM OPERATION WHERE ID =
    // 42".
    const auto rowsWith = [](const char *table, const char *where) {
        return [table, where](qint64 key) {
            return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                .arg(QLatin1String(table), QString::fromLatin1(where).arg(key));
        };
    };

    const std::vector<WriteCase> cases = {
        {"income booked", none,
         [](qint64, qint64 u) {
             return QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, %2, 'new')")
                 .arg(kIncomeColumns)
                 .arg(u);
         },
         rowsWith("OPERATION", "DESCRIPTION = 'new' AND %1 = %1"), "MainForm", "Income"},
        {"outcome booked", none,
         [](qint64, qint64 u) {
             return QStringLiteral("INSERT INTO OPERATION (%1) VALUES (2, 0, 1, '2025-03-02', 5, 1, %2, 'new')")
                 .arg(kIncomeColumns)
                 .arg(u);
         },
         rowsWith("OPERATION", "DESCRIPTION = 'new' AND %1 = %1"), "MainForm", "Outcome"},
        {"booking changed", income,
         [](qint64 k, qint64) { return QStringLiteral("UPDATE OPERATION SET SUMTO = 999999 WHERE ID = %1").arg(k); },
         rowsWith("OPERATION", "ID = %1 AND SUMTO = 999999"), "MainForm", "Edit"},
        {"booking deleted", income,
         [](qint64 k, qint64) { return QStringLiteral("DELETE FROM OPERATION WHERE ID = %1").arg(k); },
         rowsWith("OPERATION", "ID = %1"), "MainForm", "Delete"},
        // A stored booking gets commission rows anew only by an edit.
        {"commission row of a stored conversion", conversion,
         [](qint64 k, qint64 u) {
             return QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, OPERID, ACCOUNTID, OPERDATE, "
                                   "SUMTO, CURRTOID, SUMFROM, OUSERID, DESCRIPTION) "
                                   "VALUES (1, 1, %1, 1, '2025-03-01', 1, 1, 0, %2, 'fee')")
                 .arg(k)
                 .arg(u);
         },
         rowsWith("OPERATION", "OPERID = %1 AND ISCOMMISSION = 1"), "MainForm", "Edit"},
        {"debt owed to us given", none,
         [](qint64, qint64 u) {
             return QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, ACCOUNTID, "
                                   "OPERDATE, SUMFROM, CURRFROMID, OUSERID, DESCRIPTION) "
                                   "VALUES (6, 0, 1, 1, 1, '2025-03-02', 50, 1, %1, 'new')")
                 .arg(u);
         },
         rowsWith("OPERATION", "DESCRIPTION = 'new' AND %1 = %1"), "MainForm2", "Add"},
        {"our debt taken", none,
         [](qint64, qint64 u) {
             return QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, ACCOUNTID, "
                                   "OPERDATE, SUMTO, CURRTOID, OUSERID, DESCRIPTION) "
                                   "VALUES (7, 0, 1, 1, 1, '2025-03-02', 50, 1, %1, 'new')")
                 .arg(u);
         },
         rowsWith("OPERATION", "DESCRIPTION = 'new' AND %1 = %1"), "MainForm3", "Add"},
        {"debt changed", debt(6),
         [](qint64 k, qint64) { return QStringLiteral("UPDATE OPERATION SET SUMFROM = 1 WHERE ID = %1").arg(k); },
         rowsWith("OPERATION", "ID = %1 AND SUMFROM = 1"), "MainForm2", "Edit"},
        {"debt repaid in full", debt(6),
         [](qint64 k, qint64) {
             return QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 2, RETURNDATE = '2025-04-01', PAYSUM = 100, "
                                   "SUMTO = 100, CURRTOID = 1 WHERE ID = %1")
                 .arg(k);
         },
         rowsWith("OPERATION", "ID = %1 AND DEBTSTATE = 2"), "MainForm2", "Liquidate", "Edit"},
        {"our debt deleted", debt(7),
         [](qint64 k, qint64) { return QStringLiteral("DELETE FROM OPERATION WHERE ID = %1").arg(k); },
         rowsWith("OPERATION", "ID = %1"), "MainForm3", "Delete"},
        {"report added", none,
         [](qint64, qint64 u) {
             return QStringLiteral("INSERT INTO REPORT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('new', %1, %1)")
                 .arg(u);
         },
         rowsWith("REPORT", "DESCRIPTION = 'new' AND %1 = %1"), "MainForm1", "Add"},
        {"report changed", report,
         [](qint64 k, qint64) { return QStringLiteral("UPDATE REPORT SET DESCRIPTION = 'x' WHERE ID = %1").arg(k); },
         rowsWith("REPORT", "ID = %1 AND DESCRIPTION = 'x'"), "MainForm1", "Edit"},
        {"report item left out", report,
         [](qint64 k, qint64) {
             return QStringLiteral("INSERT INTO ARTICLEPARAM (REPORTID, ARTICLEID, ARTICLEFLAG) VALUES (%1, 1, 1)")
                 .arg(k);
         },
         rowsWith("ARTICLEPARAM", "REPORTID = %1"), "MainForm1", "Edit", "Add"},
        {"report deleted", report,
         [](qint64 k, qint64) { return QStringLiteral("DELETE FROM REPORT WHERE ID = %1").arg(k); },
         rowsWith("REPORT", "ID = %1"), "MainForm1", "Delete"},
        {"article added", none,
         [](qint64, qint64 u) {
             return QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('new', %1, %1)")
                 .arg(u);
         },
         rowsWith("ARTICLE", "DESCRIPTION = 'new' AND %1 = %1"), "ArticleListForm", "Add"},
        {"article renamed", article,
         [](qint64 k, qint64) { return QStringLiteral("UPDATE ARTICLE SET DESCRIPTION = 'x' WHERE ID = %1").arg(k); },
         rowsWith("ARTICLE", "ID = %1 AND DESCRIPTION = 'x'"), "ArticleListForm", "Edit"},
        {"article deleted", article,
         [](qint64 k, qint64) { return QStringLiteral("DELETE FROM ARTICLE WHERE ID = %1").arg(k); },
         rowsWith("ARTICLE", "ID = %1"), "ArticleListForm", "Delete"},
        {"contragent group added", none,
         [](qint64, qint64 u) {
             return QStringLiteral("INSERT INTO CONTRAGENT (DESCRIPTION, ISGROUP, PARENTID, OUSERID, EDITOUSERID) "
                                   "VALUES ('new', 1, 0, %1, %1)")
                 .arg(u);
         },
         rowsWith("CONTRAGENT", "DESCRIPTION = 'new' AND %1 = %1"), "ContragentListForm", "Add"},
    };

    connectClerk();
    // Every right of every page but the one each case needs: none of them
    // stands in for it.
    const char *all[][2] = {{"MainForm", "Income"},    {"MainForm", "Outcome"},         {"MainForm", "Convert"},
                            {"MainForm", "Transfer"},  {"MainForm", "Edit"},            {"MainForm", "Delete"},
                            {"MainForm2", "Add"},      {"MainForm2", "Edit"},           {"MainForm2", "Delete"},
                            {"MainForm2", "Liquidate"}, {"MainForm3", "Add"},           {"MainForm3", "Delete"},
                            {"MainForm1", "Add"},      {"MainForm1", "Edit"},           {"MainForm1", "Delete"},
                            {"ArticleListForm", "Add"}, {"ArticleListForm", "Edit"},    {"ArticleListForm", "Delete"},
                            {"ContragentListForm", "Add"}};
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The clerk's rights are cleared for each case, so no grant from an earlier case is left
        // standing.
        sysdba->exec(QStringLiteral("DELETE FROM ACTIONRIGHT WHERE OUSERID = %1").arg(clerk));
        for (const auto &r : all)
            if (qstrcmp(r[0], c.form) != 0 ||
                (qstrcmp(r[1], c.action) != 0 && (!c.standIn || qstrcmp(r[1], c.standIn) != 0)))
                grant(clerk, r[0], r[1]);
        // The right row may say anything but 1.
        grant(clerk, c.form, c.action, 2);
        // The row is prepared after the rights are set but written by SYSDBA, so the rights do not
        // affect it, and it belongs to user 1, not to the clerk.
        const qint64 key = c.prepare(*this);
        const QString sql = c.statement(key, clerk);
        // Measured anew for each case, so rows left by earlier cases (reports or articles named
        // 'new') do not affect the comparison.
        const qint64 before = count(c.effect(key));

        EXPECT_TRUE(RefusedNaming(user->tryExec(sql), c.form, c.action));
        EXPECT_EQ(count(c.effect(key)), before) << "nothing changed";

        // Only the case's own row was written with 2, so this turns on exactly that right, and the
        // same statement must now pass.
        sysdba->exec(QStringLiteral("UPDATE ACTIONRIGHT SET ARIGHT = 1 WHERE OUSERID = %1 AND ARIGHT = 2").arg(clerk));
        EXPECT_EQ(user->tryExec(sql), std::nullopt);
        // Not equal rather than one value: an insert or an update that makes the condition true
        // raises the count, a delete lowers it.
        EXPECT_NE(count(c.effect(key)), before);
        // Only booking rows are cleared between cases; rows left in other tables are harmless
        // because each case counts its effect relative to its own before.
        sysdba->exec(QStringLiteral("DELETE FROM OPERATION WHERE DESCRIPTION IN ('new', 'fee')"));
    }
}

// A repayment right lets the repayment through, not a change of the debt
// made in the same statement.
TEST_F(ServerRights, RepaymentRightsChangeOnlyTheRepayment)
{
    connectClerk();
    grant(clerk, "MainForm2", "Liquidate");
    grant(clerk, "MainForm2", "PartialLiquidate");
    // A debt of type 6 with SUMTO 0 and no payment yet, written by user 1; the clerk holds both
    // repayment rights and nothing else.
    const qint64 debt = addRow(QStringLiteral("OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, ACCOUNTID, OPERDATE, "
                                              "SUMFROM, SUMTO, CURRFROMID, OUSERID"),
                               QStringLiteral("6, 0, 1, 1, 1, '2025-03-01', 100, 0, 1, 1"));
    // A valid full repayment that also changes SUMFROM is refused as an edit, so the repayment
    // rights do not let the debt's own amount through.
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 2, PAYSUM = 100, "
                                                           "SUMTO = 100, SUMFROM = 1 WHERE ID = %1")
                                                .arg(debt)),
                              "MainForm2", "Edit"));
    // State 1 is no repayment state, so writing a payment under it counts as an edit.
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 1, PAYSUM = 5 "
                                                           "WHERE ID = %1")
                                                .arg(debt)),
                              "MainForm2", "Edit"));
    // A partial repayment: the row's state and its remainder, a new row of
    // the chain, in one transaction.
    user->begin();
    // A partial repayment of 40 out of 100 (state 3, as the comment above calls it); the remainder
    // row below carries the 60 left, 100 - 40, and names the debt in OPERID.
    EXPECT_EQ(user->tryExec(QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 3, PAYSUM = 40, SUMTO = 100, "
                                           "CURRTOID = 1, RETURNDATE = '2025-04-01' WHERE ID = %1")
                                .arg(debt)),
              std::nullopt);
    EXPECT_EQ(user->tryExec(QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, "
                                           "ACCOUNTID, OPERDATE, SUMFROM, CURRFROMID, OPERID, OUSERID) "
                                           "VALUES (6, 0, 1, 1, 1, '2025-04-01', 60, 1, %1, %2)")
                                .arg(debt)
                                .arg(clerk)),
              std::nullopt);
    // The transaction's two statements are committed together, so the remainder is judged
    // alongside the update that made it due.
    EXPECT_EQ(user->commit(), std::nullopt);
    // A debt of its own is no remainder: that needs the page's Add.
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ISDEBT, "
                                                           "DEBTSTATE, ACCOUNTID, OPERDATE, SUMFROM, CURRFROMID, "
                                                           "OUSERID) VALUES (6, 0, 1, 1, 1, '2025-04-01', 60, 1, %1)")
                                                .arg(clerk)),
                              "MainForm2", "Add"));
}

// A transfer links its legs after both exist; the link alone needs no edit
// right, but the link cannot carry a change along.
TEST_F(ServerRights, ANewTransferLinksItsLegsWithoutTheEditRight)
{
    connectClerk();
    grant(clerk, "MainForm", "Transfer");
    // %1 takes an extra column, %2 the type, %3 the author and %4 the extra value; each arg()
    // fills the lowest placeholder still left, so arg(QString()) blanks %1 for the first leg.
    const QString leg = QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ACCOUNTID, TACCOUNTID, "
                                       "OPERDATE, SUMFROM, SUMTO, CURRFROMID, CURRTOID, OUSERID%1) "
                                       "VALUES (%2, 0, 1, 1, '2025-03-01', 5, 5, 1, 1, %3%4) RETURNING ID");
    // A booking's statements share one transaction, as the program sends them.
    user->begin();
    // The outgoing leg (type 4) first, then the incoming one (type 5) naming it in OPERID; the
    // first leg has no link yet because its partner had no key.
    const qint64 first = user->value(leg.arg(QString()).arg(4).arg(clerk).arg(QString())).value_or(0);
    const qint64 second =
        user->value(leg.arg(QStringLiteral(", OPERID")).arg(5).arg(clerk).arg(QStringLiteral(", %1").arg(first)))
            .value_or(0);
    ASSERT_GT(second, 0);
    // Setting the link together with another column is refused as an edit, though the bare link is
    // allowed.
    EXPECT_TRUE(RefusedNaming(
        user->tryExec(QStringLiteral("UPDATE OPERATION SET OPERID = %1, SUMFROM = 1 WHERE ID = %2").arg(second).arg(first)),
        "MainForm", "Edit"));
    // The link on its own passes with the Transfer right alone.
    EXPECT_EQ(user->tryExec(QStringLiteral("UPDATE OPERATION SET OPERID = %1 WHERE ID = %2").arg(second).arg(first)),
              std::nullopt);
    // Once OPERID is set it cannot be pointed elsewhere, here at the row itself, without Edit.
    EXPECT_TRUE(RefusedNaming(
        user->tryExec(QStringLiteral("UPDATE OPERATION SET OPERID = %1 WHERE ID = %2").arg(first).arg(first)),
        "MainForm", "Edit"))
        << "a link once set is changed only by an edit";
    EXPECT_EQ(user->commit(), std::nullopt);
    // The link written within the transaction is the one that stayed, so the refused relink
    // changed nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE ID = %1 AND OPERID = %2").arg(first).arg(second)), 1);
}

// Saved journal filters: each user writes their own.
TEST_F(ServerRights, AUserWritesOnlyTheirOwnSavedFilter)
{
    connectClerk();
    // The clerk writes and changes their own filter row freely, with no right granted for it.
    EXPECT_EQ(user->tryExec(QStringLiteral("INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID) VALUES (%1, 1)").arg(clerk)),
              std::nullopt);
    EXPECT_EQ(user->tryExec(QStringLiteral("UPDATE OUSERPARAM SET ISINTERVAL = 1 WHERE OUSERID = %1").arg(clerk)),
              std::nullopt);
    // User 1's filter is seeded with ISINTERVAL 0, so the final count shows whether any of the
    // refused statements touched it.
    sysdba->exec(QStringLiteral("INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID, ISINTERVAL) VALUES (1, 1, 0)"));
    for (const QString &sql : {QStringLiteral("INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID) VALUES (1, 2)"),
                               QStringLiteral("UPDATE OUSERPARAM SET ISINTERVAL = 1 WHERE OUSERID = 1"),
                               QStringLiteral("UPDATE OUSERPARAM SET OUSERID = 1 WHERE OUSERID = %1").arg(clerk)}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_TRUE(RefusedNaming(user->tryExec(sql), "-", "-"));
    }
    // Another user's filter goes only with the account it belongs to.
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("DELETE FROM OUSERPARAM WHERE OUSERID = 1")),
                              "AccountListForm", "Delete"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OUSERPARAM WHERE OUSERID = 1 AND ISINTERVAL = 0")), 1);
}

// The accounts, the rights and the registry are the administrator's: no
// write of a user reaches them, nor does a user grant themselves anything
// or switch a check off.
TEST_F(ServerRights, AUserChangesNoUsersRightsOrRegistryAndGrantsNothing)
{
    connectClerk();
    // connectClerk appended the clerk's account name last, so this is the name the user connection
    // is logged in with.
    const QString me = accounts.last();
    const std::vector<QString> refused = {
        QStringLiteral("UPDATE OUSER SET DESCRIPTION = 'boss' WHERE ID = 1"),
        QStringLiteral("INSERT INTO OUSER (DESCRIPTION, SRVUSER) VALUES ('x', 'SYSDBA')"),
        QStringLiteral("DELETE FROM OUSER WHERE ID = %1").arg(clerk),
        QStringLiteral("UPDATE OUSER SET SRVUSER = 'SYSDBA' WHERE ID = %1").arg(clerk),
        QStringLiteral("INSERT INTO ACTIONRIGHT (OUSERID, ACTIONID, ARIGHT) VALUES (%1, 21, 1)").arg(clerk),
        QStringLiteral("UPDATE ACTIONRIGHT SET ARIGHT = 1"),
        QStringLiteral("DELETE FROM ACTIONRIGHT"),
        QStringLiteral("INSERT INTO FORMRIGHT (OUSERID, FORMID, FRIGHT) VALUES (%1, 13, 1)").arg(clerk),
        QStringLiteral("UPDATE FORMRIGHT SET FRIGHT = 1"),
        QStringLiteral("DELETE FROM FORMRIGHT"),
        QStringLiteral("INSERT INTO FORM (FORMNAME, DESCRIPTION) VALUES ('X', 'X')"),
        QStringLiteral("UPDATE FORM SET FORMNAME = 'X'"),
        QStringLiteral("DELETE FROM FORM"),
        QStringLiteral("INSERT INTO ACTION (ACTIONNAME, DESCRIPTION, FORMID) VALUES ('X', 'X', 13)"),
        QStringLiteral("UPDATE ACTION SET ACTIONNAME = 'Edit'"),
        QStringLiteral("DELETE FROM ACTION"),
        QStringLiteral("UPDATE VERSION SET INFO = 1"),
        QStringLiteral("INSERT INTO DEBT (ID) VALUES (3)"),
        QStringLiteral("GRANT INSERT, UPDATE, DELETE ON ACTIONRIGHT TO %1").arg(me),
        QStringLiteral("GRANT RDB$ADMIN TO %1").arg(me),
        QStringLiteral("ALTER TRIGGER TBX_OPERATION_RIGHTS INACTIVE"),
        QStringLiteral("DROP TRIGGER TBX_ARTICLE_RIGHTS"),
        QStringLiteral("CREATE OR ALTER FUNCTION TBX_MAY (F VARCHAR(255), A VARCHAR(255)) RETURNS BOOLEAN "
                       "AS BEGIN RETURN TRUE; END"),
        QStringLiteral("ALTER USER %1 GRANT ADMIN ROLE").arg(me),
    };
    for (const QString &sql : refused) {
        SCOPED_TRACE(sql.toStdString());
        const std::optional<QString> why = user->tryExec(sql);
        // Either kind of refusal is accepted: a missing privilege from the server, or the
        // program's refusal tied to no right. On failure the message, or "ran" if the statement
        // went through, is printed.
        EXPECT_TRUE(NoPermission(why) || RefusedNaming(why, "-", "-")) << (why ? why->toStdString() : "ran");
    }
    // The statements that touch ACTIONRIGHT or OUSER left no trace, checked from the
    // administrator's side.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACTIONRIGHT WHERE OUSERID = %1").arg(clerk)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OUSER WHERE ID = 1 AND DESCRIPTION = 'boss'")), 0);
    // Still nothing to write with: the triggers are in place.
    addRow(kIncomeColumns, QStringLiteral("1, 0, 1, '2025-03-01', 10, 1, 1, 'seed'"));
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("DELETE FROM OPERATION")), "MainForm", "Delete"));
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION) VALUES ('x')")),
                              "ArticleListForm", "Add"));
}

// Without the role an account reads nothing and writes nothing.
TEST_F(ServerRights, AnAccountWithoutTheRoleReadsNothing)
{
    QString name;
    // addUser grants TOBRIX_USER to the account, and the Income right is given too, but this
    // connection names no role, so neither is in force.
    const qint64 id = addUser(&name);
    grant(id, "MainForm", "Income");
    RawFirebird bare(path, name, kPassword);
    EXPECT_TRUE(NoPermission(bare.tryExec(QStringLiteral("SELECT COUNT(*) FROM OPERATION"))));
    EXPECT_TRUE(NoPermission(bare.tryExec(
        QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, %2, 'new')").arg(kIncomeColumns).arg(id))));
}

// The administrator's account, holding RDB$ADMIN, does what the
// administrator may: users, rights, registry, any booking, server accounts.
TEST_F(ServerRights, TheAdministratorsAccountDoesWhatTheAdministratorMay)
{
    const QString admin = UniqueAccountName(QStringLiteral("A51"));
    accounts << admin;
    // The account is created with the server's admin role through a strict changeAccounts call, so
    // any error, a conflict included, reaches ChangeServerAccounts.
    ChangeServerAccounts(
        [&] { changeAccounts(QStringLiteral("CREATE USER %1 PASSWORD '%2' GRANT ADMIN ROLE").arg(admin, kPassword)); });
    sysdba->exec(QStringLiteral("GRANT RDB$ADMIN TO %1").arg(admin));
    // Program user 1 now belongs to this account, and every action right of user 1 is removed, so
    // each statement below passes on the role alone and not through a right row.
    sysdba->exec(QStringLiteral("UPDATE OUSER SET SRVUSER = '%1' WHERE ID = 1").arg(admin));
    sysdba->exec(QStringLiteral("DELETE FROM ACTIONRIGHT WHERE OUSERID = 1"));
    RawFirebird db(path, admin, kPassword, QStringLiteral("RDB$ADMIN"));

    // The second account is recorded before it is made; if the test stops before the DROP below,
    // TearDown drops it, and if it is already dropped the tolerant drop ignores the error.
    const QString other = UniqueAccountName(QStringLiteral("B51"));
    accounts << other;
    // The statements run in order and depend on one another: the account, its role, its OUSER row,
    // a right found through that row, and at the end the row and the account removed again.
    for (const QString &sql : {
             QStringLiteral("CREATE USER %1 PASSWORD 'x'").arg(other),
             QStringLiteral("GRANT TOBRIX_USER TO %1").arg(other),
             QStringLiteral("INSERT INTO OUSER (DESCRIPTION, SRVUSER) VALUES ('Clerk', '%1')").arg(other),
             QStringLiteral("INSERT INTO ACTIONRIGHT (OUSERID, ACTIONID, ARIGHT) "
                            "SELECT ID, 16, 1 FROM OUSER WHERE SRVUSER = '%1'")
                 .arg(other),
             QStringLiteral("UPDATE FORMRIGHT SET FRIGHT = 1 WHERE OUSERID = 1"),
             QStringLiteral("INSERT INTO FORM (FORMNAME, DESCRIPTION) VALUES ('X', 'X')"),
             QStringLiteral("DELETE FROM FORM WHERE FORMNAME = 'X'"),
             QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, 1, 'new')")
                 .arg(kIncomeColumns),
             QStringLiteral("UPDATE OPERATION SET SUMTO = 6 WHERE DESCRIPTION = 'new'"),
             QStringLiteral("DELETE FROM OPERATION WHERE DESCRIPTION = 'new'"),
             QStringLiteral("DELETE FROM OUSER WHERE SRVUSER = '%1'").arg(other),
             QStringLiteral("DROP USER %1").arg(other),
         }) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(db.tryExec(sql), std::nullopt);
    }
}

// The script can run again on a database that has it (the upgrade, by
// hand) and leaves it as it was.
TEST_F(ServerRights, TheScriptRunsAgain)
{
    RunServerRightsScript(*sysdba);
    connectClerk();
    addRow(kIncomeColumns, QStringLiteral("1, 0, 1, '2025-03-01', 10, 1, 1, 'seed'"));
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("DELETE FROM OPERATION")), "MainForm", "Delete"));
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("INSERT INTO PROJECT (DESCRIPTION) VALUES ('x')")),
                              "ProjectListForm", "Add"));
}

// The program tells the server's refusal as it tells its own: the user and
// the right in the interface language, and nothing of the booking stays.
// No session of the program checks first here, so the server alone refuses.
TEST_F(ServerRights, TheProgramTellsTheServersRefusalAsItsOwn)
{
    QString name;
    // Petr holds only the Income right, so the insert below is allowed and the update of the
    // seeded row needs Edit.
    const qint64 petr = addUser(&name);
    grant(petr, "MainForm", "Income");
    const qint64 seeded = addRow(kIncomeColumns, QStringLiteral("1, 0, 1, '2025-03-01', 10, 1, 1, 'seed'"));
    // The program's own connection and session state: defaults first, then the data module on this
    // database, the login with the role, and the current user's key and name, which the refusal
    // text quotes.
    SetProgramDefaults();
    CreateServerDataModule(QStringLiteral("localhost"), path, name, kPassword);
    conn().logInAs(name, kPassword, {QStringLiteral("TOBRIX_USER")});
    state().CurrentUserID = int(petr);
    state().CurrentUserName = QStringLiteral("Петр");

    // Language 2 is expected in English and language 1 in Russian; each entry gives the text for a
    // missing right and the text for a write that no right covers.
    const struct {
        int language;
        QString edit, administrators;
    } languages[] = {
        {2, QStringLiteral("The user \"Петр\" has no right \"Edit\" (Operations): nothing was written."),
         QStringLiteral("The database server did not allow the user \"Петр\" this write: nothing was written.")},
        {1, QStringLiteral("У пользователя «Петр» нет права «Исправить» («Операции по счетам»): ничего не записано."),
         QStringLiteral("Сервер базы данных не разрешил пользователю «Петр» эту запись: ничего не записано.")},
    };
    for (const auto &l : languages) {
        SCOPED_TRACE(l.language);
        state().CurrentLanguageID = l.language;
        // A booking of two statements whose second is refused.
        try {
            // The insert passes and the update throws AccessRefused before commit; the checks
            // after the catch expect the insert gone as well, so nothing of the booking may
            // remain.
            Transaction tr(conn());
            Statement(conn(), QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, :U, "
                                             "'new')")
                                  .arg(kIncomeColumns))
                .bindInt("U", petr)
                .exec();
            Statement(conn(), QStringLiteral("UPDATE OPERATION SET SUMTO = 1 WHERE ID = :ID")).bindInt("ID", seeded).exec();
            tr.commit();
            ADD_FAILURE() << "the change was not refused";
        } catch (const AccessRefused &e) {
            EXPECT_EQ(e.text(), l.edit);
            // The refusal also carries the form of the missing right, which is MainForm for Edit
            // on bookings.
            EXPECT_EQ(e.form(), QStringLiteral("MainForm"));
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE DESCRIPTION = 'new'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE ID = %1 AND SUMTO = 10").arg(seeded)), 1);

        try {
            // OUSER is not tied to any action right, so the refusal has no right to name and the
            // general text is expected.
            Statement(conn(), QStringLiteral("UPDATE OUSER SET DESCRIPTION = 'x' WHERE ID = 1")).exec();
            ADD_FAILURE() << "the users table was written";
        } catch (const AccessRefused &e) {
            EXPECT_EQ(e.text(), l.administrators);
        }
    }
    // The data module and program state are reset so that later tests start from the defaults.
    FreeDataModule();
    SetProgramDefaults();
}

namespace {

// An income of the clerk with a commission of 0.30 on its own side, as the
// booking writes it: the main row, then its commission row (the sign makes
// it an outcome of the income's currency) and the row's number.
const QString kOwnIncome = QStringLiteral(
    "INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ACCOUNTID, OPERDATE, SUMTO, CURRTOID, SUMFROM, COMMISSION, "
    "COMMISSIONSUM, ISSIGN, OUSERID, EDITOUSERID, DESCRIPTION) "
    "VALUES (1, 0, 1, '2025-03-02', 3, 1, 0, 10, 0.30, 1, %1, %1, 'mine')");
// The latest row written as 'mine', so a commission row can name its parent inside the same
// transaction before the parent's key is known.
const QString kOwnIncomeKey = QStringLiteral("(SELECT MAX(ID) FROM OPERATION WHERE DESCRIPTION = 'mine')");

// A commission row of the given type under the parent. Type 1 puts the amount in SUMTO with
// CURRTOID 1, any other type in SUMFROM with CURRFROMID 1, and the opposite side gets 0. For
// example, CommissionOf("7", 2, 1, "0.30", 9) gives OPERTYPE 2, OPERID 7, ACCOUNTID 1, SUMFROM
// 0.30, SUMTO 0, author and editor 9, description 'fee'.
QString CommissionOf(const QString &parent, int type, int account, const char *amount, qint64 user)
{
    const bool arriving = type == 1;
    return QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, OPERID, ACCOUNTID, OPERDATE, %1, %2, %3, "
                          "OUSERID, EDITOUSERID, DESCRIPTION) VALUES (%4, 1, %5, %6, '2025-03-02', %7, 1, 0, %8, %8, "
                          "'fee')")
        .arg(arriving ? "SUMTO" : "SUMFROM", arriving ? "CURRTOID" : "CURRFROMID", arriving ? "SUMFROM" : "SUMTO")
        .arg(type)
        .arg(parent)
        .arg(account)
        .arg(QLatin1String(amount))
        .arg(user);
}

} // namespace

// A commission row is only ever the one its parent names, on the parent's
// account and money side, written with the parent or by an edit: no other
// booking passes as one.
TEST_F(ServerRights, ACommissionRowIsOnlyItsParentsOwnCommission)
{
    connectClerk();
    grant(clerk, "MainForm", "Income");
    // A stored income of user 1 with a commission sum of 5 and ISSIGN 1. Its commission would be
    // an outgoing row of 5 on account 1, and even that is refused below because the parent is
    // already stored.
    const qint64 boss = addRow(kIncomeColumns + QStringLiteral(", COMMISSIONSUM, ISSIGN"),
                               QStringLiteral("1, 0, 1, '2025-03-01', 500, 1, 1, 'seed', 5, 1"));
    const QString bossKey = QString::number(boss);
    // Counts every commission row in the table, so any commission row that slipped through in any
    // of the cases shows up.
    const QString fees = QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE ISCOMMISSION = 1");
    const struct {
        const char *name;
        QString sql;
    } refused[] = {
        {"an outcome of another account on a stored income", CommissionOf(bossKey, 2, 2, "1000000", clerk)},
        {"the income's own commission, not written with it", CommissionOf(bossKey, 2, 1, "5", clerk)},
        {"a transfer as a commission row",
         QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, OPERID, ACCOUNTID, TACCOUNTID, OPERDATE, "
                        "SUMFROM, CURRFROMID, OUSERID, EDITOUSERID) VALUES (4, 1, %1, 1, 2, '2025-03-02', 777, 1, %2, "
                        "%2)")
             .arg(boss)
             .arg(clerk)},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(user->tryExec(r.sql), std::nullopt);
        EXPECT_EQ(count(fees), 0) << "nothing changed";
    }
    // With its own parent, in one transaction: another account, another
    // side or another sum is refused, the parent's own commission goes in.
    for (const QString &wrong : {CommissionOf(kOwnIncomeKey, 2, 2, "0.30", clerk),
                                 CommissionOf(kOwnIncomeKey, 1, 1, "0.30", clerk),
                                 CommissionOf(kOwnIncomeKey, 2, 1, "1000000", clerk)}) {
        SCOPED_TRACE(wrong.toStdString());
        user->begin();
        ASSERT_EQ(user->tryExec(kOwnIncome.arg(clerk)), std::nullopt);
        EXPECT_NE(user->tryExec(wrong), std::nullopt);
        user->rollback();
    }
    EXPECT_EQ(count(fees), 0);
    user->begin();
    ASSERT_EQ(user->tryExec(kOwnIncome.arg(clerk)), std::nullopt);
    // The matching row is type 2 on account 1 for 0.30, the outgoing side of the parent's own
    // currency.
    EXPECT_EQ(user->tryExec(CommissionOf(kOwnIncomeKey, 2, 1, "0.30", clerk)), std::nullopt);
    // Numbering the commission row by its key, '7/' followed by its ID, is allowed in the same
    // transaction that wrote it.
    EXPECT_EQ(user->tryExec(QStringLiteral("UPDATE OPERATION SET OPERNUMBER = '7/' || ID WHERE ISCOMMISSION = 1")),
              std::nullopt)
        << "the row takes its number once it has its key";
    EXPECT_EQ(user->commit(), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION C JOIN OPERATION P ON P.ID = C.OPERID "
                                   "WHERE C.ISCOMMISSION = 1 AND P.DESCRIPTION = 'mine' AND C.SUMFROM = 0.30 "
                                   "AND C.OPERNUMBER = '7/' || C.ID")),
              1);
    // Once stored, only an edit writes it anew.
    EXPECT_TRUE(RefusedNaming(user->tryExec(CommissionOf(kOwnIncomeKey, 2, 1, "0.30", clerk)), "MainForm", "Edit"));
}

// The repayment right books a repayment of a real debt, with what the
// repayment window would book, and nothing else: no debt of its own, no
// move of a remainder that is not this repayment's, no sum beyond the debt.
TEST_F(ServerRights, ARepaymentRightBooksOnlyTheRepayment)
{
    connectClerk();
    grant(clerk, "MainForm2", "PartialLiquidate");
    grant(clerk, "MainForm2", "Liquidate");
    const QString debtColumns = QStringLiteral("OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, ACCOUNTID, OPERDATE, SUMFROM, "
                                               "CURRFROMID, SUMTO, OUSERID, DESCRIPTION%1");
    // A debt of 100 owed to us on account 1 in currency 1.
    const qint64 debt = addRow(debtColumns.arg(QString()), QStringLiteral("6, 0, 1, 1, 1, '2025-03-01', 100, 1, 0, 1, 'seed'"));
    // An earlier remainder of the same debt, 50 on account 2; it exists so that a move naming it
    // can be shown to be refused.
    const qint64 oldRest = addRow(debtColumns.arg(QStringLiteral(", OPERID")),
                                  QStringLiteral("6, 0, 1, 1, 2, '2025-02-01', 50, 1, 0, 1, 'older', %1").arg(debt));
    // %1 is the remainder's sum, %2 the debt it continues and %3 the clerk; the remainder always
    // sits on account 2.
    const QString remainder = QStringLiteral(
        "INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, ACCOUNTID, OPERDATE, SUMFROM, CURRFROMID, "
        "SUMTO, OPERID, OUSERID, EDITOUSERID, DESCRIPTION) VALUES (6, 0, 1, 1, 2, '2025-04-01', %1, 1, 0, %2, %3, %3, "
        "'rest')");
    const QString partial = QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 3, PAYSUM = 40, SUMTO = 100, CURRTOID = 1, "
                                           "RATETO = 1, RETURNDATE = '2025-04-01', EDITOUSERID = %1 WHERE ID = %2")
                                .arg(clerk)
                                .arg(debt);
    // The two legs of a move between accounts 1 and 2. %1 to %3 pick the money side, %4 and %11 an
    // optional extra column and value, %5 the type, %6 and %7 the accounts, %8 the sum, %9 the
    // REMAINDERID and %10 the clerk.
    const QString leg = QStringLiteral(
        "INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ACCOUNTID, TACCOUNTID, OPERDATE, %1, %2, %3, REMAINDERID, "
        "OUSERID, EDITOUSERID, DESCRIPTION%4) VALUES (%5, 0, %6, %7, '2025-04-01', %8, 1, 0, %9, %10, %10, 'move'%11)");
    const QString restKey = QStringLiteral("(SELECT ID FROM OPERATION WHERE DESCRIPTION = 'rest')");
    const QString outKey = QStringLiteral("(SELECT ID FROM OPERATION WHERE DESCRIPTION = 'move' AND OPERTYPE = 4)");
    // The outgoing leg, type 4 from account 1 to 2, with the sum in SUMFROM and no link.
    const auto outgoing = [&](const QString &sum, const QString &rest) {
        return leg.arg("SUMFROM", "CURRFROMID", "SUMTO", QString()).arg(4).arg(1).arg(2).arg(sum, rest).arg(clerk).arg(QString());
    };
    // The incoming leg, type 5 from account 2 to 1, with the sum in SUMTO and OPERID naming the
    // outgoing leg through outKey.
    const auto incoming = [&](const QString &sum, const QString &rest) {
        return leg.arg("SUMTO", "CURRTOID", "SUMFROM", QStringLiteral(", OPERID"))
            .arg(5)
            .arg(2)
            .arg(1)
            .arg(sum, rest)
            .arg(clerk)
            .arg(QStringLiteral(", ") + outKey);
    };
    // A fingerprint of the whole table: the row count times 1000000 plus every sum and state. If
    // the debt (100 + 0 + 0 + 1) and the older remainder (50 + 0 + 0 + 1) were the only rows, it
    // would read 2000152, and any insert or changed sum would move it.
    const auto state = [&] { return count(QStringLiteral("SELECT COUNT(*) * 1000000 + SUM(COALESCE(SUMFROM, 0) + "
                                                         "COALESCE(SUMTO, 0) + COALESCE(PAYSUM, 0) + COALESCE(DEBTSTATE, 0)) "
                                                         "FROM OPERATION")); };
    const qint64 before = state();
    const struct {
        const char *name;
        QStringList statements;
    } refused[] = {
        {"a remainder without its repayment", {remainder.arg(100000).arg(debt).arg(clerk)}},
        {"a remainder of a row that does not exist", {remainder.arg(60).arg(999999).arg(clerk)}},
        {"a remainder beyond the rest", {partial, remainder.arg(100000).arg(debt).arg(clerk)}},
        {"a move of another remainder", {outgoing(QStringLiteral("55555"), QString::number(oldRest))}},
        {"a move beyond the remainder",
         {partial, remainder.arg(60).arg(debt).arg(clerk), outgoing(QStringLiteral("55555"), restKey)}},
        {"a repayment beyond the debt",
         {QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 2, PAYSUM = 9000000000, SUMTO = 9000000000, CURRTOID = 1, "
                         "RETURNDATE = '2025-04-01' WHERE ID = %1")
              .arg(debt)}},
        {"a repayment in another currency",
         {QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 2, PAYSUM = 100, SUMTO = 100, CURRTOID = 2, "
                         "RETURNDATE = '2025-04-01' WHERE ID = %1")
              .arg(debt)}},
    };
    // Statements after the first failure are skipped, the transaction is rolled back, and the
    // fingerprint must match the one read before the cases.
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        user->begin();
        std::optional<QString> why;
        for (const QString &sql : r.statements)
            if (!why)
                why = user->tryExec(sql);
        EXPECT_NE(why, std::nullopt);
        user->rollback();
        EXPECT_EQ(state(), before) << "nothing changed";
    }
    // The partial repayment as the program books it, its remainder on
    // another account and the move that takes the rest there.
    user->begin();
    // The sequence that passes: a repayment of 40, a remainder of 60 on account 2, both legs
    // moving exactly those 60 with REMAINDERID set to the new remainder, and then the outgoing leg
    // linked to the incoming one.
    for (const QString &sql : {partial, remainder.arg(60).arg(debt).arg(clerk), outgoing(QStringLiteral("60"), restKey),
                               incoming(QStringLiteral("60"), restKey),
                               QStringLiteral("UPDATE OPERATION SET OPERID = (SELECT ID FROM OPERATION WHERE "
                                              "DESCRIPTION = 'move' AND OPERTYPE = 5) WHERE ID = ") +
                                   outKey}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(user->tryExec(sql), std::nullopt);
    }
    EXPECT_EQ(user->commit(), std::nullopt);
    // Both legs ended up carrying a link and the new remainder's key.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE DESCRIPTION = 'move' AND OPERID > 0 "
                                   "AND REMAINDERID = %1")
                        .arg(restKey)),
              2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE ID = %1 AND DEBTSTATE = 3").arg(debt)), 1);
}

// A link hangs a row under another, which then goes with it: set only with
// the row it links, or by an edit of both.
TEST_F(ServerRights, ALinkIsSetOnlyWithTheRowItLinks)
{
    connectClerk();
    grant(clerk, "MainForm", "Income");
    grant(clerk, "MainForm", "Transfer");
    // Both rows belong to user 1. The outgoing leg has no partner, so a new incoming leg naming it
    // would hang the clerk's row under another user's transfer.
    const qint64 boss = addRow(kIncomeColumns, QStringLiteral("1, 0, 1, '2025-03-01', 500, 1, 1, 'seed'"));
    const qint64 bossLeg = addRow(QStringLiteral("OPERTYPE, ISCOMMISSION, ACCOUNTID, TACCOUNTID, OPERDATE, SUMFROM, "
                                                 "CURRFROMID, OUSERID"),
                                  QStringLiteral("4, 0, 1, 2, '2025-03-01', 70, 1, 1"));
    ASSERT_EQ(user->tryExec(kOwnIncome.arg(clerk)), std::nullopt);
    // The clerk's own income written just before; its key is read through the subquery.
    const QString mine = kOwnIncomeKey;
    // Every link is refused: another user's income under the clerk's, the clerk's under it, a
    // foreign leg made a remainder move of the clerk's income, and a new incoming leg added to a
    // foreign transfer.
    for (const QString &sql :
         {QStringLiteral("UPDATE OPERATION SET OPERID = %1 WHERE ID = %2").arg(mine).arg(boss),
          QStringLiteral("UPDATE OPERATION SET OPERID = %1 WHERE ID = %2").arg(boss).arg(mine),
          QStringLiteral("UPDATE OPERATION SET REMAINDERID = %1 WHERE ID = %2").arg(mine).arg(bossLeg),
          QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ACCOUNTID, TACCOUNTID, OPERDATE, SUMTO, "
                         "CURRTOID, OPERID, OUSERID, EDITOUSERID) VALUES (5, 0, 2, 1, '2025-03-01', 70, 1, %1, %2, %2)")
              .arg(bossLeg)
              .arg(clerk)}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_NE(user->tryExec(sql), std::nullopt);
    }
    // Counted over the whole table, so any link set by any of these statements shows up.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE OPERID IS NOT NULL OR REMAINDERID IS NOT NULL")),
              0)
        << "nothing changed";
}

// Rights and the user's row count at the next statement: a transaction
// that reads them as they were at its start writes nothing, and the
// sessions of a removed account end.
TEST_F(ServerRights, RightsCountAtTheNextStatementWhateverTheIsolation)
{
    connectClerk();
    grant(clerk, "MainForm", "Income");
    const QString income = QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, %2, 'new')")
                               .arg(kIncomeColumns)
                               .arg(clerk);
    const QString news = QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE DESCRIPTION = 'new'");
    // The first income goes in while the right holds; the count of 'new' rows stays at 1 from here
    // on.
    EXPECT_EQ(user->tryExec(income), std::nullopt) << "the right allows it";
    for (const bool snapshot : {true, false}) {
        SCOPED_TRACE(snapshot ? "snapshot" : "read committed");
        // In the first round this adds a second Income row next to the one granted above; the
        // delete that follows removes every row of the clerk either way.
        grant(clerk, "MainForm", "Income");
        user->begin(snapshot);
        // A read of the rights opens the transaction's view before the right is withdrawn, so
        // under snapshot that view still shows the right.
        ASSERT_NE(user->value(QStringLiteral("SELECT COUNT(*) FROM ACTIONRIGHT")), std::nullopt);
        sysdba->exec(QStringLiteral("DELETE FROM ACTIONRIGHT WHERE OUSERID = %1").arg(clerk));
        // Refused in both isolation modes, so the check reads the rights as they stand now, not as
        // the transaction's view shows them.
        EXPECT_NE(user->tryExec(income), std::nullopt);
        user->rollback();
        EXPECT_EQ(count(news), 1);
    }
    // A removed user: the row goes, then every open session of the account.
    sysdba->exec(QStringLiteral("DELETE FROM OUSER WHERE ID = %1").arg(clerk));
    EXPECT_NE(user->tryExec(income), std::nullopt);
    // An update that matches no row: a write statement that changes nothing, used to tell whether
    // the session can still run statements.
    const QString read = QStringLiteral("UPDATE OUSERPARAM SET ISINTERVAL = 0 WHERE 1 = 0");
    EXPECT_EQ(user->tryExec(read), std::nullopt) << "reads until its sessions end";
    // A program session as SYSDBA, opened only to end the open sessions of the clerk's account.
    SetProgramDefaults();
    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    EndServerAccountSessions(conn(), accounts.last());
    EXPECT_NE(user->tryExec(read), std::nullopt)
        << "the removed user's session reads no more";
    EXPECT_EQ(count(news), 1);
}

// Keys come from the triggers alone: no user moves a generator or takes a
// key ahead of it, and a key clash is told in the program's words.
TEST_F(ServerRights, NoUserMovesAGenerator)
{
    connectClerk();
    grant(clerk, "MainForm", "Income");
    grant(clerk, "ArticleListForm", "Add");
    // The generator's current value, read with an increment of 0 so that the read itself moves
    // nothing.
    const QString last = QStringLiteral("SELECT GEN_ID(GEN_OPERATION_ID, 0) FROM RDB$DATABASE");
    const qint64 key = count(last);
    // Stepping back, taking a value, moving another table's generator, restarting, and inserting
    // with a chosen key (10 ahead of the generator) all fail.
    for (const QString &sql : {QStringLiteral("SELECT GEN_ID(GEN_OPERATION_ID, -5) FROM RDB$DATABASE"),
                               QStringLiteral("SELECT NEXT VALUE FOR GEN_OPERATION_ID FROM RDB$DATABASE"),
                               QStringLiteral("SELECT GEN_ID(GEN_ARTICLE_ID, 1000) FROM RDB$DATABASE"),
                               QStringLiteral("ALTER SEQUENCE GEN_OPERATION_ID RESTART WITH 1"),
                               QStringLiteral("INSERT INTO OPERATION (ID, %1) VALUES (%2, 1, 0, 1, '2025-03-02', 5, 1, "
                                              "%3, 'new')")
                                   .arg(kIncomeColumns)
                                   .arg(key + 10)
                                   .arg(clerk)}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_NE(user->tryExec(sql), std::nullopt);
    }
    EXPECT_EQ(count(last), key) << "nothing moved";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE DESCRIPTION = 'new'")), 0);
    // The insert still gets its key, and the entry windows' number.
    EXPECT_EQ(user->value(QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, %2, 'new') "
                                         "RETURNING ID")
                              .arg(kIncomeColumns)
                              .arg(clerk)),
              key + 1);
    EXPECT_EQ(user->value(QStringLiteral("SELECT TBX_LAST_KEY('OPERATION') FROM RDB$DATABASE")), key + 1);

    // The administrator puts the generator back: the program's next booking
    // meets a key in use, and says so in its own words.
    sysdba->exec(QStringLiteral("ALTER SEQUENCE GEN_OPERATION_ID RESTART WITH %1").arg(key));
    SetProgramDefaults();
    CreateServerDataModule(QStringLiteral("localhost"), path, accounts.last(), kPassword);
    conn().logInAs(accounts.last(), kPassword, {QStringLiteral("TOBRIX_USER")});
    state().CurrentUserID = int(clerk);
    // Language 2 expects an English message and language 1 a Russian one; only the start of each
    // text is compared.
    for (const auto &[language, start] : {std::pair{2, "Nothing was written: the key"},
                                          std::pair{1, "Запись не сохранена: ключ"}}) {
        state().CurrentLanguageID = language;
        try {
            Statement(conn(), QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, :U, "
                                             "'again')")
                                  .arg(kIncomeColumns))
                .bindInt("U", clerk)
                .exec();
            ADD_FAILURE() << "no clash";
        } catch (const KeyClash &e) {
            EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(start))) << e.text().toStdString();
            // The constraint's name from the server's message must not show in the text the
            // program gives.
            EXPECT_FALSE(e.text().contains(QStringLiteral("PRIMARY")));
        }
        // The failed insert took a value from the generator all the same, so it is set back again
        // before the next language meets the same clash.
        sysdba->exec(QStringLiteral("ALTER SEQUENCE GEN_OPERATION_ID RESTART WITH %1").arg(key));
    }
    FreeDataModule();
    SetProgramDefaults();
}

// The author and editor of a row are who writes it.
TEST_F(ServerRights, TheAuthorIsTheWritingUser)
{
    connectClerk();
    grant(clerk, "MainForm", "Income");
    grant(clerk, "MainForm", "Edit");
    grant(clerk, "ArticleListForm", "Add");
    const qint64 boss = addRow(kIncomeColumns, QStringLiteral("1, 0, 1, '2025-03-01', 500, 1, 1, 'seed'"));
    const QString columns = QStringLiteral("OPERTYPE, ISCOMMISSION, ACCOUNTID, OPERDATE, SUMTO, CURRTOID, OUSERID, "
                                           "EDITOUSERID, EDITDATE, DESCRIPTION");
    // Each statement claims another user as author or editor, on insert or on update, and each one
    // is refused as tied to no right.
    for (const QString &sql :
         {QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, 1, 1, '01.01.2020', 'new')")
              .arg(columns),
          QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, %2, 1, '01.01.2020', 'new')")
              .arg(columns)
              .arg(clerk),
          QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('new', 1, 1)"),
          QStringLiteral("UPDATE OPERATION SET OUSERID = %1 WHERE ID = %2").arg(clerk).arg(boss),
          QStringLiteral("UPDATE OPERATION SET EDITOUSERID = 1, SUMTO = 6 WHERE ID = %1").arg(boss)}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_TRUE(RefusedNaming(user->tryExec(sql), "-", "-"));
    }
    // Counted over all bookings: no 'new' row, no author other than user 1, and the seeded sum
    // still 500.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE DESCRIPTION = 'new' OR OUSERID <> 1 "
                                   "OR SUMTO = 6")),
              0)
        << "nothing changed";
    // As the program writes it, with the server's own time whatever the
    // client said.
    EXPECT_EQ(user->tryExec(QStringLiteral("INSERT INTO OPERATION (%1) VALUES (1, 0, 1, '2025-03-02', 5, 1, %2, %2, "
                                           "'01.01.2020 10:00:00', 'new')")
                                .arg(columns)
                                .arg(clerk)),
              std::nullopt);
    // The stored EDITDATE must begin with today's date and be 19 characters long, as 'dd.MM.yyyy
    // hh:mm:ss' is, so the server's time replaced the client's 2020 value.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE DESCRIPTION = 'new' AND OUSERID = %1 "
                                   "AND EDITDATE STARTING WITH '%2' AND CHAR_LENGTH(EDITDATE) = 19")
                        .arg(clerk)
                        .arg(today)),
              1);
}

// Report items follow their report's rights, and the main language mark
// stays on one row.
TEST_F(ServerRights, ReportItemsFollowTheirReportAndOneLanguageIsMain)
{
    connectClerk();
    grant(clerk, "MainForm1", "Add");
    // A report of user 1, stored beforehand, so adding an item to it is a change of an existing
    // report.
    const qint64 report = sysdba->value(QStringLiteral("INSERT INTO REPORT (DESCRIPTION, OUSERID, EDITOUSERID) "
                                                       "VALUES ('seed', 1, 1) RETURNING ID"))
                              .value_or(0);
    EXPECT_TRUE(RefusedNaming(
        user->tryExec(QStringLiteral("INSERT INTO ARTICLEPARAM (REPORTID, ARTICLEID, ARTICLEFLAG) VALUES (%1, 1, 1)")
                          .arg(report)),
        "MainForm1", "Edit"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLEPARAM")), 0);
    // A new report with its items, in one transaction.
    user->begin();
    // The clerk holds only Add on reports; the items written in the same transaction as the new
    // report are accepted as part of that addition.
    EXPECT_EQ(user->tryExec(QStringLiteral("INSERT INTO REPORT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('mine', "
                                           "%1, %1)")
                                .arg(clerk)),
              std::nullopt);
    EXPECT_EQ(user->tryExec(QStringLiteral("INSERT INTO ARTICLEPARAM (REPORTID, ARTICLEID, ARTICLEFLAG) SELECT ID, 1, "
                                           "1 FROM REPORT WHERE DESCRIPTION = 'mine'")),
              std::nullopt);
    EXPECT_EQ(user->commit(), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLEPARAM")), 1);

    // count() here returns the key itself: the ID of the main language and the smallest ID of the
    // others.
    const qint64 mainId = count(QStringLiteral("SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1"));
    const qint64 otherId = count(QStringLiteral("SELECT MIN(ID) FROM OLANGUAGE WHERE ISMAIN = 0"));
    const QString mark = QStringLiteral("UPDATE OLANGUAGE SET ISMAIN = %1 WHERE ID = %2");
    // Three wrong marks: 7 on the main language, a second main, and no main at all. Each runs in
    // its own transaction and must fail by the commit at the latest.
    for (const QStringList &statements : {QStringList{mark.arg(7).arg(mainId)}, QStringList{mark.arg(1).arg(otherId)},
                                          QStringList{mark.arg(0).arg(mainId)}}) {
        SCOPED_TRACE(statements.join(u';').toStdString());
        user->begin();
        std::optional<QString> why;
        for (const QString &sql : statements)
            if (!why)
                why = user->tryExec(sql);
        // When every statement passed, the error is expected from the commit, so the check may
        // wait until then.
        if (!why)
            why = user->commit();
        else
            user->rollback();
        EXPECT_NE(why, std::nullopt);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OLANGUAGE WHERE ISMAIN = 1 AND ID = %1").arg(mainId)), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OLANGUAGE WHERE ISMAIN <> 0")), 1);
    }
    // The language list's move of the mark.
    user->begin();
    // Within one transaction two languages carry the mark between these statements, and that is
    // allowed; only the state at commit must hold exactly one main language.
    EXPECT_EQ(user->tryExec(mark.arg(1).arg(otherId)), std::nullopt);
    EXPECT_EQ(user->tryExec(mark.arg(0).arg(mainId)), std::nullopt);
    EXPECT_EQ(user->commit(), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1")), otherId);
}
