// The one description of each stored table: every statement that writes
// such a table is made from it, it names the columns each kind has, and a
// value is held by its column exactly when the column's digits hold it.
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "programstate.h"
#include "schemainfo.h"
#include "statement.h"
#include "storedread.h"
#include "testdb.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Statements of the upgrades, fixed texts that bring an older database's
// rows to the current layout: they give a new or rebuilt column its first
// values for every row at once (constants, or another column copied), write
// the schema version, and put the registry's and the languages' fixed rows
// of their release in place. No value from a user or a file passes through
// them but the fixed descriptions they bind; NEWCOL takes descriptions that
// are checked against DESCRIPTION before they are bound.
const char *const kUpgradeSteps[] = {
    "src/schema/upgrade.cpp|UPDATE VERSION SET INFO=8;",
    "src/schema/upgradeserver.cpp|UPDATE OUSER SET PWD = NULL WHERE SRVUSER IS NULL",
    "src/schema/upgradeserver.cpp|UPDATE VERSION SET INFO=9",
    "src/schema/upgrade.cpp|UPDATE VERSION SET INFO=7;",
    "src/schema/upgrade.cpp|UPDATE VERSION SET INFO=6;",
    "src/schema/upgrade.cpp|INSERT INTO version (info) VALUES (7);",
    "src/schema/upgrade.cpp|INSERT INTO olanguage (id, description, ismain) VALUES (1, :DESCRIPTION1, 1);",
    "src/schema/upgrade.cpp|INSERT INTO olanguage (id, description, ismain) VALUES (2, :DESCRIPTION2, 0);",
    "src/schema/upgrade.cpp|INSERT INTO debt (id,",
    "src/schema/upgrade.cpp|DELETE FROM FORM WHERE FORM.ID=%1;",
    "src/schema/upgrade.cpp|DELETE FROM FORMRIGHT WHERE FORMRIGHT.FORMID=%1;",
    "src/schema/upgrade.cpp|DELETE FROM ACTION WHERE ACTION.ID=%1;",
    "src/schema/upgrade.cpp|DELETE FROM ACTIONRIGHT WHERE ACTIONRIGHT.ACTIONID=%1;",
    "src/schema/upgrade.cpp|INSERT INTO FORM (id, formname, description) VALUES (17, :DESCRIPTION3, :DESCRIPTION4);",
    "src/schema/upgrade.cpp|INSERT INTO FORM (id, formname, description) VALUES (18, :DESCRIPTION5, :DESCRIPTION6);",
    "src/schema/upgrade.cpp|INSERT INTO ACTION (id, actionname, description, formid) VALUES",
    "src/schema/upgrade.cpp|INSERT INTO ACTION (id, actionname, description, formid) VALUES (65, :DESCRIPTION65, "
    ":DESCRIPTION67, 13);",
    "src/schema/upgrade.cpp|INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE, PARENTID, ISGROUP)",
    "src/schema/upgrade.cpp|UPDATE CONTRAGENT SET PARENTID=0 WHERE ID>0",
    "src/schema/upgrade.cpp|UPDATE CONTRAGENT SET ISGROUP=0 WHERE ID>0",
    "src/schema/upgrade.cpp|UPDATE ouserparam SET isopertype=0;",
    "src/schema/upgrade.cpp|UPDATE ouserparam SET opertype=0;",
    "src/schema/upgrade.cpp|UPDATE ouserparam SET isoperkind=0;",
    "src/schema/upgrade.cpp|UPDATE ouserparam SET operkind=0;",
    "src/schema/upgrade.cpp|UPDATE operation SET issign=0;",
    "src/schema/upgrade.cpp|UPDATE operation SET iscommission=0;",
    "src/schema/upgrade.cpp|INSERT INTO ACTION (actionname, description, formid) VALUES (:DESCRIPTION1, "
    ":DESCRIPTION2, :FORMID);",
    "src/schema/upgradeserver.cpp|INSERT INTO \\\"ACTION\\",
    "src/schema/upgradeserver.cpp|INSERT INTO contragent (id, description, ouserid, editouserid, editdate, parentid, "
    "isgroup)\\n",
    "src/schema/upgradeserver.cpp|UPDATE contragent SET parentid=0 WHERE id>0",
    "src/schema/upgradeserver.cpp|UPDATE contragent SET isgroup=0 WHERE id>0",
    "src/schema/upgradeserver.cpp|UPDATE ouserparam SET isopertype=0",
    "src/schema/upgradeserver.cpp|UPDATE ouserparam SET opertype=0",
    "src/schema/upgradeserver.cpp|UPDATE ouserparam SET isoperkind=0",
    "src/schema/upgradeserver.cpp|UPDATE ouserparam SET operkind=0",
    "src/schema/upgradeserver.cpp|UPDATE operation SET issign=0",
    "src/schema/upgradeserver.cpp|UPDATE operation SET iscommission=0",
    "src/schema/upgradeserver.cpp|INSERT INTO ACTION (actionname, description, formid)",
    "src/schema/upgradeserver.cpp|UPDATE operation SET %1=newcol",
    "src/schema/upgradeserver.cpp|UPDATE operation SET newcol=%1",
    "src/schema/upgradeserver.cpp|UPDATE OPERATION SET NEWCOL=:NEWCOL WHERE ID=:ID",
    "src/schema/upgradeserver.cpp|UPDATE operation SET DESCRIPTION=newcol",
    "src/schema/upgradeserver.cpp|UPDATE VERSION SET INFO=6",
    "src/schema/upgradeserver.cpp|UPDATE VERSION SET INFO=7",
    "src/schema/upgradeserver.cpp|UPDATE VERSION SET INFO=8",
};


