// The import books only what its user may book by hand, and never creates
// a user who can log in.
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "login.h"
#include "programstate.h"
#include "rights.h"
#include "sessionusers.h"
#include "statement.h"
#include "xmltestutil.h"
#include "testdb.h"
#include "xmlexchange.h"

#include <gtest/gtest.h>

namespace {

qint64 Count(const QString &table)
{
    // The table name is spliced into the SQL, because only values can be bound.
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(table));
    st.exec();
    st.next();
    return st.toInt(QStringLiteral("N"));
}

// Counts reads these tables in this order, so two snapshots compare element by element.
const QStringList kTables = {"OUSER", "ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OCURRENCY", "OPERATION"};

std::vector<qint64> Counts()
{
    std::vector<qint64> n;
    for (const QString &t : kTables)
        n.push_back(Count(t));
    return n;
}

// Returns an empty string when no row has the key.
QString Desc(const QString &table, qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT DESCRIPTION FROM %1 WHERE ID = :ID").arg(table));
    st.bindInt("ID", id).exec();
    return st.next() ? st.toText(QStringLiteral("DESCRIPTION")) : QString();
}

// A record as a hand-made file carries it: every name of this database's
// shipped rows unless changed, an author with a login and a password.
TExchangeRecord Record(const QString &type)
{
    TExchangeRecord r;
    r["OPERTYPE"] = type;
    r["OPERDATE"] = "05.03.2026";
    // Each name is read from this database and widened the way the file holds texts, so the import
    // finds these rows by name.
    r["ACCOUNTDESC"] = AnsiWiden(Desc("ACCOUNT", 1));
    r["ARTICLEDESC"] = AnsiWiden(Desc("ARTICLE", 1));
    r["PROJECTDESC"] = AnsiWiden(Desc("PROJECT", 1));
    r["CONTRAGENTDESC"] = AnsiWiden(Desc("CONTRAGENT", 1));
    r["CURRTODESC"] = AnsiWiden(Desc("OCURRENCY", 1));
    r["CURRFROMDESC"] = AnsiWiden(Desc("OCURRENCY", 1));
    r["SUMTO"] = "999";
    r["SUMFROM"] = "999";
    r["RATETO"] = "1";
    r["RATEFROM"] = "1";
    // An author this database does not have, with a scrambled login and password. The tests then
    // check that no user who can log in with these is created.
    r["OUSERDESC"] = AnsiWiden(QStringLiteral("Intruder"));
    r["OUSERLOGIN"] = AnsiWidenBytes(ScrambleExchangeText("intruder", true));
    r["OUSERPWD"] = AnsiWidenBytes(ScrambleExchangeText("secret", true));
    r["EDITOUSERDESC"] = r["OUSERDESC"];
    r["EDITOUSERLOGIN"] = r["OUSERLOGIN"];
    r["EDITOUSERPWD"] = r["OUSERPWD"];
    return r;
}

// True when the credentials Record carries do not log anyone in.
bool NoOneLogsInAsTheIntruder()
{
    return !CheckLogin(QStringLiteral("intruder"), QStringLiteral("secret"));
}

} // namespace

class XmlRights : public BothKinds {
protected:
    void TearDown() override
    {
        // Ends the session of whichever user the test logged in as, before the base class's
        // teardown.
        EndUserSession();
        BothKinds::TearDown();
    }
};

TEST_P(XmlRights, AUserWithoutTheRightsGetsARefusalNamingOneAndNothingIsBooked)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> rights;
        TExchangeRecord record;
        const char *refusal; // the right named, in English
    };
    // Each variant differs from a plain income in one field: an account name or an article name
    // the database lacks.
    TExchangeRecord newAccount = Record("1");
    newAccount["ACCOUNTDESC"] = AnsiWiden(QStringLiteral("Intruder's account"));
    TExchangeRecord newArticle = Record("1");
    newArticle["ARTICLEDESC"] = AnsiWiden(QStringLiteral("Intruder's article"));
    TExchangeRecord debt = Record("6");
    debt["DEBTSTATE"] = "2";
    const Case cases[] = {
        {"no right at all, names known", {}, Record("1"), "\"Income\" (Operations)"},
        {"no right at all, a new account", {}, newAccount, "\"Income\" (Operations)"},
        {"income but no account", {{"MainForm", "Income"}}, newAccount, "\"Add\" (Accounts)"},
        {"income and account but no article",
         {{"MainForm", "Income"}, {"AccountListForm", "Add"}},
         newArticle,
         "\"Add\" (Items)"},
        {"outcome only, a conversion", {{"MainForm", "Outcome"}}, Record("3"), "\"Exchange\" (Operations)"},
        {"a repaid debt without its repayment",
         {{"MainForm2", "Add"}},
         debt,
         "\"Liquidate\" (Give credit)"},
    };
    // Each case gets a new user with its own login, so rights granted in one case do not carry
    // into the next.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString login = QStringLiteral("petr%1").arg(++n);
        const qint64 petr = AddLoginUser(QStringLiteral("Петр"), login, QStringLiteral("pw"));
        for (const auto &[form, action] : c.rights)
            SetCommandRight(petr, form, action);
        ASSERT_TRUE(CheckLogin(login, QStringLiteral("pw")));
        // The refusal fragments are English texts, matched while CurrentLanguageID is 2.
        state().CurrentLanguageID = 2;
        // A snapshot of all seven tables' row counts. Equal counts afterwards show that no
        // account, article, user or operation made before the refusal stayed.
        const std::vector<qint64> before = Counts();
        // A record the user may book comes first: the refusal undoes it.
        std::vector<TExchangeRecord> file;
        // Only cases whose first right is Income get the extra record, because without that right
        // the record would itself be refused.
        if (!c.rights.empty() && QLatin1String(c.rights.front().second) == QLatin1String("Income"))
            file.push_back(Record("1"));
        file.push_back(c.record);
        try {
            ImportExchangeRecords(file);
            ADD_FAILURE() << "the import was not refused";
        } catch (const RightRefused &e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(c.refusal))) << e.text().toStdString();
        }
        EXPECT_EQ(Counts(), before);
        EXPECT_TRUE(NoOneLogsInAsTheIntruder());
        // The administrator is restored before the next case adds its user.
        ActAsAdministratorAgain();
    }
}

