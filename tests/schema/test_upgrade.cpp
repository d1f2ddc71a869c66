#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "legacydb.h"
#include "programsettings.h"
#include "programstate.h"
#include "schemainfo.h"
#include "statement.h"
#include "testdb.h"
#include "upgrade.h"

#include <gtest/gtest.h>

namespace {

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramDefaults();
        programSettings() = ProgramSettings{};
    }
    void TearDown() override { FreeDataModule(); }

    void open(const QString &path) { CreateDesktopDataModule(path); }

    // The indexes on the names the exchange import looks up.
    qint64 nameIndexes()
    {
        return scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('IX_ACCOUNT_DESCRIPTION', "
                      "'IX_ARTICLE_DESCRIPTION', 'IX_PROJECT_DESCRIPTION', 'IX_CONTRAGENT_DESCRIPTION', "
                      "'IX_OUSER_DESCRIPTION', 'IX_OCURRENCY_DESCRIPTION')");
    }
    static QString withoutStartIndexes(const QString &dump)
    {
        QStringList lines = dump.split(u'\n');
        lines.removeIf([](const QString &l) {
            return l.startsWith("index IX_") && (l.contains("_DESCRIPTION:") || l.startsWith("index IX_OPERATION_ODDRETURN:"));
        });
        return lines.join(u'\n');
    }

    qint64 scalar(const QString &sql)
    {
        Statement st(conn(), sql);
        st.exec();
        return st.next() ? st.value(0).toLongLong() : -1;
    }
};

struct StartCase {
    const char *name;
    int layout;          // schema layout of the fixture
    const char *tamper;  // extra SQL on the fixture
    const char *message; // nullptr: no message
    bool known = true;   // a version the upgrade knows: it gets the name indexes
};