// The tables of both schemas, as their scripts create them.
QStringList SchemaTables()
{
    QStringList tables;
    const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+\"?(\\w+)"),
                                    QRegularExpression::CaseInsensitiveOption);
    for (const char *script : {"/sql/desktop_schema.sql", "/sql/server_schema.sql"}) {
        QFile f(QStringLiteral(TOBRIX_SOURCE_DIR) + QString::fromLatin1(script));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << script;
        for (auto m = create.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
            const QString t = m.next().captured(1).toUpper();
            if (!tables.contains(t))
                tables << t;
        }
    }
    return tables;
}

// Every INSERT, UPDATE or DELETE naming a table of either schema, or one
// named where the text is filled in ("%1") or joined on, as "file|statement
// from its verb to the end of its line".
QStringList HandWrittenWrites()
{
    const QRegularExpression write(
        QStringLiteral("(?:INSERT\\s+INTO|UPDATE|DELETE\\s+FROM)\\s+(?:(?:\\\\?\")?(?:%1)\\b|%\\d|\"\\s*\\)?\\s*\\+)"
                       "[^\\n\"]*")
            .arg(SchemaTables().join(u'|')),
        QRegularExpression::CaseInsensitiveOption);
    const QString root = QStringLiteral(TOBRIX_SOURCE_DIR);
    QStringList found;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (relative == QLatin1String("src/core/storedtable.cpp"))
            continue;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = write.globalMatch(text); m.hasNext();)
            found << relative + u'|' + m.next().captured(0).trimmed();
    }
    return found;
}

} // namespace

TEST(StoredTable, EveryStatementWritingATableComesFromTheDescription)
{
    QStringList allowed;
    for (const char *s : kUpgradeSteps)
        allowed << QString::fromUtf8(s);
    const QStringList found = HandWrittenWrites();
    for (const QString &w : found)
        EXPECT_TRUE(allowed.contains(w)) << "written by hand: " << w.toStdString();
    // The scan sees what it must: the allowed statements are found, so a
    // pattern that matched nothing cannot pass the test.
    for (const QString &a : allowed)
        EXPECT_TRUE(found.contains(a)) << "not found any more: " << a.toStdString();
}

