/*
 * Checks a newly made database of either kind, server or desktop as server() reports, against what
 * the program expects of it. It must hold every expected table with exactly its columns, the seed
 * rows the program reads at start, and the registry of forms and actions with the administrator's
 * rights over them. Each test reads through the fixture's scalar helper, which runs one query and
 * returns the first column of its first row, or -1 when no row comes back, so a missing row shows
 * up as a failed comparison of numbers.
 */
#include "dmunit.h"
#include "programstate.h"
#include "schemainfo.h"
#include "statement.h"
#include "testdb.h"
#include "upgrade.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>
#include <map>
#include <set>

class ShippedDatabase : public BothKinds {
protected:
    qint64 scalar(const QString &sql)
    {
        Statement st(conn(), sql);
        st.exec();
        // -1 comes back only when the query yields no row at all; a COUNT always yields one, so
        // the count checks below compare real numbers.
        return st.next() ? st.value(0).toLongLong() : -1;
    }
};

TEST_P(ShippedDatabase, HoldsEveryTableAndColumn)
{
    const SchemaColumns expected = ExpectedSchemaColumns(server());
    // At least 21 tables are expected, so an expected list that came back empty or short fails
    // here rather than letting the loop pass with nothing checked.
    ASSERT_GE(expected.size(), 21u);
    const SchemaColumns actual = ActualSchemaColumns();
    // Only expected tables are looked up, so extra tables in the database pass; the columns of
    // each one must match exactly.
    for (const auto &[table, cols] : expected) {
        const auto it = actual.find(table);
        ASSERT_TRUE(it != actual.end()) << "missing table " << table.toStdString();
        EXPECT_EQ(it->second, cols) << "columns of " << table.toStdString();
    }
}

TEST_P(ShippedDatabase, HoldsTheRowsTheProgramReliesOn)
{
    // The highest VERSION entry must equal the schema version of this kind, and that version
    // differs between server and desktop.
    EXPECT_EQ(scalar("SELECT MAX(INFO) FROM VERSION"), server() ? kServerSchemaVersion : kDesktopSchemaVersion);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OUSER WHERE ID = 1"), 1);
    {
        Statement st(conn(), "SELECT LOGIN FROM OUSER WHERE ID = 1");
        st.exec();
        ASSERT_TRUE(st.next());
        EXPECT_TRUE(st.toBytes("LOGIN").isEmpty()) << "first run: empty login";
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCURRENCY WHERE ID IN (1, 2)"), 2);
    {
        Statement st(conn(), "SELECT RATE, CURRUNIT FROM OCURRENCY WHERE ID = 2");
        st.exec();
        ASSERT_TRUE(st.next());
        EXPECT_GT(st.toDouble("RATE"), 0.0);
        EXPECT_FALSE(st.toText("CURRUNIT").isEmpty());
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACCOUNT WHERE ID = 1"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ARTICLE WHERE ID IN (1, 2)"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PROJECT WHERE ID IN (1, 2, 3)"), 3);
    {
        // Ordered by ID so that the root group (ID 0, PARENTID -1) comes first and the first
        // contragent (ID 1, under it) comes second.
        Statement st(conn(),
                     "SELECT ID, DESCRIPTION, ISGROUP, PARENTID, OUSERID, EDITOUSERID FROM CONTRAGENT ORDER BY ID");
        st.exec();
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toInt("ID"), 0);
        EXPECT_EQ(st.toText("DESCRIPTION"), QStringLiteral("Контрагенты"));
        EXPECT_EQ(st.toInt("ISGROUP"), 1);
        EXPECT_EQ(st.toInt("PARENTID"), -1);
        EXPECT_EQ(st.toInt("OUSERID"), 1);
        EXPECT_EQ(st.toInt("EDITOUSERID"), 1);
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toInt("ID"), 1);
        EXPECT_EQ(st.toInt("ISGROUP"), 0);
        EXPECT_EQ(st.toInt("PARENTID"), 0);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DEBT WHERE ID IN (1, 2)"), 2);
    // Together with the check above it, this means DEBT holds the rows 1 and 2 and nothing else.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DEBT"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OLANGUAGE WHERE (ID = 1 AND ISMAIN = 1) OR (ID = 2 AND ISMAIN = 0)"), 2);
}

TEST_P(ShippedDatabase, RegistryAndAdministratorRights)
{
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTION"), 49);
    struct Fixed {
        int id;
        const char *form, *action;
    };
    // Each of these IDs must name this action on this form, looked up through the join of ACTION
    // to FORM.
    const Fixed fixed[] = {{51, "MainForm2", "Add"}, {52, "MainForm2", "Edit"}, {53, "MainForm2", "Delete"},
                           {54, "MainForm2", "Liquidate"}, {55, "MainForm2", "PartialLiquidate"},
                           {56, "MainForm2", "Total"}, {57, "MainForm2", "Select"}, {58, "MainForm3", "Add"},
                           {59, "MainForm3", "Edit"}, {60, "MainForm3", "Delete"}, {61, "MainForm3", "Liquidate"},
                           {62, "MainForm3", "PartialLiquidate"}, {63, "MainForm3", "Total"},
                           {64, "MainForm3", "Select"}, {65, "MainForm", "Export"}};
    for (const Fixed &f : fixed) {
        Statement st(conn(), "SELECT A.ACTIONNAME, F.FORMNAME FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                      "WHERE A.ID = :ID");
        st.bindInt("ID", f.id).exec();
        ASSERT_TRUE(st.next()) << f.id;
        EXPECT_EQ(st.toText("ACTIONNAME"), f.action) << f.id;
        EXPECT_EQ(st.toText("FORMNAME"), f.form) << f.id;
    }
    const std::pair<int, const char *> forms[] = {{13, "MainForm"}, {17, "MainForm2"}, {18, "MainForm3"}};
    for (const auto &[id, name] : forms) {
        Statement st(conn(), "SELECT FORMNAME FROM FORM WHERE ID = :ID");
        st.bindInt("ID", id).exec();
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toText("FORMNAME"), name);
    }
    // The rights column is named ARIGHT and FRIGHT on the server and RIGHT on desktop, so the
    // query text is built per kind; user 1 must hold all 49 actions and exactly the nine listed
    // forms.
    const QString right = server() ? "ARIGHT" : "RIGHT";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIONRIGHT WHERE OUSERID = 1 AND " + right + " = 1"), 49);
    const QString fright = server() ? "FRIGHT" : "RIGHT";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMRIGHT R JOIN FORM F ON F.ID = R.FORMID WHERE R.OUSERID = 1 AND R." +
                     fright +
                     " = 1 AND F.FORMNAME IN ('ArticleListForm', 'ProjectListForm', 'ContragentListForm', "
                     "'AccountListForm', 'CurrencyListForm', 'MainForm', 'MainForm1', 'MainForm2', 'MainForm3')"),
              9);
}

TOBRIX_BOTH_KINDS(ShippedDatabase);
