// The server itself refuses what a user's rights refuse. Every statement
// here goes through the engine's own client with an account's own
// credentials, as anyone holding them could send it: the program is not in
// between, so only the server's grants and triggers stand in the way.
#include "dberror.h"
#include "dmunit.h"
#include "programstate.h"
#include "rawfirebird.h"
#include "statement.h"
#include "transaction.h"
#include "testdb.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("pw-51");

class ServerRights : public ::testing::Test {
public: // the cases of a table prepare their rows through the fixture
    void SetUp() override
    {
        QString why;
        path = FreshServerDatabase(&why);
        if (path.isEmpty()) {
            if (ServerRequired())
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        sysdba = std::make_unique<RawFirebird>(path, QStringLiteral("SYSDBA"), TestServerPassword());
        RunServerRightsScript(*sysdba);
    }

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
                    ChangeServerAccounts([&] { changeAccounts(QStringLiteral("DROP USER %1").arg(name), true); });
                } catch (const std::exception &) {
                }
        sysdba.reset();
    }

    // A change of the security database as the server's administrator;
    // throws what the server said, a conflict only when tolerant.
    void changeAccounts(const QString &sql, bool tolerant = false)
    {
        const std::optional<QString> why = sysdba->tryExec(sql);
        if (why && (!tolerant || why->contains(QStringLiteral("update conflicts"))))
            throw std::runtime_error(why->toStdString());
    }

    // A program user with an account of their own and the users' role, no
    // rights; returns the OUSER key.
    qint64 addUser(QString *account)
    {
        const QString name = UniqueAccountName(QStringLiteral("T51"));
        accounts << name;
        sysdba->exec(QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(name, kPassword));
        sysdba->exec(QStringLiteral("GRANT TOBRIX_USER TO %1").arg(name));
        *account = name;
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
        user = std::make_unique<RawFirebird>(path, name, kPassword, QStringLiteral("TOBRIX_USER"));
    }

    void grant(qint64 userId, const char *form, const char *action, int right = 1)
    {
        sysdba->exec(QStringLiteral("INSERT INTO ACTIONRIGHT (OUSERID, ACTIONID, ARIGHT) SELECT %1, A.ID, %4 "
                                    "FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                    "WHERE F.FORMNAME = '%2' AND A.ACTIONNAME = '%3'")
                         .arg(userId)
                         .arg(QLatin1String(form), QLatin1String(action))
                         .arg(right));
    }

    qint64 count(const QString &sql) { return sysdba->value(sql).value_or(-1); }

    // An operation row written by the administrator's side.
    qint64 addRow(const QString &columns, const QString &values)
    {
        return sysdba->value(QStringLiteral("INSERT INTO OPERATION (%1) VALUES (%2) RETURNING ID").arg(columns, values))
            .value_or(0);
    }

    QString path;
    std::unique_ptr<RawFirebird> sysdba, user;
    QStringList accounts;
    qint64 clerk = 0;
};

// The refusal of a right names it for the program: "TBXRIGHT form action".
bool RefusedNaming(const std::optional<QString> &why, const char *form, const char *action)
{
    return why && why->contains(QStringLiteral("TBXRIGHT %1 %2").arg(QLatin1String(form), QLatin1String(action)));
}

// A privilege the role does not hold (SQLSTATE 28000 in the text is not
// given by formatStatus, so the server's own words).
bool NoPermission(const std::optional<QString> &why)
{
    return why && (why->contains(QStringLiteral("no permission")) || why->contains(QStringLiteral("privilege")) ||
                   why->contains(QStringLiteral("not a member")));
}