// Every table of both schemas is described but the schema's own version,
// which the schema steps alone write.
TEST(StoredTable, EveryTableOfBothSchemasIsDescribed)
{
    const QStringList tables = SchemaTables();
    ASSERT_GE(tables.size(), 21) << "the scripts are read";
    for (const QString &t : tables) {
        if (t == QLatin1String("VERSION"))
            continue;
        EXPECT_NO_THROW(StoredTableNamed(t)) << t.toStdString();
    }
}

class StoredTableKinds : public BothKinds {};

// Each described column, by its name on the kind, is a column of the table;
// one the kind's dialect says the table lacks is not.
TEST_P(StoredTableKinds, EveryDescribedColumnIsInTheTableOnItsKind)
{
    for (const StoredTable *t : StoredTables()) {
        for (const StoredColumn &c : t->columns) {
            const QString name = t->columnOn(c.name, conn().dialect());
            SCOPED_TRACE((t->name + u'.' + name).toStdString());
            const auto read = [&] {
                Statement st(conn(), QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(name, t->name));
                st.exec();
            };
            if (conn().dialect().hasColumn(t->name, c.name))
                EXPECT_NO_THROW(read());
            else
                EXPECT_THROW(read(), DbError);
        }
    }
    EXPECT_EQ(OperationTable().columnOn(QStringLiteral("PLAN"), conn().dialect()),
              server() ? QStringLiteral("OPLAN") : QStringLiteral("PLAN"));
}

// The schema the kind is created from declares every described column as
// the description has it.
TEST_P(StoredTableKinds, TheSchemaDeclaresTheDescribedColumnSizes)
{
    const QStringList disagreeing = ColumnSizesDisagreeing();
    EXPECT_TRUE(disagreeing.isEmpty()) << disagreeing.join(u'\n').toStdString();
}

// What a written row holds is what was set: the largest amount, a date, a
// text at its column's length, NULL; a text one byte longer is refused.
TEST_P(StoredTableKinds, RowWrittenFromTheDescriptionHoldsWhatWasSet)
{
    state().CurrentUserID = 1;
    const QString number = QString(12, QChar(0x0416)) + u'9'; // 25 bytes of UTF-8
    StoredRow row(OperationTable());
    row.setInt("OPERTYPE", 1)
        .setDate("OPERDATE", QDate(2026, 5, 4))
        .setText("OPERNUMBER", number)
        .setNumber("SUMTO", 9999999999999.99)
        .setNumber("RATETO", 9999999.99999999)
        .setInt("PLAN", 1)
        .setNull("PAYSUM");
    const qint64 id = row.insert();
    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE ID = :ID"));
    st.bindInt("ID", id).exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toDate(QStringLiteral("OPERDATE")), QDate(2026, 5, 4));
    EXPECT_EQ(st.toText(QStringLiteral("OPERNUMBER")), number);
    EXPECT_EQ(st.toDouble(QStringLiteral("SUMTO")), 9999999999999.99);
    EXPECT_EQ(st.toDouble(QStringLiteral("RATETO")), 9999999.99999999);
    EXPECT_EQ(st.toInt(server() ? QStringLiteral("OPLAN") : QStringLiteral("PLAN")), 1);
    EXPECT_TRUE(st.isNull(QStringLiteral("PAYSUM")));
    st.finish();
    EXPECT_THROW(StoredRow(OperationTable()).setText("OPERNUMBER", number + u'1'), ValueRefused);

    StoredRow(OperationTable()).setNumber("SUMTO", -9999999999999.99).setNull("OPERDATE").update(id);
    st.bindInt("ID", id).exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toDouble(QStringLiteral("SUMTO")), -9999999999999.99);
    EXPECT_TRUE(st.isNull(QStringLiteral("OPERDATE")));
    EXPECT_EQ(st.toText(QStringLiteral("OPERNUMBER")), number);
}