const StartCase kStarts[] = {
    {"NoVersionTable", 0, "", kUpgradeDoneFullMessage},
    {"Version2", 2, "", kUpgradeDoneMessage},
    {"Version3", 3, "", kUpgradeDoneMessage},
    {"Version4", 4, "", kUpgradeDoneMessage},
    {"Version5", 5, "", kUpgradeDoneMessage},
    {"Version6", 6, "", kUpgradeDoneMessage},
    {"Version7", 7, "", kUpgradeDoneMessage},
    {"Version8", 8, "", nullptr},
    // an empty table reads as 0; like 1 it is left alone, whatever the layout
    {"EmptyVersionTable", 6, "DELETE FROM VERSION;", nullptr, false},
    {"Version1", 2, "UPDATE VERSION SET INFO = 1;", nullptr, false},
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpgradeFrom : public Upgrade, public ::testing::WithParamInterface<StartCase> {};

TEST_P(UpgradeFrom, EndsAtTheCurrentSchema)
{
    const StartCase &c = GetParam();
    const QString path = BuildLegacyDatabase(c.layout, QString::fromUtf8(c.tamper));
    ASSERT_FALSE(path.isEmpty());
    open(path);
    const QString before = DumpDesktopDatabase();

    FakeUi fake;
    ASSERT_NO_THROW(UpgradeSQLiteDatabase());

    if (!c.message) {
        EXPECT_TRUE(fake.messages.isEmpty());
        if (!c.known) {
            EXPECT_EQ(DumpDesktopDatabase(), before) << "nothing may change";
            return;
        }
        // The current version gets the name indexes and the odd return
        // dates' index it lacks, and nothing else.
        EXPECT_EQ(nameIndexes(), 6);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'IX_OPERATION_ODDRETURN'"), 1);
        EXPECT_EQ(withoutStartIndexes(DumpDesktopDatabase()), before);
        const QString indexed = DumpDesktopDatabase();
        UpgradeSQLiteDatabase();
        EXPECT_EQ(DumpDesktopDatabase(), indexed) << "a second start changes nothing";
        EXPECT_TRUE(fake.messages.isEmpty());
        return;
    }
    EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(nameIndexes(), 6);

    // The current tables and columns, nothing more, nothing less.
    EXPECT_EQ(ActualSchemaColumns(), ExpectedSchemaColumns(false));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VERSION"), 1);
    EXPECT_EQ(scalar("SELECT INFO FROM VERSION"), kDesktopSchemaVersion);

    // The registry: the old debt pages gone with their rights, the new ones
    // with the fixed ids, the journal's export, the debt pages' print/export.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORM WHERE ID IN (15, 16)"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTION WHERE ID BETWEEN 47 AND 50"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMRIGHT WHERE FORMID IN (15, 16)"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIONRIGHT WHERE ACTIONID BETWEEN 47 AND 50"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIONRIGHT WHERE ACTIONID > 50"), 0)
        << "new commands stay hidden until granted";
    const bool registryRebuilt = c.layout < 3;
    const char *names[] = {"Add", "Edit", "Delete", "Liquidate", "PartialLiquidate", "Total", "Select"};
    const char *captions[] = {"Новый долг", "Исправить", "Удалить", "Погасить", "Частично", "Итого", "Выборка"};
    for (int f = 0; f < 2; ++f) {
        Statement form(conn(), "SELECT FORMNAME, DESCRIPTION FROM FORM WHERE ID = :ID");
        form.bindInt("ID", 17 + f).exec();
        ASSERT_TRUE(form.next());
        EXPECT_EQ(form.toText("FORMNAME"), f ? "MainForm3" : "MainForm2");
        EXPECT_EQ(form.toText("DESCRIPTION"), f ? "Мы должны" : "Нам должны");
        for (int i = 0; i < 7; ++i) {
            Statement a(conn(), "SELECT ACTIONNAME, DESCRIPTION, FORMID FROM ACTION WHERE ID = :ID");
            a.bindInt("ID", 51 + 7 * f + i).exec();
            ASSERT_TRUE(a.next()) << 51 + 7 * f + i;
            EXPECT_EQ(a.toText("ACTIONNAME"), names[i]);
            EXPECT_EQ(a.toInt("FORMID"), 17 + f);
            if (registryRebuilt) {
                EXPECT_EQ(a.toText("DESCRIPTION"), QString::fromUtf8(captions[i]));
            }
        }
        for (const auto &[name, caption] : {std::pair{"Print", "Печать"}, std::pair{"Export", "Экспорт"}}) {
            Statement a(conn(), "SELECT COUNT(*) AS N FROM ACTION WHERE ACTIONNAME = :N AND "
                                         "DESCRIPTION = :D AND FORMID = :F");
            a.bindText("N", name).bindText("D", QString::fromUtf8(caption)).bindInt("F", 17 + f).exec();
            ASSERT_TRUE(a.next());
            EXPECT_EQ(a.toInt("N"), 1) << name << " of form " << 17 + f;
        }
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTION WHERE ID = 65 AND ACTIONNAME = 'Export' AND FORMID = 13 "
                     "AND DESCRIPTION = 'Экспорт'"),
              1);

    // Languages and the debt filters.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OLANGUAGE WHERE (ID = 1 AND DESCRIPTION = 'Русский' AND ISMAIN = 1) "
                     "OR (ID = 2 AND DESCRIPTION = 'English' AND ISMAIN = 0)"),
              2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DEBT WHERE ID IN (1, 2) AND INTERVAL = 0 AND ISACCOUNT = 0 "
                     "AND ACCOUNTID = 0"),
              2);

    // The contragent tree: the root group, and every older contragent in it.
    {
        Statement root(conn(), "SELECT DESCRIPTION, PARENTID, ISGROUP, OUSERID FROM CONTRAGENT WHERE ID = 0");
        root.exec();
        ASSERT_TRUE(root.next());
        EXPECT_EQ(root.toText("DESCRIPTION"), "Контрагенты");
        EXPECT_EQ(root.toInt("PARENTID"), -1);
        EXPECT_EQ(root.toInt("ISGROUP"), 1);
        EXPECT_EQ(root.toInt("OUSERID"), 1);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CONTRAGENT WHERE ID IN (1, 2) AND PARENTID = 0 AND ISGROUP = 0"), 2);
    if (c.layout >= 5) { // a tree built since is kept as it was
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM CONTRAGENT WHERE (ID = 3 AND ISGROUP = 1 AND PARENTID = 0) "
                         "OR (ID = 4 AND ISGROUP = 0 AND PARENTID = 3)"),
                  2);
    }

    // The new flags of existing rows are filled.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERATION WHERE ISSIGN IS NULL OR ISCOMMISSION IS NULL"), 0);
    if (c.layout >= 4) {
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OUSERPARAM WHERE ISOPERTYPE = 0 AND OPERTYPE = 0 "
                         "AND ISOPERKIND = 0 AND OPERKIND = 0"),
                  1);
    }

    // Every description reads in the stored-text encoding.
    for (const auto &[id, readable] : LegacyReadableDescriptions()) {
        Statement st(conn(), "SELECT DESCRIPTION FROM OPERATION WHERE ID = :ID");
        st.bindInt("ID", id).exec();
        ASSERT_TRUE(st.next());
        if (!readable) {
            EXPECT_TRUE(st.isNull("DESCRIPTION")) << id;
            continue;
        }
        EXPECT_EQ(DecodeStoredText(st.toText("DESCRIPTION")), *readable) << "operation " << id;
    }

    // A second start finds the current version and does nothing.
    const QString after = DumpDesktopDatabase();
    fake.messages.clear();
    UpgradeSQLiteDatabase();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(DumpDesktopDatabase(), after);
}

