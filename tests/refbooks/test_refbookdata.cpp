/*
 * Tests the reference-book data layer against a database on each kind the BothKinds fixture
 * provides, plus RefBookRules tests that need no database. The parameterized tests insert rows
 * through helpers, call the list query, delete guard, delete, insert and update functions, and
 * read the stored columns back with TextOf. The RefBookRules tests call name comparison, neighbour
 * choice and number formatting directly. FakeUi collects every message the code under test shows,
 * so a test that expects a silent run checks that this list is empty at the end. SetMessageTexts
 * picks the language whose texts are compared.
 */
#include "refbookdata.h"
#include "refbooktest.h"

#include "dberror.h"
#include "fakeui.h"
#include "testdb.h"
#include "numbers.h"
#include "textutil.h"

#include <QDate>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The four books walked by the list test, as the accessors return them.
const RefBookDef *const kBooks[] = {&ArticleBook(), &AccountBook(), &CurrencyBook(), &ProjectBook()};

} // namespace

class RefBookData : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // Language 1 is set before every test, so the in-use texts below are compared under it
        // until DeleteGuardsAndDeletes switches to 2 itself.
        SetMessageTexts(1);
    }
};
// Registers this fixture's TEST_P cases with the BothKinds parameters.
TOBRIX_BOTH_KINDS(RefBookData);