// The users' rows and their rights from the description: the credentials
// as raw bytes (a NUL and a byte no UTF-8 text has, kept), a right under
// the server's own column name (FRIGHT, ARIGHT), and the server account
// where users are accounts; a kind without that column refuses a row
// naming it, and nothing is written.
TEST_P(StoredTableKinds, UsersAndTheirRightsAreWrittenFromTheDescription)
{
    state().CurrentUserID = 1;
    const QByteArray login("a\0\xff", 3);
    const qint64 user = StoredRow(UserTable())
                            .setText("DESCRIPTION", QStringLiteral("Clerk"))
                            .set("LOGIN", login)
                            .set("PWD", QByteArray(""))
                            .stampCreated()
                            .insert();
    {
        Statement st(conn(), QStringLiteral("SELECT %1 AS LOGIN, OUSERID FROM OUSER WHERE ID = :ID")
                                 .arg(conn().dialect().rawBytesColumn(QStringLiteral("LOGIN"))));
        st.bindInt("ID", user).exec();
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toBytes(QStringLiteral("LOGIN")), login);
        EXPECT_EQ(st.toInt(QStringLiteral("OUSERID")), 1);
    }
    const struct {
        const StoredTable *table;
        const char *target, *serverRight;
    } rights[] = {{&FormRightTable(), "FORMID", "FRIGHT"}, {&ActionRightTable(), "ACTIONID", "ARIGHT"}};
    for (const auto &r : rights) {
        SCOPED_TRACE(r.table->name.toStdString());
        const qint64 id = StoredRow(*r.table).setInt("OUSERID", user).setInt(r.target, 5).setInt("RIGHT", 1).insert();
        StoredRow(*r.table).setInt("RIGHT", 0).update(id);
        Statement st(conn(), QStringLiteral("SELECT %1 AS R FROM %2 WHERE ID = :ID AND OUSERID = :U AND %3 = 5")
                                 .arg(server() ? QString::fromLatin1(r.serverRight) : QStringLiteral("RIGHT"),
                                      r.table->name, QString::fromLatin1(r.target)));
        st.bindInt("ID", id).bindInt("U", user).exec();
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toInt(QStringLiteral("R")), 0);
    }
    StoredRow withAccount(UserTable());
    withAccount.setText("DESCRIPTION", QStringLiteral("Account")).setText("SRVUSER", QStringLiteral("CLERK_ACCOUNT"));
    const auto accounts = [] {
        Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM OUSER"));
        st.exec();
        return st.next() ? st.toInt(QStringLiteral("N")) : -1;
    };
    const qint64 before = accounts();
    if (!server()) {
        EXPECT_THROW(withAccount.insert(), DbError);
        EXPECT_THROW(withAccount.update(user), DbError);
        EXPECT_EQ(accounts(), before);
        return;
    }
    const qint64 id = withAccount.insert();
    EXPECT_EQ(StoredColumnText(UserTable(), QStringLiteral("SRVUSER"), {{QStringLiteral("ID"), id}}),
              QStringLiteral("CLERK_ACCOUNT"));
    EXPECT_EQ(accounts(), before + 1);
}

