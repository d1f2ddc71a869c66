/*
 * Tests the debt list statement, its records, the filters saved per page and the page totals, on
 * both database kinds. The fixture inserts three debts owed to us, one of ours with type 7, and a
 * journal row that no debt query may return. Each test compares the keys or fields it reads back
 * with those inserted. Saved filters go in through StoreDebtFilter and are read back through
 * ReadDebtFilter, GetDebtField and the totals. A second fixture checks that the description needle
 * finds the same rows in the journal query and the debt query.
 */
#include "debtquery.h"
#include "debtmodel.h"
#include "debtpagetestutil.h"
#include "debtrecords.h"
#include "debttestutil.h"

#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "journalsql.h"
#include "statement.h"
#include "sumsreference.h"
#include "testdb.h"
#include "userparam.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

// Builds the list statement for the page kind, filter and sort, reads its records and keeps their
// IDs in statement order, so comparing with a vector checks the order as well as which rows were
// found.
std::vector<qint64> Ids(bool ours, const TDebtFilter &f, const QString &field = "OPERDATE",
                        const QString &order = "ASC")
{
    std::vector<qint64> ids;
    for (const TDebtRecord &r : ReadDebtRecords(conn(), DebtListQuery(ours, f, field, order), ours))
        ids.push_back(r.Row.ID);
    return ids;
}

// Counts every row of DEBT; the storing test expects 2 afterwards, so storing a filter must update
// a row and never add one.
int DebtRowCount()
{
    Statement st(conn(), "SELECT COUNT(*) AS N FROM DEBT");
    st.exec();
    st.next();
    return int(st.toInt("N"));
}

} // namespace

class DebtQueryTest : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // On a skipped kind nothing is inserted, and the test body is skipped as well.
        if (IsSkipped())
            return;
        // d is reused, so each later insert keeps the fields set for the earlier ones unless it
        // sets them again.
        TestDebt d;
        d.OperDate = QDate(2026, 3, 1);
        d.Description = "Сбер кредит";
        first = InsertDebt(d);
        d.OperDate = QDate(2026, 3, 5);
        d.Description = "Тбер иное"; // over-matched by an unescaped "Сбер"
        // Third sets Article back to 1 and Project to 3, so these values stay with second alone.
        d.Article = 2;
        d.Project = 2;
        second = InsertDebt(d);
        d.OperDate = QDate(2026, 3, 9);
        d.Description = "третий";
        d.Article = 1;
        d.Project = 3;
        // Third becomes the only debt with contragent 0 and the only one in currency 2; the
        // contragent case and the "USD" checks rely on this.
        d.Contragent = 0;
        d.Currency = 2;
        third = InsertDebt(d);
        TestDebt o;
        // Type 7 puts this debt on our page; the other three keep the default type and show on the
        // page of debts owed to us.
        o.Type = 7;
        o.OperDate = QDate(2026, 3, 5);
        o.Description = "наш долг";
        o.Sum = 300;
        ours = InsertDebt(o);
        // A journal row is no debt.
        Statement inc(conn(), "INSERT INTO OPERATION (OPERTYPE, OPERDATE, SUMTO, CURRTOID) "
                                       "VALUES (1, :D, 50, 1)");
        // Its date matches second and ours, so the one-day filter would pick it up if the list
        // took journal rows.
        inc.bindDate("D", QDate(2026, 3, 5)).exec();
    }
    // Keys of the inserted debts, set by SetUp.
    qint64 first = 0, second = 0, third = 0, ours = 0;
};