TEST_P(RefBookData, EveryBookListsItsRowsInEitherOrderByEveryColumn)
{
    FakeUi fake;
    for (const RefBookDef *book : kBooks) {
        SCOPED_TRACE(book->table.toStdString());
        // The two rows are meant to land at opposite ends of a DESCRIPTION sort: ascending puts
        // the row with leading blanks first and the ЯЯ row last.
        const qint64 b = InsertRow(book->table, QStringLiteral("ЯЯ последняя"));
        const qint64 a = InsertRow(book->table, QStringLiteral("  первая с пробелами"));
        const RowSet asc = LoadRows(RefListQuery(*book, "DESCRIPTION", "ASC"));
        ASSERT_GE(asc.size(), 2);
        EXPECT_EQ(asc.id(0), a);
        EXPECT_EQ(asc.id(asc.size() - 1), b);
        // On the first row the two user-description columns hold the same text.
        EXPECT_EQ(asc.text(0, "OUSERDESC"), asc.text(0, "EDITOUSERDESC"));
        for (const QString &f : book->sortableFields())
            EXPECT_TRUE(asc.fields.contains(f)) << f.toStdString();
        // Any direction text other than ASC sorts descending, so the two rows swap ends.
        const RowSet desc = LoadRows(RefListQuery(*book, "DESCRIPTION", "anything but ASC"));
        EXPECT_EQ(desc.id(0), b);
        EXPECT_EQ(desc.id(desc.size() - 1), a);
        for (const QString &f : book->sortableFields()) {
            // Every sortable field is accepted as the sort column and returns the same number of
            // rows; only the count is compared here, not the order.
            const RowSet r = LoadRows(RefListQuery(*book, f, "DESC"));
            EXPECT_EQ(r.size(), asc.size()) << f.toStdString();
        }
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

TEST_P(RefBookData, SortFieldOutsideTheGridIsRefused)
{
    // PIC and COMMISSION are not among ArticleBook's grid fields, and an empty name or one with a
    // second statement appended is refused too; the query builder itself throws, so LoadRows is
    // never reached.
    for (const QString &f : {QStringLiteral("PIC"), QStringLiteral("ID; DELETE FROM ARTICLE"),
                             QStringLiteral("COMMISSION"), QString()})
        EXPECT_THROW(RefListQuery(ArticleBook(), f, "ASC"), DbError) << f.toStdString();
}

TEST_P(RefBookData, DeleteGuardsAndDeletes)
{
    FakeUi fake;
    struct Case {
        const char *what;
        const RefBookDef &book;
        // Builds the row when the case runs, so each case inserts its own data in table order.
        std::function<qint64()> row;
        DeleteBlock expect;
    };
    // Returns an existing id without inserting; the low ids of each book listed below are expected
    // to be Protected.
    auto fixed = [](qint64 id) { return [id] { return id; }; };
    // Inserts a row, then an operation whose column points at it with the given type, commission
    // and debt values; the case names say which kind of operation each triple makes.
    auto used = [](const QString &table, const QString &column, int type, int commission, int debt) {
        return [=] {
            const qint64 id = InsertRow(table, QStringLiteral("used"));
            InsertOperationUsing(column, id, type, commission, debt);
            return id;
        };
    };
    auto freeRow = [](const QString &table) { return [=] { return InsertRow(table, QStringLiteral("free")); }; };
    const Case cases[] = {
        {"article 1", ArticleBook(), fixed(1), DeleteBlock::Protected},
        {"article 2", ArticleBook(), fixed(2), DeleteBlock::Protected},
        {"account 1", AccountBook(), fixed(1), DeleteBlock::Protected},
        {"currency 1", CurrencyBook(), fixed(1), DeleteBlock::Protected},
        {"currency 2", CurrencyBook(), fixed(2), DeleteBlock::Protected},
        {"project 1", ProjectBook(), fixed(1), DeleteBlock::Protected},
        {"project 2", ProjectBook(), fixed(2), DeleteBlock::Protected},
        {"project 3", ProjectBook(), fixed(3), DeleteBlock::Protected},
        {"article of an income", ArticleBook(), used("ARTICLE", "ARTICLEID", 1, 0, 0), DeleteBlock::InUse},
        {"article of a commission row", ArticleBook(), used("ARTICLE", "ARTICLEID", 2, 1, 0), DeleteBlock::InUse},
        {"article of a debt", ArticleBook(), used("ARTICLE", "ARTICLEID", 6, 0, 1), DeleteBlock::InUse},
        {"account of a transfer leg", AccountBook(), used("ACCOUNT", "ACCOUNTID", 5, 0, 0), DeleteBlock::InUse},
        {"project of a debt taken", ProjectBook(), used("PROJECT", "PROJECTID", 7, 0, 1), DeleteBlock::InUse},
        {"currency arriving", CurrencyBook(), used("OCURRENCY", "CURRTOID", 1, 0, 0), DeleteBlock::InUse},
        {"currency leaving", CurrencyBook(), used("OCURRENCY", "CURRFROMID", 2, 0, 0), DeleteBlock::InUse},
        {"currency of a report only", CurrencyBook(),
         [] {
             // A currency referred to only by a report's REPORTCURRID still counts as in use.
             const qint64 id = InsertRow("OCURRENCY", QStringLiteral("EUR"));
             Statement st(conn(), "INSERT INTO REPORT (DESCRIPTION, REPORTCURRID) VALUES ('r', :C)");
             st.bindInt("C", id).execInsert("REPORT");
             return id;
         },
         DeleteBlock::InUse},
        {"free article", ArticleBook(), freeRow("ARTICLE"), DeleteBlock::None},
        {"free account", AccountBook(), freeRow("ACCOUNT"), DeleteBlock::None},
        {"free currency", CurrencyBook(), freeRow("OCURRENCY"), DeleteBlock::None},
        {"free project", ProjectBook(), freeRow("PROJECT"), DeleteBlock::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = c.row();
        EXPECT_EQ(CheckDeletable(c.book, id), c.expect);
        if (c.expect == DeleteBlock::None) {
            DeleteRefRow(c.book, id);
            EXPECT_EQ(TextOf(c.book.table, id), QStringLiteral("<none>"));
        }
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
    EXPECT_EQ(InUseText(CurrencyBook()), QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!"));
    // Under language 2 the currency book keeps the same in-use text while the article book
    // switches to English, so the text is chosen per book as well as per language.
    SetMessageTexts(2);
    EXPECT_EQ(InUseText(CurrencyBook()), QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!"));
    EXPECT_EQ(InUseText(ArticleBook()), QStringLiteral("This element is used of other objects !!!"));
}

TEST_P(RefBookData, AnAccountTakesEveryUsersSavedFiltersWithIt)
{
    const qint64 gone = InsertAccount(QStringLiteral("gone"));
    const qint64 kept = InsertAccount(QStringLiteral("kept"));
    // Each of two users saves a row for both accounts; deleting one account must leave 0 rows for
    // it and the other account's 2.
    for (int user : {1, 2})
        for (qint64 acc : {gone, kept}) {
            Statement st(conn(), "INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID) VALUES (:U, :A)");
            st.bindInt("U", user).bindInt("A", acc).exec();
        }
    DeleteRefRow(AccountBook(), gone);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSERPARAM WHERE ACCOUNTID = %1").arg(gone)), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUSERPARAM WHERE ACCOUNTID = %1").arg(kept)), 2);
    EXPECT_EQ(TextOf("ACCOUNT", gone), QStringLiteral("<none>"));
}

TEST_P(RefBookData, FailedReferenceCountMeansInUse)
{
    FakeUi fake;
    // ARTICLE has no PARENTID: the statement fails on the database.
    EXPECT_EQ(GetReferenceCount("ARTICLE", "PARENTID", 1), 1);
    // A failed statement is reported once and counted as 1, so a check that cannot run reads as in
    // use.
    EXPECT_EQ(fake.messages.size(), 1);
    // A name outside the fixed lists never reaches the database.
    EXPECT_EQ(GetReferenceCount("OPERATION", "ID=ID OR 1", 1), 1);
    EXPECT_EQ(GetReferenceCount("NOSUCH", "ID", 1), 1);
    // Each refused name adds one message: 1 + 2 = 3.
    EXPECT_EQ(fake.messages.size(), 3);
    EXPECT_EQ(GetReferenceCount("CONTRAGENT", "PARENTID", 0), 1) << "contragent 1 sits in the root";
}

TEST_P(RefBookData, NamesAreCutToWholeCharactersOf255Bytes)
{
    // Each case types a name, reads it back and checks the stored text, a length of at most 255
    // UTF-8 bytes, and that the bytes decode back unchanged, so no character was split.
    struct Case {
        const char *what;
        QString typed;
        QString stored;
    };
    const QString cyr = QString(200, QChar(0x044F)); // я, two bytes each
    // я takes 2 bytes: 127 of them make 254 and a 128th would make 256, so 127 are kept; a
    // one-byte prefix then fills exactly 255, a two-byte prefix leaves room for 126 (254 bytes).
    // 254 'a' plus " b" is 256 bytes; the cut at 255 ends on the blank, which is then dropped.
    const Case cases[] = {
        {"300 Latin letters", QString(300, u'a'), QString(255, u'a')},
        {"Cyrillic", cyr, QString(127, QChar(0x044F))},
        {"odd prefix fills 255", u'a' + cyr, u'a' + QString(127, QChar(0x044F))},
        {"even prefix stops at 254", QStringLiteral("ab") + cyr, QStringLiteral("ab") + QString(126, QChar(0x044F))},
        {"short name: leading blanks kept, trailing ones not stored", QStringLiteral("  x  "), QStringLiteral("  x")},
        {"no blank left at the end by the cut", QString(254, u'a') + QStringLiteral(" b"), QString(254, u'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = InsertArticle(c.typed);
        const QString back = TextOf("ARTICLE", id);
        EXPECT_EQ(back, c.stored);
        EXPECT_LE(back.toUtf8().size(), 255);
        EXPECT_EQ(QString::fromUtf8(back.toUtf8()), back);
        // An update with a longer text is held to the same 255-byte limit.
        UpdateArticle(id, c.typed + QStringLiteral("tail"));
        EXPECT_LE(TextOf("ARTICLE", id).toUtf8().size(), 255);
    }
}

TEST_P(RefBookData, WritesOfTheCards)
{
    // Current user 1 is expected to end up in the new account's OUSERID.
    state().CurrentUserID = 1;
    const qint64 acc = InsertAccount(QStringLiteral("Касса"));
    // A new account starts with today's dates, link id 1 for project, article and contragent, and
    // 0 for the interval and the IS flags.
    EXPECT_EQ(TextOf("ACCOUNT", acc, "DATEFROM"), DateText(QDate::currentDate()));
    EXPECT_EQ(TextOf("ACCOUNT", acc, "DATETO"), DateText(QDate::currentDate()));
    for (const char *c : {"PROJECTID", "ARTICLEID", "CONTRAGENTID"})
        EXPECT_EQ(TextOf("ACCOUNT", acc, c).toInt(), 1) << c;
    for (const char *c : {"INTERVAL", "ISDESCRIPTION", "ISARTICLE", "ISPROJECT", "ISCONTRAGENT"})
        EXPECT_EQ(TextOf("ACCOUNT", acc, c), QStringLiteral("0")) << c;
    EXPECT_EQ(TextOf("ACCOUNT", acc, "OUSERID").toInt(), 1);
    EXPECT_FALSE(TextOf("ACCOUNT", acc, "EDITDATE").isEmpty());

    struct Commission {
        double typed, stored;
    };
    // Commission is stored at two decimals: 12.345 becomes 12.35 and 0.005 becomes 0.01; an update
    // stores the doubled value rounded the same way.
    for (const Commission c : {Commission{-5, -5.0}, Commission{12.345, 12.35}, Commission{0.005, 0.01}}) {
        const qint64 p = InsertProject(QStringLiteral("p"), c.typed);
        EXPECT_DOUBLE_EQ(TextOf("PROJECT", p, "COMMISSION").toDouble(), c.stored) << c.typed;
        UpdateProject(p, QStringLiteral("p"), c.typed * 2);
        EXPECT_DOUBLE_EQ(TextOf("PROJECT", p, "COMMISSION").toDouble(), RoundTo(c.typed * 2, 2));
    }

    // Rates keep four decimals: 1.23456 is stored as 1.2346.
    const qint64 cur = InsertCurrency(QStringLiteral("USD"), 1.23456, CurrencyUnitLabel("RUB", "USD"));
    EXPECT_DOUBLE_EQ(TextOf("OCURRENCY", cur, "RATE").toDouble(), 1.2346);
    EXPECT_EQ(TextOf("OCURRENCY", cur, "CURRUNIT"), QStringLiteral("RUB/USD"));
    // Ж takes 2 bytes, so 12 of them (24 bytes) fit the 25-byte label and a 13th would make 26;
    // the /USD part is cut off altogether.
    UpdateCurrency(cur, QStringLiteral("USD"), 2, CurrencyUnitLabel(QString(30, QChar(0x0416)), "USD"));
    EXPECT_EQ(TextOf("OCURRENCY", cur, "CURRUNIT"), QString(12, QChar(0x0416))) << "label cut to 25 bytes";
}

TEST(RefBookRules, NameChangeIgnoresBlanksAtTheEnds)
{
    struct Case {
        const char *oldName, *typed;
        bool changed;
    };
    // NameChanged compares after dropping blanks at both ends but keeps case, so Касса against
    // касса is a change.
    const Case cases[] = {
        {"Касса", "Касса", false}, {"Касса", " Касса  ", false}, {"  Касса", "Касса", false},
        {"Касса", "Касса 2", true}, {"Касса", "касса", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameChanged(QString::fromUtf8(c.oldName), QString::fromUtf8(c.typed)), c.changed) << c.typed;
    // ProjectChanged compares the commission as a number: 1.5 and 1.50 match, 1.51 differs.
    EXPECT_FALSE(ProjectChanged("p", 1.5, "p ", 1.50));
    EXPECT_TRUE(ProjectChanged("p", 1.5, "p", 1.51));
}

TEST(RefBookRules, NeighbourOfADeletedRow)
{
    // IDs 10, 20, 30: deleting index 0 or 1 picks the following row's id, the last index picks the
    // previous one, and a lone row yields 0.
    RowSet rs;
    rs.fields = {QStringLiteral("ID")};
    for (qint64 id : {10, 20, 30})
        rs.rows.push_back({QVariant(id)});
    EXPECT_EQ(NeighbourAfterDelete(rs, 0), 20);
    EXPECT_EQ(NeighbourAfterDelete(rs, 1), 30);
    EXPECT_EQ(NeighbourAfterDelete(rs, 2), 20) << "the last row gives the previous one";
    rs.rows.resize(1);
    EXPECT_EQ(NeighbourAfterDelete(rs, 0), 0) << "the only row leaves nothing to stand on";
}

TEST(RefBookRules, GroupedRateDisplay)
{
    // Thousands are grouped with a space and four decimals are always written; 0 and 0.00001,
    // which would print as 0.0000, both give an empty string.
    EXPECT_EQ(FormatGroupedDecimals(1234567.5, 4), QStringLiteral("1 234 567.5000"));
    EXPECT_EQ(FormatGroupedDecimals(27.5, 4), QStringLiteral("27.5000"));
    EXPECT_EQ(FormatGroupedDecimals(-1234.25, 4), QStringLiteral("-1 234.2500"));
    EXPECT_EQ(FormatGroupedDecimals(0, 4), QString());
    EXPECT_EQ(FormatGroupedDecimals(0.00001, 4), QString());
}
