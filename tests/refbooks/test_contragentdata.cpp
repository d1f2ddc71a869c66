/*
 * Tests the contragent reference book against each database kind that the parametrised fixture
 * provides, plus two database-free rule tests. SetUp builds a small group hierarchy and six
 * contragents, and each data test reads them back through the list query, the group tree, the
 * group editing calls and the contragent writers. Lists are compared after sorting, so only their
 * contents are checked. The database-free tests feed literal values to the change check and the
 * tree builder.
 */
#include "contragentdata.h"
#include "refbooktest.h"

#include "common.h"
#include "fakeui.h"
#include "sqltext.h"
#include "testdb.h"
#include "textutil.h"

#include <QDate>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A parent of 0 files the group under the root, as SetUp does for the top-level groups.
qint64 insertGroupRow(const QString &name, qint64 parent)
{
    return InsertGroup("CONTRAGENT", name, parent);
}

QStringList listed(const QString &search, qint64 group)
{
    // The query sorts by DESCRIPTION ascending, and the search text and group id filter the rows.
    const RowSet rs = LoadRows(ContragentListQuery("DESCRIPTION", "ASC", search, group));
    QStringList n;
    for (int r = 0; r < rs.size(); ++r)
        n << rs.text(r, "DESCRIPTION");
    return n;
}

} // namespace

class ContragentData : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // When the database kind is skipped, nothing is inserted and the group ids stay 0.
        if (IsSkipped())
            return;
        SetMessageTexts(1);
        g1 = insertGroupRow("Поставщики", 0);
        // g2 is nested under g1, so g1's list must not show g2's member.
        g2 = insertGroupRow("Оптовые", g1);
        empty = insertGroupRow("Пустая", 0);
        InsertContragent("ООО Ромашка", "", g1);
        InsertContragent("Скидка 50%", "", g1);
        InsertContragent("Скидка 50 процентов", "", g2);
        // These three root-level names hold LIKE wildcards and the escape character, so the search
        // cases can check that each one is matched literally.
        InsertContragent("a_b", "", 0);
        InsertContragent("axb", "", 0);
        InsertContragent("c\\d", "", 0);
    }
    qint64 g1 = 0, g2 = 0, empty = 0;
};
TOBRIX_BOTH_KINDS(ContragentData);