TEST_P(DebtQueryTest, FilterNarrowsTheListOfThePagesKind)
{
    const TDebtFilter none;
    // Sorted by OPERDATE ascending: 1, 5 and 9 March give first, second, third.
    EXPECT_EQ(Ids(false, none), (std::vector<qint64>{first, second, third}));
    EXPECT_EQ(Ids(true, none), (std::vector<qint64>{ours}));

    const std::vector<std::pair<const char *, std::function<void(TDebtFilter &)>>> sets = {
        {"one day", [](TDebtFilter &f) { f.ISINTERVAL = 1; f.DATEFROM = f.DATETO = "05.03.2026"; }},
        {"interval bounds inclusive", [](TDebtFilter &f) { f.ISINTERVAL = 1; f.DATEFROM = "01.03.2026"; f.DATETO = "05.03.2026"; }},
        {"description, escaped", [](TDebtFilter &f) { f.ISDESCRIPTION = 1; f.OPERDESC = EncodeStoredText("Сбер"); }},
        {"article", [](TDebtFilter &f) { f.ISARTICLE = 1; f.ARTICLEID = 2; }},
        {"project", [](TDebtFilter &f) { f.ISPROJECT = 1; f.PROJECTID = 3; }},
        {"contragent", [](TDebtFilter &f) { f.ISCONTRAGENT = 1; f.CONTRAGENTID = 0; }},
        {"account", [](TDebtFilter &f) { f.ISACCOUNT = 1; f.ACCOUNTID = 5; }},
        {"switch off keeps nothing out", [](TDebtFilter &f) { f.ISARTICLE = 2; f.ARTICLEID = 2; }},
    };
    // Paired by index with sets: 5 March gives second only, because ours is on the other page; 1–5
    // March gives first and second, bounds included; "Сбер" gives first but not "Тбер"; article 2
    // gives second; project 3 and contragent 0 give third; account 5 gives nothing; switch value 2
    // keeps all three.
    const std::vector<std::vector<qint64>> expected = {
        {second}, {first, second}, {first}, {second}, {third}, {third}, {}, {first, second, third}};
    for (size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(sets[i].first);
        TDebtFilter f;
        sets[i].second(f);
        EXPECT_EQ(Ids(false, f), expected[i]);
        // AnyOn is true for every case except the last, where switch value 2 counts as off.
        EXPECT_EQ(f.AnyOn(), i != sets.size() - 1);
    }
}

TEST_P(DebtQueryTest, EverySortNameRunsAndDescendingReverses)
{
    for (bool page : {false, true})
        for (const QString &field : DebtSortFields(page)) {
            SCOPED_TRACE(field.toStdString());
            // Each name DebtSortFields offers for a page must build a statement that runs on that
            // page.
            EXPECT_NO_THROW(Ids(page, {}, field, "ASC"));
        }
    EXPECT_EQ(Ids(false, {}, "OPERDATE", "DESC"), (std::vector<qint64>{third, second, first}));
    EXPECT_EQ(Ids(false, {}, "ARTICLEDESC", "ASC").front(), first) << "ties by ID";
    // A sort name that is not on the list must raise DbError instead of being pasted into the
    // statement.
    EXPECT_THROW(Ids(false, {}, "OPERDATE; DROP TABLE DEBT", "ASC"), DbError);
    // SUMTO is refused on the page of debts owed to us.
    EXPECT_THROW(Ids(false, {}, "SUMTO", "ASC"), DbError) << "the other page's principal";
}

TEST_P(DebtQueryTest, DescriptionSortsByTheReadableTextInTheArrowsDirection)
{
    // The page's model, as the grid loads it: "Сбер кредит", "Тбер иное", "третий".
    for (const char *order : {"ASC", "DESC"}) {
        SCOPED_TRACE(order);
        // kDebtListSteps makes the model load the same way the page's grid does.
        TDebtModel m(false, kDebtListSteps);
        m.Load(conn(), {}, "DESCRIPTION", order);
        std::vector<qint64> ids;
        for (int r = 0; r < m.rowCount(); ++r)
            ids.push_back(m.IdAt(r));
        const std::vector<qint64> up = {first, second, third};
        // DESC must give exactly the ASC order reversed.
        EXPECT_EQ(ids, QByteArray(order) == "ASC" ? up : std::vector<qint64>(up.rbegin(), up.rend()));
    }
    // Equal texts: the key decides, in the arrow's direction; blanks before
    // the text do not count, as the grid does not show them.
    TestDebt o;
    o.Type = 7;
    o.Description = "  б";
    // Compared as "б", so it sorts after "а" and before "наш долг"; if its leading blanks counted,
    // it would come first.
    const qint32 b = qint32(InsertDebt(o));
    o.Description = "а";
    // Equal texts: ascending puts a1, the lower key, before a2, and descending gives a2 before a1.
    const qint32 a1 = qint32(InsertDebt(o)), a2 = qint32(InsertDebt(o));
    const qint32 n = qint32(ours); // "наш долг"
    // Only rows of our page are read: the three inserted here plus ours.
    EXPECT_EQ(ReadDebtOrder(conn(), true, {}, "DESCRIPTION", "ASC"), (std::vector<qint32>{a1, a2, b, n}));
    EXPECT_EQ(ReadDebtOrder(conn(), true, {}, "DESCRIPTION", "DESC"), (std::vector<qint32>{n, b, a2, a1}));
}