struct WriteCase {
    const char *name;
    // The row the statement works on, written beforehand by SYSDBA;
    // returns its key (0: none needed).
    std::function<qint64(ServerRights &)> prepare;
    // The user's statement for that key.
    std::function<QString(qint64 key, qint64 userId)> statement;
    // What it changes, as a count that must move from `before` once allowed.
    std::function<QString(qint64 key)> effect;
    const char *form, *action;
    // Another right that allows the same write (an edit rewrites a
    // booking's commission rows): left out of the rights the case grants.
    const char *standIn = nullptr;
};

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
    const auto conversion = [](ServerRights &t) {
        return t.addRow(kIncomeColumns, QStringLiteral("3, 0, 1, '2025-03-01', 10, 1, 1, 'seed'"));
    };
    const auto none = [](ServerRights &) { return qint64(0); };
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
        {"commission row of a conversion", conversion,
         [](qint64 k, qint64 u) {
             return QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, OPERID, ACCOUNTID, OPERDATE, "
                                   "SUMFROM, CURRFROMID, OUSERID, DESCRIPTION) "
                                   "VALUES (2, 1, %1, 1, '2025-03-01', 1, 1, %2, 'fee')")
                 .arg(k)
                 .arg(u);
         },
         rowsWith("OPERATION", "OPERID = %1 AND ISCOMMISSION = 1"), "MainForm", "Convert", "Edit"},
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
                                   "SUMTO = 100 WHERE ID = %1")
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
        sysdba->exec(QStringLiteral("DELETE FROM ACTIONRIGHT WHERE OUSERID = %1").arg(clerk));
        for (const auto &r : all)
            if (qstrcmp(r[0], c.form) != 0 ||
                (qstrcmp(r[1], c.action) != 0 && (!c.standIn || qstrcmp(r[1], c.standIn) != 0)))
                grant(clerk, r[0], r[1]);
        // The right row may say anything but 1.
        grant(clerk, c.form, c.action, 2);
        const qint64 key = c.prepare(*this);
        const QString sql = c.statement(key, clerk);
        const qint64 before = count(c.effect(key));

        EXPECT_TRUE(RefusedNaming(user->tryExec(sql), c.form, c.action));
        EXPECT_EQ(count(c.effect(key)), before) << "nothing changed";

        sysdba->exec(QStringLiteral("UPDATE ACTIONRIGHT SET ARIGHT = 1 WHERE OUSERID = %1 AND ARIGHT = 2").arg(clerk));
        EXPECT_EQ(user->tryExec(sql), std::nullopt);
        EXPECT_NE(count(c.effect(key)), before);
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
    const qint64 debt = addRow(QStringLiteral("OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, ACCOUNTID, OPERDATE, "
                                              "SUMFROM, SUMTO, CURRFROMID, OUSERID"),
                               QStringLiteral("6, 0, 1, 1, 1, '2025-03-01', 100, 0, 1, 1"));
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 2, PAYSUM = 100, "
                                                           "SUMTO = 100, SUMFROM = 1 WHERE ID = %1")
                                                .arg(debt)),
                              "MainForm2", "Edit"));
    EXPECT_TRUE(RefusedNaming(user->tryExec(QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 1, PAYSUM = 5 "
                                                           "WHERE ID = %1")
                                                .arg(debt)),
                              "MainForm2", "Edit"));
    // A partial repayment: the row's state and its remainder, a new row of
    // the chain.
    EXPECT_EQ(user->tryExec(QStringLiteral("UPDATE OPERATION SET DEBTSTATE = 3, PAYSUM = 40, SUMTO = 100, "
                                           "RETURNDATE = '2025-04-01' WHERE ID = %1")
                                .arg(debt)),
              std::nullopt);
    EXPECT_EQ(user->tryExec(QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ISDEBT, DEBTSTATE, "
                                           "ACCOUNTID, OPERDATE, SUMFROM, CURRFROMID, OPERID, OUSERID) "
                                           "VALUES (6, 0, 1, 1, 1, '2025-04-01', 60, 1, %1, %2)")
                                .arg(debt)
                                .arg(clerk)),
              std::nullopt);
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
    const QString leg = QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ACCOUNTID, TACCOUNTID, "
                                       "OPERDATE, SUMFROM, SUMTO, CURRFROMID, CURRTOID, OUSERID%1) "
                                       "VALUES (%2, 0, 1, 1, '2025-03-01', 5, 5, 1, 1, %3%4) RETURNING ID");
    const qint64 first = user->value(leg.arg(QString()).arg(4).arg(clerk).arg(QString())).value_or(0);
    const qint64 second =
        user->value(leg.arg(QStringLiteral(", OPERID")).arg(5).arg(clerk).arg(QStringLiteral(", %1").arg(first)))
            .value_or(0);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(RefusedNaming(
        user->tryExec(QStringLiteral("UPDATE OPERATION SET OPERID = %1, SUMFROM = 1 WHERE ID = %2").arg(second).arg(first)),
        "MainForm", "Edit"));
    EXPECT_EQ(user->tryExec(QStringLiteral("UPDATE OPERATION SET OPERID = %1 WHERE ID = %2").arg(second).arg(first)),
              std::nullopt);
    EXPECT_TRUE(RefusedNaming(
        user->tryExec(QStringLiteral("UPDATE OPERATION SET OPERID = %1 WHERE ID = %2").arg(first).arg(first)),
        "MainForm", "Edit"))
        << "a link once set is changed only by an edit";
}