INSTANTIATE_TEST_SUITE_P(Starts, UpgradeFrom, ::testing::ValuesIn(kStarts),
                         [](const auto &info) { return std::string(info.param.name); });

struct FailCase {
    const char *name;
    int layout;
    const char *tamper;
    const char *errorPart; // of the failing statement's own error text
};

const FailCase kFailures[] = {
    // fails in the first batch of its path
    {"Version4ContragentHasNote", 4, "ALTER TABLE CONTRAGENT ADD NOTE varchar(2048);", "note"},
    // fails in the second batch, after the first wrote version 7
    {"OldestProjectHasNote", 0, "ALTER TABLE PROJECT ADD NOTE varchar(2048);", "note"},
    // fails after the version update, before the descriptions
    {"Version6HasIssignto", 6, "ALTER TABLE OPERATION ADD ISSIGNTO integer;", "issignto"},
    // fails in the middle of a batch of its own
    {"Version2RootGroupTaken", 2, "INSERT INTO CONTRAGENT (ID, DESCRIPTION) VALUES (0, 'x');", "CONTRAGENT.ID"},
};

void PrintTo(const FailCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpgradeFailure : public Upgrade, public ::testing::WithParamInterface<FailCase> {};

TEST_P(UpgradeFailure, LeavesTheFileAsItWas)
{
    const FailCase &c = GetParam();
    const QString path = BuildLegacyDatabase(c.layout, QString::fromUtf8(c.tamper));
    ASSERT_FALSE(path.isEmpty());
    open(path);
    const QString before = DumpDesktopDatabase();

    FakeUi fake;
    try {
        UpgradeSQLiteDatabase();
        FAIL() << "the upgrade must fail";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.errorPart), Qt::CaseInsensitive)) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains("already exists")) << "the failing statement's own error, not a later one";
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << "no success message";
    // Seen afresh from a new connection, as the next start would.
    FreeDataModule();
    open(path);
    EXPECT_EQ(DumpDesktopDatabase(), before);
}

