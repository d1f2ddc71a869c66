// The server schema upgrade on the Firebird test server: older databases
// built by our own SQL end with the current schema, the current version and
// those without a path stay untouched, and a run stopped by a failing statement can be
// repeated until it completes, with every description re-encoded once.
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "legacydb.h"
#include "legacyserverdb.h"
#include "programsettings.h"
#include "programstate.h"
#include "schemainfo.h"
#include "scriptrunner.h"
#include "statement.h"
#include "testdb.h"
#include "upgrade.h"
#include "upgradeserver.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class ServerUpgrade : public ::testing::Test {
protected:
    void TearDown() override
    {
        FreeDataModule();
        SetProgramDefaults();
    }

    // dm on the database at path, as the server road of start-up sets it.
    static void open(const QString &path)
    {
        SetProgramDefaults();
        programSettings() = ProgramSettings{};
        CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    }
};

// Fails or skips the test (by the house rule) when no database could be made.
#define REQUIRE_DATABASE(path, why)                                                                                   \
    do {                                                                                                              \
        if ((path).isEmpty()) {                                                                                       \
            if ((why).isEmpty() || ServerRequired())                                                                  \
                FAIL() << "no server database: " << (why).toStdString();                                              \
            GTEST_SKIP() << (why).toStdString();                                                                      \
        }                                                                                                             \
    } while (0)

// "decimal(10,8)", "varchar(255) UTF8" ...
QString declared(const QString &table, const QString &column)
{
    Statement st(conn(),
                 "SELECT F.RDB$FIELD_TYPE AS T, F.RDB$FIELD_PRECISION AS P, F.RDB$FIELD_SCALE AS S, "
                 "F.RDB$CHARACTER_LENGTH AS L, TRIM(CS.RDB$CHARACTER_SET_NAME) AS CS "
                 "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                 "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                 "WHERE RF.RDB$RELATION_NAME = :T AND RF.RDB$FIELD_NAME = :C");
    st.bindText("T", table).bindText("C", column).exec();
    if (!st.next())
        return QStringLiteral("missing");
    const int type = int(st.toInt("T"));
    if (type == 37)
        return QStringLiteral("varchar(%1) %2").arg(st.toInt("L")).arg(st.toText("CS"));
    if (st.toInt("S") < 0)
        return QStringLiteral("decimal(%1,%2)").arg(st.toInt("P")).arg(-st.toInt("S"));
    return type == 8 ? QStringLiteral("integer") : QStringLiteral("type %1").arg(type);
}

int version()
{
    const QStringList v = RowTexts("SELECT INFO FROM VERSION");
    return v.size() == 1 ? v[0].toInt() : -v.size();
}

qint64 scalar(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
    return st.next() ? st.value(0).toLongLong() : -1;
}

qint64 round8(double v)
{
    return std::llround(v * 1e8);
}

// The indexes that give the journal its order, as the schema script makes them.
const QStringList kJournalOrderIndexes = {
    "OPERATION|IX_OPERATION_ACCDATEID|0|0|ACCOUNTID",      "OPERATION|IX_OPERATION_ACCDATEID|0|0|OPERDATE",
    "OPERATION|IX_OPERATION_ACCDATEID|0|0|ID",             "OPERATION|IX_OPERATION_ACCDATEID_DESC|1|0|ACCOUNTID",
    "OPERATION|IX_OPERATION_ACCDATEID_DESC|1|0|OPERDATE",  "OPERATION|IX_OPERATION_ACCDATEID_DESC|1|0|ID",
    "OPERATION|IX_OPERATION_DATEID|0|0|OPERDATE",          "OPERATION|IX_OPERATION_DATEID|0|0|ID",
    "OPERATION|IX_OPERATION_DATEID_DESC|1|0|OPERDATE",     "OPERATION|IX_OPERATION_DATEID_DESC|1|0|ID",
    "OPERATION|IX_OPERATION_ID_DESC|1|0|ID",
};

QStringList journalOrderIndexes()
{
    return ServerIndexes().filter(QRegularExpression("^OPERATION\\|IX_OPERATION_(ACC)?DATEID|^OPERATION\\|IX_OPERATION_ID_"));
}