TEST_P(DebtQueryTest, RecordsCarryTheJoinedNames)
{
    const auto rows = ReadDebtRecords(conn(), DebtListQuery(false, {}, "OPERDATE", "ASC"), false);
    // The three debts owed to us, by date: first, second, third.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ARTICLEDESC, "Доходы");
    EXPECT_EQ(rows[0].PROJECTDESC, "Основной проект");
    EXPECT_EQ(rows[0].CURRDESC, "RUB");
    // Third was inserted with currency 2.
    EXPECT_EQ(rows[2].CURRDESC, "USD");
    EXPECT_EQ(rows[0].ACCOUNTDESC, "Основной счет");
    EXPECT_EQ(rows[0].Row.OperDate, QDate(2026, 3, 1));
    EXPECT_DOUBLE_EQ(DebtPrincipal(rows[0].Row), 1000);
    const auto mine = ReadDebtRecords(conn(), DebtListQuery(true, {}, "OPERDATE", "ASC"), true);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].CURRDESC, "RUB") << "our debts show the arriving currency";
    // Ours was inserted with Sum 300.
    EXPECT_DOUBLE_EQ(DebtPrincipal(mine[0].Row), 300);
}

TEST_P(DebtQueryTest, OneDebtByIdIgnoresThePagesFilter)
{
    TDebtFilter f;
    f.ISARTICLE = 1;
    f.ARTICLEID = 2;
    // The stored filter of article 2 would exclude third, which has article 1; reading by key must
    // still find it.
    StoreDebtFilter(kDebtFromRow, f);
    const auto r = ReadDebtRecord(third, false);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Row.ID, third);
    EXPECT_EQ(r->CURRDESC, "USD");
    EXPECT_EQ(DebtDescriptionText(r->Row.Description, false, {}, Language::Russian), "третий");
    // The kind must match: third is owed to us, so asking for it as ours finds nothing.
    EXPECT_FALSE(ReadDebtRecord(third, true).has_value()) << "not one of our debts";
    EXPECT_TRUE(ReadDebtRecord(ours, true).has_value());
    // Key 0 gives no record.
    EXPECT_FALSE(ReadDebtRecord(0, false).has_value());
}

TEST_P(DebtQueryTest, StoringTheFilterUpdatesItsRowOnly)
{
    TDebtFilter f;
    f.ISINTERVAL = 0; // off: its dates are still kept
    f.DATEFROM = "01.02.2026";
    f.DATETO = "28.02.2026";
    f.ISARTICLE = 1;
    f.ARTICLEID = 2;
    f.OPERDESC = EncodeStoredText("x");
    StoreDebtFilter(kDebtToRow, f);
    // Still two rows: the page's row was updated in place.
    EXPECT_EQ(DebtRowCount(), 2);
    const TDebtFilter back = ReadDebtFilter(kDebtToRow);
    EXPECT_EQ(back.DATEFROM, "01.02.2026");
    EXPECT_EQ(back.DATETO, "28.02.2026");
    EXPECT_EQ(back.ISARTICLE, 1);
    EXPECT_EQ(back.ARTICLEID, 2);
    EXPECT_EQ(back.OPERDESC, EncodeStoredText("x"));
    EXPECT_EQ(GetDebtField("DATEFROM", kDebtToRow), "01.02.2026");
    // The page of debts owed to us still has every switch off.
    EXPECT_FALSE(ReadDebtFilter(kDebtFromRow).AnyOn()) << "the other page keeps its filter";
    // 31 February is no date, so storing throws and the value stored before stays.
    f.DATEFROM = "31.02.2026";
    EXPECT_THROW(StoreDebtFilter(kDebtToRow, f), DbError);
    EXPECT_EQ(ReadDebtFilter(kDebtToRow).DATEFROM, "01.02.2026") << "nothing stored";
    // A row that does not exist gives empty text instead of an error.
    EXPECT_EQ(GetDebtField("ARTICLEID", 99), "") << "no such row";
}