TEST_P(XmlRights, AUserWithTheRightsBooksAsThemselvesWhoeverTheFileNames)
{
    const qint64 petr = AddLoginUser(QStringLiteral("Петр"), QStringLiteral("petr"), QStringLiteral("pw"));
    SetCommandRight(petr, "MainForm", "Income");
    ASSERT_TRUE(CheckLogin(QStringLiteral("petr"), QStringLiteral("pw")));
    TExchangeRecord byAdmin = Record("1");
    // This record names the administrator as author. Both records must still be booked under
    // petr's key, and no user is added for the unknown author of the other.
    byAdmin["OUSERDESC"] = AnsiWiden(Desc("OUSER", 1));
    byAdmin["EDITOUSERDESC"] = byAdmin["OUSERDESC"];
    const qint64 users = Count("OUSER");
    EXPECT_EQ(ImportExchangeRecords({Record("1"), byAdmin}), 2);
    EXPECT_EQ(Count("OUSER"), users);
    Statement st(conn(), QStringLiteral("SELECT OUSERID, EDITOUSERID FROM OPERATION"));
    st.exec();
    int rows = 0;
    while (st.next()) {
        ++rows;
        EXPECT_EQ(st.toInt("OUSERID"), petr);
        EXPECT_EQ(st.toInt("EDITOUSERID"), petr);
    }
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(NoOneLogsInAsTheIntruder());
}

TEST_P(XmlRights, TheAdministratorsImportCreatesAnUnknownAuthorWithoutCredentials)
{
    // The administrator as start-up makes him: the first login stored (on
    // the server kind his account, set up with the database).
    if (server()) {
        ASSERT_TRUE(CheckLogin(TestAdminLogin(), TestAdminPassword()));
    } else {
        ASSERT_TRUE(SetAdminCredentials(QStringLiteral("admin"), QStringLiteral("admin")));
        ASSERT_TRUE(CheckLogin(QStringLiteral("admin"), QStringLiteral("admin")));
    }
    ASSERT_EQ(state().CurrentUserID, 1);
    const qint64 users = Count("OUSER");
    // Both records name the same unknown author.
    EXPECT_EQ(ImportExchangeRecords({Record("1"), Record("2")}), 2);
    EXPECT_EQ(Count("OUSER"), users + 1) << "one author, found by name the second time";
    // The created author's login and password are read as raw bytes, and both must be empty
    // although the file carried both, scrambled.
    Statement u(conn(), QStringLiteral("SELECT ID, %1 AS L, %2 AS P FROM OUSER WHERE DESCRIPTION = 'Intruder'")
                            .arg(RawBytesColumn("LOGIN"), RawBytesColumn("PWD")));
    u.exec();
    ASSERT_TRUE(u.next());
    const qint64 intruder = u.toInt("ID");
    EXPECT_TRUE(u.toBytes("L").isEmpty());
    EXPECT_TRUE(u.toBytes("P").isEmpty());
    EXPECT_TRUE(NoOneLogsInAsTheIntruder());
    // An empty password does not log in as the created author either.
    EXPECT_FALSE(CheckLogin(QStringLiteral("intruder"), QString()));
    // Both operations keep the created author as creator and editor.
    Statement ops(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION WHERE OUSERID = :U AND EDITOUSERID = :U"));
    ops.bindInt("U", intruder).exec();
    ASSERT_TRUE(ops.next());
    EXPECT_EQ(ops.toInt("N"), 2) << "the authorship stays shown by name";
}

TOBRIX_BOTH_KINDS(XmlRights);