// Everything a database upgraded from the layout must hold.
void expectCurrentVersion(int layout)
{
    SCOPED_TRACE(testing::Message() << "from version " << layout);
    EXPECT_EQ(version(), kServerSchemaVersion);

    const SchemaColumns expected = ExpectedSchemaColumns(true);
    ASSERT_GE(expected.size(), 21u);
    const SchemaColumns actual = ActualSchemaColumns();
    for (const auto &[table, cols] : expected) {
        const auto it = actual.find(table);
        ASSERT_TRUE(it != actual.end()) << "missing table " << table.toStdString();
        EXPECT_EQ(it->second, cols) << "columns of " << table.toStdString();
    }
    EXPECT_EQ(actual.size(), expected.size()) << "no table beyond the schema's";

    for (const char *c : {"RATETO", "RATEFROM", "COMMISSION"})
        EXPECT_EQ(declared("OPERATION", c), "decimal(15,8)") << c;
    EXPECT_EQ(declared("OPERATION", "COMMISSIONTO"), layout == 5 ? "decimal(15,8)" : "decimal(15,2)");
    EXPECT_EQ(declared("OPERATION", "DESCRIPTION"), "varchar(255) UTF8");
    // The names the exchange import looks up are indexed.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN ('IX_ACCOUNT_DESCRIPTION', "
                     "'IX_ARTICLE_DESCRIPTION', 'IX_PROJECT_DESCRIPTION', 'IX_CONTRAGENT_DESCRIPTION', "
                     "'IX_OUSER_DESCRIPTION', 'IX_OCURRENCY_DESCRIPTION')"),
              6);
    EXPECT_EQ(declared("OPERATION", "COMMISSIONSUM"), "decimal(15,2)");
    // The journal's order by day (all accounts or one) and by key, both ways.
    EXPECT_EQ(journalOrderIndexes(), kJournalOrderIndexes);

    // Descriptions: unscrambled, trimmed, in the stored-text encoding, once.
    for (const LegacyDescription &d : LegacyDescriptionCases()) {
        Statement st(conn(), "SELECT DESCRIPTION, RATETO, RATEFROM FROM OPERATION WHERE ID = :ID");
        st.bindInt("ID", d.id).exec();
        ASSERT_TRUE(st.next()) << d.id;
        if (d.readable) {
            EXPECT_FALSE(st.isNull("DESCRIPTION")) << d.id;
            EXPECT_EQ(DecodeStoredText(st.toText("DESCRIPTION")), *d.readable) << d.id;
            EXPECT_EQ(st.toText("DESCRIPTION"), EncodeStoredText(*d.readable)) << d.id;
        } else {
            EXPECT_TRUE(st.isNull("DESCRIPTION")) << d.id;
        }
        EXPECT_EQ(round8(st.toDouble("RATETO")), round8(LegacyServerRateTo(d.id))) << d.id;
        EXPECT_EQ(round8(st.toDouble("RATEFROM")), round8(LegacyServerRateFrom(d.id))) << d.id;
    }
    EXPECT_EQ(scalar("SELECT RATEFROM FROM OPERATION WHERE ID = 20"), 1) << "the debt's rate";
    if (layout == 5) {
        Statement st(conn(), "SELECT COMMISSION FROM OPERATION WHERE ID = 1");
        st.exec();
        ASSERT_TRUE(st.next());
        EXPECT_EQ(round8(st.toDouble("COMMISSION")), round8(1.25)) << "the percent keeps its value";
    }

    // The contragent tree.
    if (layout == 5) {
        EXPECT_EQ(RowTexts("SELECT ID, PARENTID, ISGROUP FROM CONTRAGENT ORDER BY ID"),
                  (QStringList{"0|-1|1", "1|0|0", "2|0|0", "3|0|1", "4|3|0"}));
    } else {
        EXPECT_EQ(RowTexts("SELECT ID, PARENTID, ISGROUP FROM CONTRAGENT ORDER BY ID"),
                  (QStringList{"0|-1|1", "1|0|0", "2|0|0"}));
        EXPECT_EQ(RowTexts("SELECT DESCRIPTION, OUSERID, EDITOUSERID FROM CONTRAGENT WHERE ID = 0"),
                  QStringList{QStringLiteral("Контрагенты|1|1")});
    }

    // Filter kinds and commission flags of the rows that existed.
    if (layout == 4 || layout == 5) {
        EXPECT_EQ(RowTexts("SELECT OUSERID, ACCOUNTID, ISOPERTYPE, OPERTYPE, ISOPERKIND, OPERKIND FROM OUSERPARAM"),
                  QStringList{"1|1|0|0|0|0"});
    } else {
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OUSERPARAM"), 0);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERATION WHERE ID < 20 AND (ISSIGN <> 0 OR ISCOMMISSION <> 0 "
                     "OR ISSIGN IS NULL OR ISCOMMISSION IS NULL)"),
              0);
    // Version 5 had its flags already; its debt row keeps an empty flag.
    EXPECT_EQ(RowTexts("SELECT ISCOMMISSION FROM OPERATION WHERE ID = 20"), QStringList{layout == 5 ? "NULL" : "0"});

    // The registry.
    EXPECT_EQ(RowTexts("SELECT ACTIONNAME, DESCRIPTION, FORMID FROM ACTION WHERE ID = 65"),
              QStringList{QStringLiteral("Export|Экспорт|13")});
    EXPECT_EQ(RowTexts("SELECT TRIM(F.FORMNAME) || ':' || TRIM(A.ACTIONNAME), COUNT(*) FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                   "WHERE A.ACTIONNAME IN ('Print', 'Export') AND F.ID IN (17, 18) GROUP BY 1 ORDER BY 1"),
              (QStringList{"MainForm2:Export|1", "MainForm2:Print|1", "MainForm3:Export|1", "MainForm3:Print|1"}));
    EXPECT_GT(scalar("SELECT MIN(ID) FROM ACTION WHERE ACTIONNAME = 'Print'"), 65) << "ids from the new generator";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIONRIGHT A JOIN ACTION C ON C.ID = A.ACTIONID WHERE C.ACTIONNAME = 'Print'"), 0);

    // Rows inserted without an id get one above every existing one.
    for (const char *table : {"ACTION", "FORM"}) {
        const qint64 highest = scalar(QStringLiteral("SELECT MAX(ID) FROM %1").arg(table));
        Statement st(conn(), QStringLiteral("INSERT INTO %1 (DESCRIPTION) VALUES ('x')").arg(table));
        EXPECT_GT(st.execInsert(table), highest) << table;
    }
}