// Both saved filters read a stored date by one rule: a date as "dd.MM.yyyy",
// nothing as empty, and a text no date can be read from as it stands, so
// that the list refuses it by name instead of taking it for no date.
TEST_P(DebtQueryTest, BothSavedFiltersReadAStoredDateByOneRule)
{
    if (server())
        GTEST_SKIP() << "only the desktop file holds a text in a date column";
    TJournalFilter jf;
    jf.ISINTERVAL = 1;
    jf.DATETO = "28.02.2026";
    // Both filters get a DATETO so that each case can check that rewriting DATEFROM alone leaves
    // it as it was.
    StoreJournalFilter(1, -1, jf, false);
    TDebtFilter df;
    df.ISINTERVAL = 1;
    df.DATETO = "28.02.2026";
    StoreDebtFilter(kDebtFromRow, df);
    // A null gives empty, an ISO date is turned into dd.MM.yyyy, dd.MM.yyyy stays, blanks give
    // empty, and " 30.02.2026 " is trimmed but kept, since February has no 30th.
    const struct {
        QVariant stored;
        QString shown;
    } cases[] = {
        {QVariant(QMetaType::fromType<QString>()), ""},
        {QString("2026-02-01"), "01.02.2026"},
        {QString("01.02.2026"), "01.02.2026"},
        {QString("  "), ""},
        {QString(" 30.02.2026 "), "30.02.2026"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // The raw value is written straight into the tables, going around the date check of the
        // Store functions.
        Statement(conn(), "UPDATE OUSERPARAM SET DATEFROM = :D WHERE OUSERID = 1 AND ACCOUNTID = -1")
            .bind("D", c.stored)
            .exec();
        // The reads below use kDebtFromRow, so this statement expects that row to have key 1.
        Statement(conn(), "UPDATE DEBT SET DATEFROM = :D WHERE ID = 1").bind("D", c.stored).exec();
        const TJournalFilter journal = ReadJournalFilter(1, -1);
        const TDebtFilter debts = ReadDebtFilter(kDebtFromRow);
        EXPECT_EQ(journal.DATEFROM, c.shown);
        EXPECT_EQ(GetUserParamField("DATEFROM", 1, -1), c.shown);
        EXPECT_EQ(debts.DATEFROM, c.shown);
        EXPECT_EQ(GetDebtField("DATEFROM", kDebtFromRow), c.shown);
        EXPECT_EQ(journal.DATETO, "28.02.2026");
        EXPECT_EQ(debts.DATETO, "28.02.2026");
        // Only the date that cannot be read must make building the filter lines throw, with the
        // stored text in the message.
        if (c.shown == "30.02.2026") {
            for (const auto &lines : {std::function<void()>([&] { DebtFilterLines(conn().dialect(), debts); }),
                                      std::function<void()>([&] { JournalFilterLines(conn().dialect(), journal, true); })}) {
                try {
                    lines();
                    ADD_FAILURE() << "an unreadable date was taken";
                } catch (const DbError &e) {
                    EXPECT_TRUE(e.text().contains("30.02.2026")) << e.text().toStdString();
                }
            }
        }
    }
}

TEST_P(DebtQueryTest, TotalsFollowTheSavedFilter)
{
    // Totals of one page: a DebtTotalSum call for each currency and side, using that page's saved
    // filter row and operation type.
    auto sums = [](bool ours) {
        const int row = DebtFilterRow(ours), type = DebtOperType(ours);
        return DebtTotals([=](qint64 c, bool arriving) { return DebtTotalSum(row, type, c, arriving); });
    };
    auto from = sums(false);
    ASSERT_EQ(from.size(), 2u);
    EXPECT_EQ(from[0].Description, "RUB");
    // First and second, 1000 each in the first currency, give −2000; third alone gives −1000 in
    // the second.
    EXPECT_DOUBLE_EQ(from[0].Balance, -2000);
    EXPECT_DOUBLE_EQ(from[1].Balance, -1000);
    auto to = sums(true);
    // Ours, 300 in the first currency, counts as positive.
    EXPECT_DOUBLE_EQ(to[0].Balance, 300);
    EXPECT_DOUBLE_EQ(to[1].Balance, 0) << "a currency no debt uses";
    TDebtFilter f;
    f.ISARTICLE = 1;
    f.ARTICLEID = 2;
    // Article 2 leaves only second: −1000 in the first currency and 0 in the second.
    StoreDebtFilter(kDebtFromRow, f);
    from = sums(false);
    EXPECT_DOUBLE_EQ(from[0].Balance, -1000);
    EXPECT_DOUBLE_EQ(from[1].Balance, 0);
}

TOBRIX_BOTH_KINDS(DebtQueryTest);

// The description filters of the journal and of the debt pages find the
// same rows on both kinds: exactly those whose text holds the typed needle,
// letter case included, with '%' and '_' typed meaning themselves.
class DescriptionNeedles : public BothKinds {};

TEST_P(DescriptionNeedles, FindExactlyTheTextsThatHoldTheNeedle)
{
    // Case pairs, a letter outside the Russian alphabet, and '%' and '_', which a LIKE pattern
    // would otherwise treat as wildcards.
    const QStringList texts = {"Чжак", "Їжак", "Подарок", "подарок", "Рынок", "рынок", "Lamp", "lamp",
                               "100% скидка", "a_b", "axb"};
    for (const QString &t : texts) {
        TestDebt d;
        d.Description = t;
        InsertDebt(d);
    }
    const struct {
        const char *needle;
        QStringList found;
    } cases[] = {
        {"Ї", {"Їжак"}},
        {"Чжак", {"Чжак"}},
        {"Ч", {"Чжак"}},
        {"Їжак", {"Їжак"}},
        {"подарок", {"подарок"}},
        {"Подарок", {"Подарок"}},
        {"рынок", {"рынок"}},
        {"Рынок", {"Рынок"}},
        {"ынок", {"Рынок", "рынок"}},
        {"lamp", {"lamp"}},
        {"L", {"Lamp"}},
        {"%", {"100% скидка"}},
        {"_", {"a_b"}},
        {"жак", {"Чжак", "Їжак"}},
    };
    // Runs a built statement with its binds and returns the decoded descriptions sorted, so the
    // statement's row order does not matter.
    const auto found = [](const TSqlText &q) {
        Statement st(conn(), q.Sql);
        for (const auto &[name, value] : q.Binds)
            st.bind(name, value);
        st.exec();
        QStringList l;
        while (st.next())
            l << DecodeStoredText(st.toText("DESCRIPTION"));
        l.sort();
        return l;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.needle);
        QStringList expected = c.found;
        expected.sort();
        TJournalFilter j;
        j.ISDESCRIPTION = 1;
        // The needle is encoded the same way as stored descriptions; "ынок" matches both "Рынок"
        // and "рынок", while "_" must miss "axb".
        j.OPERDESC = EncodeStoredText(QString::fromUtf8(c.needle));
        EXPECT_EQ(found(JournalQuery(j, 0)), expected) << "journal";
        TDebtFilter f;
        f.ISDESCRIPTION = 1;
        f.OPERDESC = j.OPERDESC;
        // The same needle must find the same rows on the page of debts owed to us as in the
        // journal.
        EXPECT_EQ(found(DebtListQuery(false, f, "OPERDATE", "ASC")), expected) << "debts";
    }
}

TOBRIX_BOTH_KINDS(DescriptionNeedles);