// A column reads as text by its type in the description, whichever table
// and caller: digits, a number without trailing zeros, a date as the dialogs
// show it, a text as stored, NULL as empty; the server's own column name
// (OPLAN) is the description's. No row gives the empty text quietly, a name
// the table has not is shown.
TEST_P(StoredTableKinds, AColumnReadsAsTextByItsType)
{
    FakeUi fake;
    state().CurrentUserID = 1;
    const qint64 id = StoredRow(OperationTable())
                          .setInt("OPERTYPE", 1)
                          .setDate("OPERDATE", QDate(2026, 2, 28))
                          .setText("OPERNUMBER", QStringLiteral("№ 7"))
                          .setNumber("SUMTO", 1234.5)
                          .setNumber("RATETO", 30.25)
                          .setNumber("SUMFROM", 0)
                          .setInt("PLAN", 1)
                          .setNull("RETURNDATE")
                          .setNull("PAYSUM")
                          .insert();
    const struct {
        const char *column;
        QString text;
    } cases[] = {
        {"OPERTYPE", "1"},    {"OPERDATE", "28.02.2026"}, {"opernumber", QStringLiteral("№ 7")},
        {"SUMTO", "1234.5"},  {"RATETO", "30.25"},       {"SUMFROM", "0"},
        {"PLAN", "1"},        {"RETURNDATE", ""},        {"PAYSUM", ""},
    };
    const StoredKeys row = {{QStringLiteral("ID"), id}};
    for (const auto &c : cases)
        EXPECT_EQ(StoredColumnText(OperationTable(), QString::fromLatin1(c.column), row), c.text) << c.column;
    EXPECT_EQ(StoredColumnText(OperationTable(), QStringLiteral("SUMTO"), {{QStringLiteral("ID"), id + 1}}), "");
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('|').toStdString();
    EXPECT_EQ(StoredColumnText(OperationTable(), QStringLiteral("OPLAN"), row), "");
    EXPECT_EQ(fake.messages.size(), 1);
}

// A read made from the description holds the rows its keys pick out, in
// the order asked, with each column under the kind's own name for it; a
// name the description or the kind's table lacks is refused before any
// statement runs.
TEST_P(StoredTableKinds, AReadFromTheDescriptionHoldsTheRowsItsKeysPickOut)
{
    state().CurrentUserID = 1;
    const auto add = [](qint64 operId, qint64 commission, const char *number, qint64 plan) {
        return StoredRow(OperationTable())
            .setInt("OPERTYPE", 1)
            .setInt("OPERID", operId)
            .setInt("ISCOMMISSION", commission)
            .setText("OPERNUMBER", QString::fromLatin1(number))
            .setInt("PLAN", plan)
            .insert();
    };
    const qint64 a = add(7, 1, "c", 1);
    const qint64 b = add(7, 0, "a", 0);
    const qint64 c = add(8, 1, "b", 1);
    add(9, 1, "d", 0);
    const struct {
        StoredKeys keys;
        QStringList order;
        std::vector<qint64> ids;
    } cases[] = {
        {{StoredKey("OPERID", 7)}, {"ID"}, {a, b}},
        {{StoredKey("OPERID", 7)}, {"OPERNUMBER"}, {b, a}},
        {{StoredKey("OPERID", 7), StoredKey("ISCOMMISSION", 1)}, {}, {a}},
        {{StoredKey("OPERID", {7, 8}), StoredKey("ISCOMMISSION", 1)}, {"OPERNUMBER"}, {c, a}},
        {{StoredKey("OPERID", 10)}, {"ID"}, {}},
    };
    const QString plan = conn().dialect().planColumn();
    for (const auto &k : cases) {
        StoredSelect st(OperationTable(), {"ID", "OPERNUMBER", "PLAN"}, k.keys, k.order);
        ASSERT_EQ(st.columnNames(), QStringList({"ID", "OPERNUMBER", plan}));
        std::vector<qint64> ids;
        while (st.next()) {
            ids.push_back(st.toInt("ID"));
            EXPECT_EQ(st.toInt(plan), ids.back() == b ? 0 : 1);
        }
        EXPECT_EQ(ids, k.ids) << st.sql().toStdString();
    }
    EXPECT_THROW(StoredSelectSql(OperationTable(), {"OPLAN"}), DbError);
    EXPECT_THROW(StoredSelectSql(OperationTable(), {"ID"}, {StoredKey("NOSUCH", 1)}), DbError);
    EXPECT_THROW(StoredSelectSql(OperationTable(), {"ID"}, {}, {"NOSUCH"}), DbError);
    if (!conn().dialect().hasColumn("OUSER", "SRVUSER")) {
        EXPECT_THROW(StoredSelectSql(UserTable(), {"SRVUSER"}), DbError);
    }
}