TEST_F(ServerUpgrade, CurrentDatabaseHasNothingToDo)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    open(path);
    const QString before = DumpServerDatabase();
    FakeUi fake;
    UpgradeFirebirdDatabase();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(DumpServerDatabase(), before);
}

// A database of the previous version, some of the journal's indexes made
// by a run that stopped: it gets the missing ones and the version, and ends
// as the schema script makes it.
TEST_F(ServerUpgrade, PreviousVersionGetsTheJournalOrderIndexes)
{
    for (const int dropped : {5, 2}) {
        SCOPED_TRACE(testing::Message() << dropped << " indexes missing");
        QString why;
        const QString path = FreshServerDatabase(&why);
        REQUIRE_DATABASE(path, why);
        open(path);
        const QString fresh = DumpServerDatabase();
        ASSERT_EQ(journalOrderIndexes(), kJournalOrderIndexes) << "the schema script makes them";
        const char *names[] = {"IX_OPERATION_ID_DESC", "IX_OPERATION_DATEID", "IX_OPERATION_DATEID_DESC",
                               "IX_OPERATION_ACCDATEID", "IX_OPERATION_ACCDATEID_DESC"};
        for (int i = 0; i < dropped; ++i)
            Statement(conn(), QStringLiteral("DROP INDEX %1").arg(QLatin1String(names[i]))).exec();
        Statement(conn(), "UPDATE VERSION SET INFO = 7").exec();
        FreeDataModule();
        open(path);
        FakeUi fake;
        UpgradeFirebirdDatabase();
        EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(kUpgradeDoneMessage)});
        EXPECT_EQ(version(), kServerSchemaVersion);
        EXPECT_EQ(DumpServerDatabase(), fresh);
        FreeDataModule();
    }
}