// Saved journal filters: each user writes their own.
TEST_F(ServerRights, AUserWritesOnlyTheirOwnSavedFilter)
{
    connectClerk();
    EXPECT_EQ(user->tryExec(QStringLiteral("INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID) VALUES (%1, 1)").arg(clerk)),
              std::nullopt);
    EXPECT_EQ(user->tryExec(QStringLiteral("UPDATE OUSERPARAM SET ISINTERVAL = 1 WHERE OUSERID = %1").arg(clerk)),
              std::nullopt);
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
        EXPECT_TRUE(NoPermission(why) || RefusedNaming(why, "-", "-")) << (why ? why->toStdString() : "ran");
    }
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
    ChangeServerAccounts(
        [&] { changeAccounts(QStringLiteral("CREATE USER %1 PASSWORD '%2' GRANT ADMIN ROLE").arg(admin, kPassword)); });
    sysdba->exec(QStringLiteral("GRANT RDB$ADMIN TO %1").arg(admin));
    sysdba->exec(QStringLiteral("UPDATE OUSER SET SRVUSER = '%1' WHERE ID = 1").arg(admin));
    sysdba->exec(QStringLiteral("DELETE FROM ACTIONRIGHT WHERE OUSERID = 1"));
    RawFirebird db(path, admin, kPassword, QStringLiteral("RDB$ADMIN"));

    const QString other = UniqueAccountName(QStringLiteral("B51"));
    accounts << other;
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
    const qint64 petr = addUser(&name);
    grant(petr, "MainForm", "Income");
    const qint64 seeded = addRow(kIncomeColumns, QStringLiteral("1, 0, 1, '2025-03-01', 10, 1, 1, 'seed'"));
    SetProgramDefaults();
    CreateServerDataModule(QStringLiteral("localhost"), path, name, kPassword);
    conn().logInAs(name, kPassword, {QStringLiteral("TOBRIX_USER")});
    state().CurrentUserID = int(petr);
    state().CurrentUserName = QStringLiteral("Петр");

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
            EXPECT_EQ(e.form(), QStringLiteral("MainForm"));
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE DESCRIPTION = 'new'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPERATION WHERE ID = %1 AND SUMTO = 10").arg(seeded)), 1);

        try {
            Statement(conn(), QStringLiteral("UPDATE OUSER SET DESCRIPTION = 'x' WHERE ID = 1")).exec();
            ADD_FAILURE() << "the users table was written";
        } catch (const AccessRefused &e) {
            EXPECT_EQ(e.text(), l.administrators);
        }
    }
    FreeDataModule();
    SetProgramDefaults();
}