TEST_P(ContragentData, ListShowsContragentsOfOneGroupWhoseNamesContainTheText)
{
    // The row with ID 1 exists beyond the six inserted contragents, and its name is read so that
    // the root case can include it.
    const QString one = GetDescriptionByID("CONTRAGENT", 1);
    struct Case {
        const char *what;
        QString search;
        qint64 group;
        QStringList names;
    };
    // Group 0 lists every contragent in every group, while any other group lists only its direct
    // members; the group 'empty' has none.
    const Case cases[] = {
        {"root: every contragent, no group", "", 0,
         QStringList{"ООО Ромашка", "Скидка 50 процентов", "Скидка 50%", "a_b", "axb", "c\\d", one}},
        {"a group: its direct members only", "", g1, {"ООО Ромашка", "Скидка 50%"}},
        {"a group of groups", "", empty, {}},
        {"'50%' is literal", "50%", 0, {"Скидка 50%"}},
        {"'_' is literal", "_", 0, {"a_b"}},
        {"the escape character is literal", "\\", 0, {"c\\d"}},
        {"search within a group", "50", g2, {"Скидка 50 процентов"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList expected = c.names;
        QStringList got = listed(c.search, c.group);
        // Both lists are sorted in memory, so the order from the SQL sort does not affect the
        // comparison.
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected);
    }
    const RowSet rs = LoadRows(ContragentListQuery("GROUPDESC", "DESC", "", g1));
    EXPECT_EQ(rs.text(0, "GROUPDESC"), QStringLiteral("Поставщики"));
    EXPECT_EQ(rs.value(0, "ISGROUP").toInt(), 0);
    EXPECT_EQ(LikeContains("5%_\\"), QStringLiteral("%5\\%\\_\\\\%"));
}

TEST_P(ContragentData, GroupTreeHoldsGroupsOnly)
{
    const std::vector<GroupTreeNode> t = BuildGroupTree(LoadGroupRows("CONTRAGENT"));
    // The four nodes are the root plus the three groups from SetUp; contragents are not included.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].id, 0);
    EXPECT_EQ(t[0].parent, -1);
    for (size_t i = 1; i < t.size(); ++i) {
        ASSERT_GE(t[i].parent, 0);
        // parent is an index into t rather than a group id, and a parent always comes before its
        // children.
        EXPECT_LT(size_t(t[i].parent), i) << "a parent is added before its children";
    }
    auto nodeOf = [&](qint64 id) {
        return std::find_if(t.begin(), t.end(), [&](const GroupTreeNode &n) { return n.id == id; });
    };
    EXPECT_EQ(t[size_t(nodeOf(g2)->parent)].id, g1);
    EXPECT_EQ(t[size_t(nodeOf(empty)->parent)].id, 0);
}

TEST_P(ContragentData, GroupRules)
{
    FakeUi fake;
    struct Case {
        const char *what;
        qint64 id;
        DeleteBlock expect;
    };
    // A group whose only content is an empty sub-group still counts as InUse.
    const qint64 onlySub = insertGroupRow("Только подгруппа", 0);
    insertGroupRow("Вложенная пустая", onlySub);
    const Case cases[] = {
        {"root", 0, DeleteBlock::Protected},
        {"with members", g1, DeleteBlock::InUse},
        {"with an empty sub-group only", onlySub, DeleteBlock::InUse},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckGroupDeletable("CONTRAGENT", c.id), c.expect) << c.what;
    const qint64 lone = insertGroupRow("  Одинокая  ", g2);
    EXPECT_EQ(TextOf("CONTRAGENT", lone), QStringLiteral("Одинокая")) << "stored trimmed";
    EXPECT_EQ(TextOf("CONTRAGENT", lone, "ISGROUP").toInt(), 1);
    EXPECT_EQ(CheckGroupDeletable("CONTRAGENT", lone), DeleteBlock::None);
    // The marker lets the next check prove that UpdateGroup rewrites EDITDATE.
    Exec(QStringLiteral("UPDATE CONTRAGENT SET EDITDATE = 'marker' WHERE ID = %1").arg(lone));
    UpdateGroup("CONTRAGENT", lone, " Одна ", g2);
    EXPECT_EQ(TextOf("CONTRAGENT", lone), QStringLiteral("Одна"));
    // The stored value is today's date with no time part.
    EXPECT_EQ(TextOf("CONTRAGENT", lone, "EDITDATE"), DateText(QDate::currentDate())) << "the date alone";
    DeleteGroup("CONTRAGENT", lone);
    EXPECT_EQ(TextOf("CONTRAGENT", lone), QStringLiteral("<none>"));
    EXPECT_THROW(DeleteGroup("CONTRAGENT", 0), std::exception);
    EXPECT_THROW(InsertGroup("ARTICLE", "x", 0), std::exception);
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

TEST_P(ContragentData, ContragentWritesCutNameAndNote)
{
    // Each of the 1500 characters takes two bytes in UTF-8, and the note is cut to 1024 characters
    // while the name is cut to 255.
    const QString longNote = QString(1500, QChar(0x0436)); // 3000 bytes
    const qint64 id = InsertContragent(QString(300, u'q'), longNote, g1);
    EXPECT_EQ(TextOf("CONTRAGENT", id), QString(255, u'q'));
    EXPECT_EQ(TextOf("CONTRAGENT", id, "NOTE"), QString(1024, QChar(0x0436)));
    EXPECT_EQ(TextOf("CONTRAGENT", id, "ISGROUP").toInt(), 0);
    EXPECT_EQ(TextOf("CONTRAGENT", id, "PARENTID").toLongLong(), g1);
    UpdateContragent(id, " Новое ", "заметка", g2);
    // Only the trailing blank is dropped, so " Новое " is stored as " Новое".
    EXPECT_EQ(TextOf("CONTRAGENT", id), QStringLiteral(" Новое")) << "no blank at the end";
    EXPECT_EQ(TextOf("CONTRAGENT", id, "NOTE"), QStringLiteral("заметка"));
    EXPECT_EQ(TextOf("CONTRAGENT", id, "PARENTID").toLongLong(), g2);
}

TEST(ContragentRules, AnEditWritesOnlyARealChange)
{
    struct Case {
        const char *what;
        const char *name, *note;
        qint64 group;
        bool changed;
    };
    const Case cases[] = {
        {"nothing", "Ромашка", "тел. 1", 5, false},
        {"blanks at the ends", " Ромашка ", "тел. 1  ", 5, false},
        {"name", "Ромашка 2", "тел. 1", 5, true},
        {"note", "Ромашка", "тел. 2", 5, true},
        {"group", "Ромашка", "тел. 1", 6, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContragentChanged(QStringLiteral("Ромашка"), QStringLiteral("тел. 1"), 5, QString::fromUtf8(c.name),
                                    QString::fromUtf8(c.note), c.group),
                  c.changed)
            << c.what;
}

TEST(ContragentRules, TreeLeavesOutRowsWithoutAParent)
{
    // Row 7 names a missing parent (42) and is dropped, and 9 follows its parent 5 at index 2
    // before the root's other child 6.
    const std::vector<GroupRow> rows = {{0, "root", -1}, {5, "a", 0}, {7, "orphan", 42}, {9, "b", 5}, {6, "c", 0}};
    const std::vector<GroupTreeNode> t = BuildGroupTree(rows);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].id, 5);
    EXPECT_EQ(t[2].id, 9);
    EXPECT_EQ(t[2].parent, 1);
    EXPECT_EQ(t[3].id, 6);
    EXPECT_EQ(t[3].parent, 0);
    EXPECT_TRUE(BuildGroupTree({}).empty());
}