TEST_F(ServerUpgrade, VersionsWithoutAPathAreLeftAlone)
{
    const struct {
        const char *sql;
        const char *what;
    } cases[] = {
        {"DELETE FROM VERSION;", "an empty table"},
        {"UPDATE VERSION SET INFO = 2;", "version 2"},
        {"UPDATE VERSION SET INFO = 1;", "version 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const QString path = FreshServerDatabase(&why);
        REQUIRE_DATABASE(path, why);
        open(path);
        Statement(conn(), QString::fromLatin1(c.sql).chopped(1)).exec();
        const QString before = DumpServerDatabase();
        FakeUi fake;
        UpgradeFirebirdDatabase();
        EXPECT_TRUE(fake.messages.isEmpty());
        EXPECT_EQ(DumpServerDatabase(), before);
        FreeDataModule();
    }
}

TEST_F(ServerUpgrade, MissingVersionTableEndsWithTheStatementsError)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    open(path);
    Statement(conn(), "DROP TABLE VERSION").exec();
    const QString before = DumpServerDatabase();
    FakeUi fake;
    try {
        UpgradeFirebirdDatabase();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().contains("VERSION")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("SELECT INFO FROM VERSION ORDER BY INFO")) << e.text().toStdString();
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << "no success message";
    EXPECT_EQ(DumpServerDatabase(), before);
}

// A database the previous release brought to the current version keeps its
// rates and percents as decimal(10,8): the administrator's next login
// declares them with the digits the program checks, each value as it was,
// without a word, and the login after finds nothing to do.
TEST_F(ServerUpgrade, CurrentVersionGetsTheDescribedDigitsOfItsRates)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    REQUIRE_DATABASE(path, why);
    open(path);
    Statement(conn(), "INSERT INTO OPERATION (ID, OPERTYPE, RATETO, RATEFROM) VALUES (1, 1, 1234567.12345678, 0.00000001)")
        .exec();
    // As the earlier upgrade declared them, through a copy of the values;
    // the rights trigger that reads them is set aside meanwhile and comes
    // back with the rights script.
    Statement(conn(), "CREATE OR ALTER TRIGGER TBX_OPERATION_RIGHTS FOR OPERATION ACTIVE BEFORE INSERT OR UPDATE OR DELETE "
                      "POSITION 10 AS BEGIN END")
        .exec();
    for (const char *c : {"RATETO", "RATEFROM"}) {
        for (const QString &sql : {QStringLiteral("ALTER TABLE OPERATION ADD NEWCOL decimal(10,8)"),
                                   QStringLiteral("UPDATE OPERATION SET NEWCOL = %1"),
                                   QStringLiteral("ALTER TABLE OPERATION DROP %1"),
                                   QStringLiteral("ALTER TABLE OPERATION ADD %1 decimal(10,8)"),
                                   QStringLiteral("UPDATE OPERATION SET %1 = NEWCOL"),
                                   QStringLiteral("ALTER TABLE OPERATION DROP NEWCOL")})
            Statement(conn(), sql.contains(u'%') ? sql.arg(QLatin1String(c)) : sql).exec();
        ASSERT_EQ(declared("OPERATION", c), "decimal(10,8)") << c;
    }
    QFile rights(QStringLiteral(TOBRIX_SOURCE_DIR "/sql/server_rights.sql"));
    ASSERT_TRUE(rights.open(QIODevice::ReadOnly));
    RunSqlScript(conn(), QString::fromUtf8(rights.readAll()), {}, false);
    FreeDataModule();
    open(path);
    FakeUi fake;
    UpgradeFirebirdDatabase();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(version(), kServerSchemaVersion);
    for (const char *c : {"RATETO", "RATEFROM"})
        EXPECT_EQ(declared("OPERATION", c), "decimal(15,8)") << c;
    const QStringList disagreeing = ColumnSizesDisagreeing();
    EXPECT_TRUE(disagreeing.isEmpty()) << disagreeing.join(u'\n').toStdString();
    Statement st(conn(), "SELECT RATETO, RATEFROM FROM OPERATION WHERE ID = 1");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(round8(st.toDouble("RATETO")), round8(1234567.12345678));
    EXPECT_EQ(round8(st.toDouble("RATEFROM")), 1);
    st.finish();

    const QString after = DumpServerDatabase();
    UpgradeFirebirdDatabase();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(DumpServerDatabase(), after);
}

class ServerUpgradeFrom : public ServerUpgrade, public ::testing::WithParamInterface<int> {};

TEST_P(ServerUpgradeFrom, EndsWithTheCurrentSchema)
{
    const int layout = GetParam();
    QString why;
    const QString path = BuildLegacyServerDatabase(layout, {}, &why);
    REQUIRE_DATABASE(path, why);
    open(path);
    ASSERT_EQ(version(), layout);
    FakeUi fake;
    UpgradeFirebirdDatabase();
    const QString done = QString::fromUtf8(kUpgradeDoneMessage);
    if (layout == 3) {
        EXPECT_EQ(fake.messages, (QStringList{QString::fromUtf8(kServerAction65Statement), done}))
            << "the statement is shown before it runs";
    } else {
        EXPECT_EQ(fake.messages, QStringList{done});
    }
    expectCurrentVersion(layout);

    // A second start finds the current version: nothing runs.
    const QString after = DumpServerDatabase();
    fake.messages.clear();
    UpgradeFirebirdDatabase();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(DumpServerDatabase(), after);
}