INSTANTIATE_TEST_SUITE_P(Steps, UpgradeFailure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// Every upgrade path ends with the columns the program's description of
// each stored table gives: a text as long, a number as exact.
TEST_F(Upgrade, EveryPathEndsWithTheDescribedColumnSizes)
{
    for (int layout : {0, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(layout);
        const QString path = BuildLegacyDatabase(layout);
        ASSERT_FALSE(path.isEmpty());
        open(path);
        FakeUi fake;
        UpgradeSQLiteDatabase();
        const QStringList disagreeing = ColumnSizesDisagreeing();
        EXPECT_TRUE(disagreeing.isEmpty()) << disagreeing.join(u'\n').toStdString();
        FreeDataModule();
    }
}

TEST_F(Upgrade, ShippedDatabaseIsAlreadyCurrent)
{
    open(FreshDesktopCopy());
    const QString before = DumpDesktopDatabase();
    FakeUi fake;
    UpgradeSQLiteDatabase();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(DumpDesktopDatabase(), before);
}

// Dates stored as text by other tools: "dd.mm.yyyy" and ISO dates with a
// time turn into the form every date is bound in, an empty text into no
// date, at every start. A repayment date counts only on debt rows, the only
// ones the figures read it on. A text that is no date the program can read
// stays as it is and is named at every start, row and text.
TEST_F(Upgrade, TextDatesBecomeDatesAtEveryStart)
{
    open(FreshDesktopCopy());
    struct Case {
        int type;
        const char *operDate, *returnDate;       // stored; nullptr NULL
        const char *wantOperDate, *wantReturnDate; // after the start
    } cases[] = {
        {1, "25.02.2024", nullptr, "2024-02-25", nullptr},
        {6, "2024-02-25", "03.03.2024", "2024-02-25", "2024-03-03"},
        {7, "31.12.2023", "", "2023-12-31", nullptr},
        {6, "2024-02-25", "2024-03-03", "2024-02-25", "2024-03-03"},
        {6, "09.01.2024", "19.01.2024", "2024-01-09", "2024-01-19"},
        {1, "", nullptr, nullptr, nullptr},
        {2, "10.02.2024", "05.05.2024", "2024-02-10", "05.05.2024"},
        {1, "2.3.2024", nullptr, "2.3.2024", nullptr},
        {1, "2024-03-05 00:00:00", nullptr, "2024-03-05", nullptr},
        {6, "2024-03-05T00:00:00", "2024-03-06 17:45:10", "2024-03-05", "2024-03-06"},
        {7, "05.03.2024 10:00", "2024-03-07T08:00:00.250", "2024-03-05", "2024-03-07"},
        {1, "2024-03-05 25:00:00", nullptr, "2024-03-05 25:00:00", nullptr},
    };
    // The rows named: the one-digit day and the hour 25.
    const std::vector<size_t> unreadable = {7, 11};
    std::vector<qint64> ids;
    for (const Case &c : cases) {
        Statement st(conn(), "INSERT INTO OPERATION (OPERTYPE, OPERDATE, RETURNDATE, ACCOUNTID) "
                                      "VALUES (:T, :D, :R, 1)");
        st.bindInt("T", c.type);
        if (c.operDate)
            st.bindText("D", QString::fromLatin1(c.operDate));
        else
            st.bindNull("D", QMetaType::QString);
        if (c.returnDate)
            st.bindText("R", QString::fromLatin1(c.returnDate));
        else
            st.bindNull("R", QMetaType::QString);
        ids.push_back(st.execInsert("OPERATION"));
    }
    FakeUi fake;
    for (int start = 1; start <= 2; ++start) {
        UpgradeSQLiteDatabase();
        for (size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", case " << i);
            Statement st(conn(), "SELECT OPERDATE, RETURNDATE FROM OPERATION WHERE ID = :ID");
            st.bindInt("ID", ids[i]).exec();
            ASSERT_TRUE(st.next());
            const auto text = [&st](const char *column) {
                return st.isNull(column) ? QStringLiteral("NULL") : st.toText(column);
            };
            const auto want = [](const char *v) { return v ? QString::fromLatin1(v) : QStringLiteral("NULL"); };
            EXPECT_EQ(text("OPERDATE"), want(cases[i].wantOperDate));
            EXPECT_EQ(text("RETURNDATE"), want(cases[i].wantReturnDate));
        }
        ASSERT_EQ(fake.messages.size(), start) << "one message at each start";
        const QString &named = fake.messages.back();
        for (size_t i : unreadable)
            EXPECT_TRUE(named.contains(QStringLiteral("%1 OPERDATE: \"%2\"").arg(ids[i]).arg(cases[i].operDate)))
                << named.toStdString();
        // Each row once in each language.
        EXPECT_EQ(named.count(QStringLiteral("OPERDATE: ")), 2 * qsizetype(unreadable.size())) << named.toStdString();
        EXPECT_FALSE(named.contains(QStringLiteral("RETURNDATE"))) << named.toStdString();
    }
}

} // namespace