TOBRIX_BOTH_KINDS(StoredTableKinds);

// The column's digits decide, counted as the column holds the value: a
// value that rounds onto the limit fits, one that rounds past it does not.
TEST(StoredTable, NumberFitsWhenItsColumnHoldsItRounded)
{
    const StoredColumn &money = OperationTable().column(QStringLiteral("SUMFROM"));
    const StoredColumn &rate = OperationTable().column(QStringLiteral("RATEFROM"));
    const StoredColumn &currencyRate = CurrencyTable().column(QStringLiteral("RATE"));
    const StoredColumn &key = OperationTable().column(QStringLiteral("ACCOUNTID"));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const StoredColumn *column;
        double value;
        bool fits;
    } cases[] = {
        {&money, 9999999999999.99, true},
        {&money, -9999999999999.99, true},
        {&money, 9999999999999.994, true},
        {&money, 9999999999999.996, false},
        {&money, 10000000000000.0, false},
        {&money, 1234567890123456.0, false},
        {&money, 1.2345678901234568e19, false},
        {&money, 1e308, false},
        {&money, inf, false},
        {&money, std::nan(""), false},
        {&money, 0.0, true},
        {&rate, 9999999.99999999, true},
        {&rate, 10000000.0, false},
        {&currencyRate, 99999999999.9999, true},
        {&currencyRate, 100000000000.0, false},
        {&key, 2147483647.0, true},
        {&key, 2147483648.0, false},
        {&key, 1.5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column->name.toStdString() + " " + std::to_string(c.value));
        EXPECT_EQ(FitsColumn(*c.column, c.value), c.fits);
    }
    EXPECT_EQ(money.largestText(), QStringLiteral("9 999 999 999 999.99"));
    EXPECT_EQ(rate.largestText(), QStringLiteral("9 999 999.99999999"));
}

// A text is stored as given or refused, naming its field: half of a
// surrogate pair has no UTF-8, and a stored-text form holds only the code
// page's characters (whatever an engine would put in their place).
TEST(StoredTable, ATextIsRefusedWhenItsColumnCannotKeepItUnaltered)
{
    state().CurrentLanguageID = 1; // the refusals read in Russian
    const StoredColumn &name = ArticleTable().column(QStringLiteral("DESCRIPTION"));
    const StoredColumn &description = OperationTable().column(QStringLiteral("DESCRIPTION"));
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const QString pair = QStringLiteral("a\U0001F600b");
    struct Case {
        const StoredColumn *column;
        QString value;
        bool refused;
    } cases[] = {
        {&name, pair, false},
        {&name, QStringLiteral("Касса \u20AC \u00A0"), false},
        {&name, lone, true},
        {&name, QString(QChar(0xDC00)), true},
        {&description, EncodeStoredText(pair), false},
        {&description, EncodeStoredText(QStringLiteral("Зарплата")), false},
        {&description, EncodeStoredText(lone), true},
        {&description, QStringLiteral("\uFFFD"), true}, // a byte the code page left undecoded
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column->name.toStdString() + " " + c.value.toStdString());
        const auto refusal = ColumnRefusal(*c.column, c.value);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_EQ(refusal->column(), QStringLiteral("DESCRIPTION"));
            EXPECT_TRUE(refusal->text().contains(c.column == &name ? QStringLiteral("«Наименование»")
                                                                   : QStringLiteral("«Описание»")));
            EXPECT_THROW(StoredRow(c.column == &name ? ArticleTable() : OperationTable()).setText("DESCRIPTION", c.value),
                         ValueRefused);
        }
    }
    // What the encoding can carry comes back whole.
    EXPECT_EQ(DecodeStoredText(EncodeStoredText(pair)), pair);
}