// Every upgrade path ends with the columns the program's description of
// each stored table gives: a text as long, a number as exact.
TEST_P(ServerUpgradeFrom, EndsWithTheDescribedColumnSizes)
{
    QString why;
    const QString path = BuildLegacyServerDatabase(GetParam(), {}, &why);
    REQUIRE_DATABASE(path, why);
    open(path);
    FakeUi fake;
    UpgradeFirebirdDatabase();
    // Versions 3 and 4 got the arriving side's commission percent with two
    // decimals when the column came (a dialog never types more); version 5
    // and a new database hold eight.
    QStringList expected;
    if (GetParam() < 5)
        expected << QStringLiteral("OPERATION.COMMISSIONTO: described 8 decimals, declared 2");
    const QStringList disagreeing = ColumnSizesDisagreeing();
    EXPECT_EQ(disagreeing, expected) << disagreeing.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Versions, ServerUpgradeFrom, ::testing::Values(3, 4, 5),
                         [](const auto &info) { return "V" + std::to_string(info.param); });

// A statement that fails part-way stops the upgrade with its own text; the
// database keeps its old version, and once the cause is gone the next run
// completes it with the same result as an undisturbed one.
TEST_F(ServerUpgrade, StoppedRunIsCompletedByTheNextOne)
{
    const struct {
        int layout;
        const char *obstacle;
        const char *removal;
        const char *failing; // the statement the error names
        const char *where;
    } cases[] = {
        {4, "CREATE VIEW V_RATEFROM AS SELECT RATEFROM FROM OPERATION;", "DROP VIEW V_RATEFROM;",
         "ALTER TABLE operation DROP RATEFROM", "between the rates, a copy in NEWCOL"},
        {5, "CREATE VIEW V_DESCRIPTION AS SELECT DESCRIPTION FROM OPERATION;", "DROP VIEW V_DESCRIPTION;",
         "ALTER TABLE operation DROP description", "after the new descriptions were made"},
        {3, "ALTER TABLE VERSION ADD CONSTRAINT CK_VERSION_STOP CHECK (INFO < 6);",
         "ALTER TABLE VERSION DROP CONSTRAINT CK_VERSION_STOP;", "UPDATE VERSION SET INFO=6",
         "in the last transaction, the description column re-declared"},
        {3,
         "CREATE EXCEPTION E_STOP 'stopped';\n"
         "SET TERM ^ ;\n"
         "CREATE TRIGGER TR_STOP FOR CONTRAGENT ACTIVE BEFORE UPDATE POSITION 5 AS BEGIN EXCEPTION E_STOP; END^\n"
         "SET TERM ; ^",
         "DROP TRIGGER TR_STOP;", "UPDATE contragent SET parentid=0 WHERE id>0", "in the contragent tree, after the first step"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        QString why;
        const QString path = BuildLegacyServerDatabase(c.layout, QString::fromLatin1(c.obstacle), &why);
        REQUIRE_DATABASE(path, why);
        open(path);
        {
            FakeUi fake;
            try {
                UpgradeFirebirdDatabase();
                ADD_FAILURE() << "no error";
            } catch (const DbError &e) {
                EXPECT_TRUE(e.text().contains(QString::fromLatin1(c.failing))) << e.text().toStdString();
            }
            EXPECT_FALSE(fake.messages.contains(QString::fromUtf8(kUpgradeDoneMessage)));
            EXPECT_EQ(version(), c.layout) << "the old version stays until the end";
        }
        Statement(conn(), QString::fromLatin1(c.removal).chopped(1)).exec();
        // A new start on a new connection.
        FreeDataModule();
        open(path);
        {
            FakeUi fake;
            UpgradeFirebirdDatabase();
            EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(kUpgradeDoneMessage)})
                << "the export right's statement ran in the first run and is not shown again";
            expectCurrentVersion(c.layout);
        }
        FreeDataModule();
    }
}

} // namespace
