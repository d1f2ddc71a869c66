// The journal's list and totals under saved filters, on both database kinds.
#include "dbwatch.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "journalfixture.h"
#include "journalmodel.h"
#include "journalquery.h"
#include "journalsql.h"
#include "programstate.h"
#include "statement.h"
#include "sumsreference.h"
#include "testdb.h"
#include "transaction.h"
#include "userparam.h"

#include <QCoreApplication>
#include <QHash>
#include <QSignalSpy>
#include <QTest>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Every name the journal grid sorts by, written out here rather than taken
// from the program's own list: a name dropped from it must fail.
const QStringList kGridSortNames = {"OPERDATE",     "OPERNUMBER",     "DESCRIPTION", "SUMTO",       "SUMFROM",
                                    "CURRTODESC",   "CURRFROMDESC",   "ARTICLEDESC", "PROJECTDESC", "CONTRAGENTDESC",
                                    "ACCOUNTDESC",  "TACCOUNTDESC",   "OUSERDESC",   "EDITOUSERDESC", "EDITDATE",
                                    "ID",           "OPERTYPE"};

// Loads a fresh model and returns its row keys in the order shown; account -1 is the all-accounts
// view, and the default sort by key ascending lets the expected lists be written in key order.
QList<qint64> listed(const TJournalFilter &f, qint64 account, const QString &sort = "ID",
                     const QString &order = "ASC")
{
    TJournalModel m;
    m.Load(conn(), f, account, sort, order);
    QList<qint64> ids;
    for (int r = 0; r < m.rowCount(); ++r)
        ids << m.IdAt(r);
    return ids;
}

} // namespace

// Runs on both database kinds; SetUp builds the sample journal each test reads, and the FakeUi
// collects any message the code would show.
class JournalQueryTest : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // A skipped kind has no database to write the sample journal into, so SetUp stops here.
        if (IsSkipped())
            return;
        j = MakeSampleJournal();
    }
    FakeUi fake;
    SampleJournal j;
};

TEST_P(JournalQueryTest, SavedFiltersSelectTheExpectedRows)
{
    using F = std::function<void(TJournalFilter &)>;
    const struct {
        const char *what;
        qint64 account;
        F filter;
        QList<qint64> expected;
    } cases[] = {
        {"no filter: every row of the account", 1, [](TJournalFilter &) {},
         {j.income, j.outcomePlanned, j.conversion, j.transferOut, j.commission, j.debtOpen, j.debtRepaid,
          j.debtPartly}},
        {"interval inclusive at both ends", 1,
         [](TJournalFilter &f) {
             // Dates go in as dd.MM.yyyy text; the expected rows show both the 15th and the 31st
             // are included.
             f.ISINTERVAL = 1;
             f.DATEFROM = "15.01.2024";
             f.DATETO = "31.01.2024";
         },
         {j.outcomePlanned, j.conversion, j.transferOut}},
        {"kind transfer lists both legs", -1,
         [](TJournalFilter &f) {
             f.ISOPERTYPE = 1;
             // Position 3 selects transfers, and with account -1 both the leaving and the arriving
             // leg are listed.
             f.OPERTYPE = 3;
         },
         {j.transferOut, j.transferIn}},
        {"kind income", 1,
         [](TJournalFilter &f) {
             f.ISOPERTYPE = 1;
             f.OPERTYPE = 0;
         },
         {j.income}},
        {"an unknown kind position adds nothing", 2,
         [](TJournalFilter &f) {
             f.ISOPERTYPE = 1;
             // Position 7 matches no kind and adds no condition, so account 2 lists every row it
             // has.
             f.OPERTYPE = 7;
         },
         {j.transferIn, j.ourDebt, j.incomeAccount2}},
        {"actual rows only", 1,
         [](TJournalFilter &f) {
             f.ISOPERKIND = 1;
             // Position 0 keeps the actual rows and position 1 the planned ones.
             f.OPERKIND = 0;
         },
         {j.income, j.conversion, j.transferOut, j.commission}},
        {"planned rows only", -1,
         [](TJournalFilter &f) {
             f.ISOPERKIND = 1;
             f.OPERKIND = 1;
         },
         {j.outcomePlanned}},
        {"a currency matches either side", -1,
         [](TJournalFilter &f) {
             f.ISCURRENCY = 1;
             f.CURRENCYID = 2;
         },
         {j.conversion, j.debtOpen, j.incomeAccount2}},
        {"Cyrillic description without over-matching", -1,
         [](TJournalFilter &f) {
             f.ISDESCRIPTION = 1;
             // Descriptions are stored encoded, so the pattern is encoded the same way; the
             // expected single row shows that a neighbouring encoded text is not caught as well.
             f.OPERDESC = EncodeStoredText("Сбер");
         },
         {j.income}},
        {"description in the middle of the text", -1,
         [](TJournalFilter &f) {
             f.ISDESCRIPTION = 1;
             f.OPERDESC = EncodeStoredText("карт");
         },
         {j.transferOut, j.transferIn}},
        {"article, project and contragent", -1,
         [](TJournalFilter &f) {
             f.ISARTICLE = 1;
             f.ARTICLEID = 2;
             f.ISPROJECT = 1;
             f.PROJECTID = 2;
             f.ISCONTRAGENT = 1;
             f.CONTRAGENTID = 1;
         },
         {j.incomeAccount2}},
        {"all accounts", -1, [](TJournalFilter &) {},
         {j.income, j.outcomePlanned, j.conversion, j.transferOut, j.transferIn, j.commission, j.debtOpen,
          j.debtRepaid, j.debtPartly, j.ourDebt, j.incomeAccount2}},
    };
    // Each case starts from a default filter, so a switch set by one case never leaks into the
    // next.
    for (const auto &c : cases) {
        TJournalFilter f;
        c.filter(f);
        EXPECT_EQ(listed(f, c.account), c.expected) << c.what;
    }
    // None of these filters may make the code show a message.
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('|').toStdString();
}

TEST_P(JournalQueryTest, StoredFilterIsReadBackAsItWasSaved)
{
    TJournalFilter f;
    f.ISINTERVAL = 1;
    f.DATEFROM = "01.02.2024";
    f.DATETO = "29.02.2024";
    f.ISDESCRIPTION = 1;
    f.OPERDESC = EncodeStoredText("Долг");
    f.ISCURRENCY = 1;
    f.CURRENCYID = 2;
    f.ISOPERKIND = 1;
    f.OPERKIND = 1;
    // Filters are stored per user and account: storing for account -1 leaves account 1 with no
    // row.
    StoreJournalFilter(1, -1, f, false);
    EXPECT_EQ(GetUserParamCount(1, -1), 1);
    EXPECT_EQ(GetUserParamCount(1, 1), 0);
    EXPECT_EQ(GetUserParamField("DATEFROM", 1, -1), "01.02.2024");
    EXPECT_EQ(GetUserParamField("CURRENCYID", 1, -1), "2");
    EXPECT_EQ(GetUserParamField("OPERDESC", 1, -1), EncodeStoredText("Долг"));
    // A name that is not one of the table's columns reads as an empty string rather than failing.
    EXPECT_EQ(GetUserParamField("NOSUCHCOLUMN", 1, -1), "") << "only the table's own columns";
    f.ISOPERKIND = 0;
    StoreJournalFilter(1, -1, f, true);
    // A second store for the same user and account replaces the row instead of adding one.
    EXPECT_EQ(GetUserParamCount(1, -1), 1) << "the second store updates";
    const TJournalFilter back = ReadJournalFilter(1, -1);
    EXPECT_EQ(back.DATETO, "29.02.2024");
    EXPECT_EQ(back.ISOPERKIND, 0);
    // With the kind switch cleared, the read-back interval, description and currency still narrow
    // the journal to the one open debt.
    EXPECT_EQ(listed(back, -1), QList<qint64>({j.debtOpen}));
    // 31.02.2024 is not a real day, so the store throws DbError and must leave no row behind for
    // account 5.
    EXPECT_THROW(StoreJournalFilter(1, 5, [] {
        TJournalFilter bad;
        bad.DATEFROM = "31.02.2024";
        return bad;
    }(), false), DbError);
    EXPECT_EQ(GetUserParamCount(1, 5), 0) << "nothing stored after a bad date";
}

TEST_P(JournalQueryTest, TotalsCountBothSidesAndRoundTheBalance)
{
    // Builds, for one account, the callback JournalTotals calls per currency and per direction to
    // get the sum of incomes or of outgoings.
    auto sum = [](qint64 account) {
        return [account](qint64 currency, bool income) { return JournalTotalSum(1, account, currency, income); };
    };
    // Account 1, no filter: RUB in 1000 + 3000 (conversion) + 200 + 100 (repayments),
    // out 300 + 500 + 10 + 200 + 100; USD out 100 (conversion) + 50 (debt).
    auto totals = JournalTotals(1, 1, sum(1));
    ASSERT_EQ(totals.size(), 2u) << "every currency, in the order of the ID";
    EXPECT_EQ(totals[0].Description, "RUB");
    // RUB balance: 1000 + 3000 + 200 + 100 = 4300 in, 300 + 500 + 10 + 200 + 100 = 1110 out, so
    // 3190; USD has only 100 + 50 out, so -150.
    EXPECT_DOUBLE_EQ(totals[0].Balance, 4300.0 - 1110.0);
    EXPECT_EQ(totals[1].Description, "USD");
    EXPECT_DOUBLE_EQ(totals[1].Balance, -150.0);

    // The all-accounts view under its own filter: transfers only.
    TJournalFilter f;
    f.ISOPERTYPE = 1;
    f.OPERTYPE = 3;
    f.ISCURRENCY = 1;
    f.CURRENCYID = 1;
    StoreJournalFilter(1, -1, f, false);
    totals = JournalTotals(1, -1, sum(-1));
    ASSERT_EQ(totals.size(), 1u) << "the currency switch leaves one row";
    // The transfer legs cancel, and the balance must be a positive zero, not -0.0, hence the sign
    // check that follows.
    EXPECT_EQ(totals[0].Balance, 0.0) << "both legs cancel out";
    EXPECT_FALSE(std::signbit(totals[0].Balance));

    // A balance that is zero only after rounding is zero.
    AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2024, 5, 1)}, {"ACCOUNTID", j.account2}, {"CURRTOID", 2},
                  {"SUMTO", 0.1}, {"SUMFROM", 0.0}});
    AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2024, 5, 1)}, {"ACCOUNTID", j.account2}, {"CURRTOID", 2},
                  {"SUMTO", 0.2}, {"SUMFROM", 0.0}});
    AddOperation({{"OPERTYPE", 2}, {"OPERDATE", QDate(2024, 5, 1)}, {"ACCOUNTID", j.account2}, {"CURRFROMID", 2},
                  {"SUMFROM", 20.3}, {"SUMTO", 0.0}});
    // With these three rows the account's currency-2 sums come out only near zero in doubles;
    // JournalTotals must round the balance to exactly +0.
    totals = JournalTotals(1, j.account2, sum(j.account2));
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[1].Balance, 0.0);
    EXPECT_FALSE(std::signbit(totals[1].Balance));
}

TEST_P(JournalQueryTest, SortsByTheStoredColumnsWithTiesByKey)
{
    TJournalFilter none;
    const QList<qint64> byArticle = listed(none, -1, "ARTICLEDESC", "ASC");
    // The sample journal holds eleven rows over all accounts.
    ASSERT_EQ(byArticle.size(), 11);
    EXPECT_EQ(byArticle.last(), j.incomeAccount2) << "\"Расходы\" after \"Доходы\"";
    const QList<qint64> byDateDesc = listed(none, -1, "OPERDATE", "DESC");
    EXPECT_EQ(byDateDesc.first(), j.incomeAccount2);
    // Equal dates: the key decides, in the same direction.
    EXPECT_LT(byDateDesc.indexOf(j.transferIn), byDateDesc.indexOf(j.transferOut));
    // NULL sorts first ascending (the debt rows hold no income amount but 0
    // here; the contragent is NULL on all rows but one).
    EXPECT_EQ(listed(none, -1, "CONTRAGENTDESC", "DESC").first(), j.incomeAccount2);
    // A sort name outside the known columns is refused with DbError instead of being pasted into
    // the statement text.
    EXPECT_THROW(listed(none, -1, "ID; DROP TABLE OPERATION", "ASC"), DbError);
}

TEST_P(JournalQueryTest, DescriptionSortsByTheReadableTextInTheArrowsDirection)
{
    // Stored encoded, these run backwards: "услуги, счет, офис, invoice".
    QHash<qint64, QString> added;
    // Six rows, including a duplicate text and a capitalised Latin one, so ties and case both show
    // in the order.
    for (const char *text : {"счет", "invoice", "услуги", "офис", "Invoice 2", "счет"})
        added.insert(AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2024, 6, 1)}, {"ACCOUNTID", 1},
                                   {"CURRTOID", 1}, {"SUMTO", 1.0}, {"DESCRIPTION", QString::fromUtf8(text)}}),
                     QString::fromUtf8(text));
    // The reference: every row's readable text, ordered as text, ties by key.
    Statement st(conn(), "SELECT ID, DESCRIPTION FROM OPERATION");
    st.exec();
    // A tuple compares field by field: false (a NULL description) sorts before true, then the
    // readable text, then the key for ties.
    std::vector<std::tuple<bool, QString, qint64>> rows; // NULL first
    while (st.next()) {
        QString text = DecodeStoredText(st.toText("DESCRIPTION"));
        // Every character up to and including a space is dropped from the front, as the grid does
        // not show leading blanks.
        while (!text.isEmpty() && text.front() <= u' ')
            text.remove(0, 1); // leading blanks are not shown
        rows.emplace_back(!st.isNull("DESCRIPTION"), text, st.toInt("ID"));
    }
    std::sort(rows.begin(), rows.end());
    QList<qint64> ascending;
    for (const auto &r : rows)
        ascending << std::get<2>(r);
    // Descending is the exact reverse of ascending, key ties included, so equal texts run by
    // falling key.
    QList<qint64> descending(ascending.rbegin(), ascending.rend());

    const TJournalFilter none;
    const QList<qint64> up = listed(none, -1, "DESCRIPTION", "ASC");
    EXPECT_EQ(up, ascending);
    EXPECT_EQ(listed(none, -1, "DESCRIPTION", "DESC"), descending);
    QStringList mine;
    for (qint64 id : up)
        if (added.contains(id))
            mine << added.value(id);
    // Code point order puts capital Latin letters before small ones and Latin before Cyrillic, and
    // both rows reading "счет" stay in the list.
    EXPECT_EQ(mine.join(", ").toStdString(), "Invoice 2, invoice, офис, счет, счет, услуги");
}

TEST_P(JournalQueryTest, RowsKeepTheirFieldsAndDecodeDescriptionsWhenShown)
{
    TJournalModel m;
    m.Load(conn(), TJournalFilter(), -1, "ID", "ASC");
    const int r = m.RowOfId(j.incomeAccount2);
    ASSERT_GE(r, 0);
    {
        // StatementsOfThisThread counts the statements run on this thread while it exists.
        StatementsOfThisThread read;
        EXPECT_EQ(m.Description(r), "Премия") << "leading blanks removed";
        // The load reads only the order; the first Description call is what reads the row, so at
        // least one statement runs here.
        EXPECT_GE(read.Count, 1) << "the row is read when first shown: nothing read, nor decoded, by the load itself";
    }
    StatementsOfThisThread again;
    const QString first = m.Description(r), second = m.Description(r);
    EXPECT_EQ(second, "Премия");
    // Repeated calls run no statement and return the same shared string, so a row is read and
    // decoded once.
    EXPECT_EQ(again.Count, 0);
    EXPECT_TRUE(first.isSharedWith(second)) << "decoded once";
    EXPECT_EQ(m.Name(r, "ACCOUNTDESC"), "Карта");
    EXPECT_EQ(m.Name(r, "CURRTODESC"), "USD");
    EXPECT_EQ(m.Name(r, "ARTICLEDESC"), "Расходы");
    EXPECT_EQ(m.Name(r, "OUSERDESC"), "Администратор");
    EXPECT_EQ(m.OperDate(r), QDate(2024, 3, 1));
    const int t = m.RowOfId(j.transferOut);
    EXPECT_EQ(m.Name(t, "TACCOUNTDESC"), "Карта");
    EXPECT_EQ(m.Plan(t), 0);
    // A NULL plan flag reads as -1, not as 0.
    EXPECT_EQ(m.Plan(m.RowOfId(j.debtOpen)), -1) << "an empty plan flag stays empty";
    // A commission row points through OperID to the income it was charged on.
    EXPECT_EQ(m.OperID(m.RowOfId(j.commission)), j.income);
    EXPECT_EQ(m.IsCommission(m.RowOfId(j.commission)), 1);
}

TOBRIX_BOTH_KINDS(JournalQueryTest);

// The grid reads the journal in batches of keys: a journal several batches
// long, with ties, NULLs, names that are missing and descriptions whose
// stored order differs from the readable one, against a plain full read
// sorted here.
class JournalWindowTest : public BothKinds {
protected:
    // Adds 3 * kBatch + 37 rows so that the list spans four batches, the last one partly filled.
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped())
            return;
        j = MakeSampleJournal();
        const char *words[] = {"Сбербанк", "  аренда", "Zeta", "банк ёлка", "", "ábc", "Тбербанк", "office"};
        Transaction t(conn());
        for (int i = 0; i < 3 * TJournalModel::kBatch + 37; ++i) {
            // Each column follows its own modulus, so the columns vary independently, e.g. row 0
            // is type 1 on account 2 with project 1, plan 0 and no amount in SUMTO.
            QVariantMap m = {{"OPERTYPE", i % 7 + 1}, {"OPERDATE", QDate(2023, 1, 1).addDays(i * 37 % 400)},
                             {"ACCOUNTID", i % 3 == 0 ? j.account2 : 1}, {"PROJECTID", i % 2 + 1},
                             {"CURRTOID", i % 2 + 1}, {"CURRFROMID", (i / 2) % 2 + 1}, {"PLAN", i % 2},
                             {"SUMFROM", double(i * 104729 % 997) / 4}, {"ISCOMMISSION", 0}};
            // Rows with i % 4 == 3 get no article, so their article name reads NULL.
            if (i % 4 != 3) // the others without an article: no name
                m.insert("ARTICLEID", i % 4 == 0 ? 2 : 1);
            if (i % 5 != 0)
                m.insert("SUMTO", double(i * 7919 % 1000) / 4);
            if (i % 9 != 0)
                m.insert("DESCRIPTION", QString::fromUtf8(words[i % 8]) + (i % 3 ? QString(" %1").arg(i % 11) : QString()));
            if (i % 6 != 0)
                m.insert("OPERNUMBER", QString::number(i % 50));
            // Only types 6 and 7 (i % 7 of 5 or 6) get a debt state.
            if (i % 7 >= 5)
                m.insert("DEBTSTATE", i % 3 + 1);
            // Rows 7, 108, 209 and so on lose their day.
            if (i % 101 == 7) // a few without a day, which sort before every day
                m.remove("OPERDATE");
            AddOperation(m);
        }
        t.commit();
    }

    // One row of the plain read: its key and every column under its upper-cased name.
    struct RefRow {
        qint64 id = 0;
        QVariantMap v;
    };

    // Every row of the filter through the plain statement, every column.
    static std::vector<RefRow> fullRead(const TJournalFilter &f, qint64 account)
    {
        // The reference runs the same filtered statement as the model builds for the filter, but
        // reads every row and column in one go.
        const TSqlText q = JournalQuery(f, account);
        Statement st(conn(), q.Sql);
        for (const auto &[n, v] : q.Binds)
            st.bind(n, v);
        st.exec();
        std::vector<RefRow> rows;
        while (st.next()) {
            RefRow r;
            for (int c = 0; c < st.columnCount(); ++c)
                r.v.insert(st.columnNames().at(c).toUpper(), st.value(c));
            r.id = r.v.value("ID").toLongLong();
            rows.push_back(r);
        }
        return rows;
    }

    static QString readable(const QVariant &stored)
    {
        // The grid's shown text: decoded, with leading whitespace removed.
        QString s = DecodeStoredText(stored.toString());
        while (!s.isEmpty() && s.front().isSpace())
            s.remove(0, 1);
        return s;
    }

    // The order written plainly: NULL first, texts by code point, ties by key,
    // all of it turned round for a descending sort.
    static void sortPlainly(std::vector<RefRow> &rows, const QString &field, bool ascending)
    {
        const QString column = field == "DESCRIPTION" ? "DESCRIPTION" : field;
        auto compare = [&](const RefRow &a, const RefRow &b) {
            const QVariant x = a.v.value(column), y = b.v.value(column);
            int c = 0;
            // Sorting by key leaves c at 0 so the key decides; a NULL against a value gives -1 for
            // the NULL side (0 - 1), so NULLs lead before the direction is applied, and two NULLs
            // fall through to the key.
            if (field == "ID")
                c = 0;
            else if (x.isNull() || y.isNull())
                c = int(!x.isNull()) - int(!y.isNull());
            else if (field == "DESCRIPTION") {
                // Comparing UCS-4 code points keeps characters outside the basic plane in code
                // point order, which UTF-16 units would not.
                const QList<uint> p = readable(x).toUcs4(), q = readable(y).toUcs4();
                c = std::lexicographical_compare(p.begin(), p.end(), q.begin(), q.end()) ? -1 : (p == q ? 0 : 1);
            } else if (field == "OPERDATE") {
                // Both sides go through dateFromVariant and compare by Julian day, whatever form
                // the kind stored the day in.
                const qint64 p = dateFromVariant(x).toJulianDay(), q = dateFromVariant(y).toJulianDay();
                c = p < q ? -1 : p > q;
            } else if (field == "SUMTO" || field == "SUMFROM" || field == "OPERTYPE") {
                // Amounts and kinds compare as numbers, so 10 sorts after 9.
                c = x.toDouble() < y.toDouble() ? -1 : x.toDouble() > y.toDouble();
            } else {
                // UTF-8 byte order is the same as code point order.
                const QByteArray p = x.toString().toUtf8(), q = y.toString().toUtf8();
                c = p < q ? -1 : p > q;
            }
            if (c == 0)
                c = a.id < b.id ? -1 : a.id > b.id;
            // For a descending sort the whole comparison is turned round, key ties included.
            return ascending ? c < 0 : c > 0;
        };
        std::sort(rows.begin(), rows.end(), compare);
    }

    // Checks every field the grid reads for one row against the plain read; a wrong key stops the
    // check of that row at once.
    static void expectSameRow(const TJournalModel &m, int r, const RefRow &ref, const std::string &where)
    {
        const QVariantMap &v = ref.v;
        ASSERT_EQ(m.IdAt(r), ref.id) << where;
        EXPECT_EQ(m.OperType(r), v.value("OPERTYPE").toInt()) << where;
        EXPECT_EQ(m.OperDate(r), dateFromVariant(v.value("OPERDATE"))) << where;
        EXPECT_DOUBLE_EQ(m.SumTo(r), v.value("SUMTO").toDouble()) << where;
        EXPECT_DOUBLE_EQ(m.SumFrom(r), v.value("SUMFROM").toDouble()) << where;
        EXPECT_EQ(m.AccountID(r), v.value("ACCOUNTID").toLongLong()) << where;
        EXPECT_EQ(m.DebtState(r), v.value("DEBTSTATE").toInt()) << where;
        const QVariant plan = v.value(PlanColumn());
        // A NULL plan is expected as -1, the same as the model gives.
        EXPECT_EQ(m.Plan(r), plan.isNull() ? -1 : plan.toInt()) << where;
        EXPECT_EQ(m.StoredDescription(r), v.value("DESCRIPTION").toString()) << where;
        EXPECT_EQ(m.Description(r), readable(v.value("DESCRIPTION"))) << where;
        for (const char *name : {"ACCOUNTDESC", "TACCOUNTDESC", "CURRTODESC", "CURRFROMDESC", "ARTICLEDESC",
                                 "PROJECTDESC", "CONTRAGENTDESC", "OUSERDESC", "EDITOUSERDESC", "OPERNUMBER",
                                 "EDITDATE"})
            EXPECT_EQ(m.Name(r, name), v.value(name).toString()) << where << " " << name;
    }

    FakeUi fake;
    SampleJournal j;
};

TEST_P(JournalWindowTest, WindowedRowsAreTheFullReadInEverySortAndFilter)
{
    using F = std::function<void(TJournalFilter &)>;
    const struct {
        const char *what;
        qint64 account;
        F filter;
    } cases[] = {
        {"all accounts", -1, [](TJournalFilter &) {}},
        {"account 1", 1, [](TJournalFilter &) {}},
        {"interval", -1, [](TJournalFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "01.03.2023", f.DATETO = "15.09.2023"; }},
        {"description", -1, [](TJournalFilter &f) { f.ISDESCRIPTION = 1, f.OPERDESC = EncodeStoredText("банк"); }},
        {"article 2, account 1", 1, [](TJournalFilter &f) { f.ISARTICLE = 1, f.ARTICLEID = 2; }},
        {"currency 2", -1, [](TJournalFilter &f) { f.ISCURRENCY = 1, f.CURRENCYID = 2; }},
        {"transfers", -1, [](TJournalFilter &f) { f.ISOPERTYPE = 1, f.OPERTYPE = 3; }},
        {"planned only, project 2", -1, [](TJournalFilter &f) { f.ISOPERKIND = 1, f.OPERKIND = 1, f.ISPROJECT = 1, f.PROJECTID = 2; }},
        {"nothing", -1, [](TJournalFilter &f) { f.ISCONTRAGENT = 1, f.CONTRAGENTID = 999; }},
    };
    // Counts the cases where the model opened on its last rows with the order still incomplete.
    int lastRowsOnly = 0;
    for (const auto &c : cases) {
        TJournalFilter f;
        c.filter(f);
        const std::vector<RefRow> plain = fullRead(f, c.account);
        // Every filter is tried under every sort name in both directions.
        for (const QString &field : kGridSortNames)
            for (const bool ascending : {true, false}) {
                const std::string where = std::string(c.what) + ", " + field.toStdString() + (ascending ? " ASC" : " DESC");
                std::vector<RefRow> ref = plain;
                sortPlainly(ref, field, ascending);
                TJournalModel m;
                m.Load(conn(), f, c.account, field, ascending ? "ASC" : "DESC");
                // Each batch of rows is one statement by key.
                StatementsOfThisThread batches;
                ASSERT_EQ(m.rowCount(), int(ref.size())) << where;
                QList<qint64> got, want;
                for (int r = 0; r < m.rowCount(); ++r) {
                    got << m.IdAt(r);
                    want << ref[size_t(r)].id;
                }
                ASSERT_EQ(got, want) << where;
                // Row count and keys come from the order already read; neither may read row data.
                EXPECT_EQ(batches.Count, 0) << where << ": the order alone reads no rows";
                const int n = m.rowCount();
                // Scrolled to the end, to the middle and back to the start.
                for (const int at : {n - 1, n - 2, n / 2, n / 2 + 1, 0, 1})
                    if (at >= 0 && at < n)
                        expectSameRow(m, at, ref[size_t(at)], where + " row " + std::to_string(at));
                // Batches the probed rows fall in: always the last row's, one more when the middle
                // row lies in another batch, one more when the middle is not in the first batch;
                // with a batch of 100 and n = 337 that is 1 + 1 + 1 = 3.
                const int touched = n == 0 ? 0 : 1 + ((n - 1) / TJournalModel::kBatch != (n / 2) / TJournalModel::kBatch) +
                                                     ((n / 2) / TJournalModel::kBatch != 0);
                // The extra two cover the probes at n - 2 and n / 2 + 1, each of which may fall
                // just over a batch edge.
                EXPECT_LE(batches.Count, touched + 2) << where << ": only the batches shown are read";
                // One full walk per filter, by day ascending, checks every row and not only the
                // probed ones.
                if (field == "OPERDATE" && ascending)
                    for (int r = 0; r < n; ++r)
                        expectSameRow(m, r, ref[size_t(r)], where + " walked, row " + std::to_string(r));

                // Opened on its last rows: those alone first, without a
                // count of the rows before them; the rest of the order is
                // read on a thread of its own and goes before them in one
                // insert.
                TJournalModel last;
                QSignalSpy inserted(&last, &QAbstractItemModel::rowsInserted);
                // The last argument opens the list on its last rows.
                last.Load(conn(), f, c.account, field, ascending ? "ASC" : "DESC", true);
                const bool partial = !last.OrderComplete();
                const int shown = last.rowCount();
                EXPECT_EQ(shown == n, !partial) << where;
                EXPECT_LE(shown, n) << where;
                // The shown rows are the tail of the full order, so shown row at matches reference
                // row n - shown + at.
                for (const int at : {shown - 1, shown - 2, shown - 40, 0})
                    if (at >= 0 && at < shown)
                        expectSameRow(last, at, ref[size_t(n - shown + at)],
                                      where + " last rows first, row " + std::to_string(at));
                EXPECT_EQ(!last.OrderComplete(), partial) << where << ": the last rows alone need no more keys";
                lastRowsOnly += partial;
                // The rest is read on another thread and arrives while qWaitFor runs the event
                // loop.
                EXPECT_TRUE(QTest::qWaitFor([&] { return last.OrderComplete(); }, 20000)) << where;
                if (partial) {
                    // The signal gives parent, first and last row: the rest goes in at row 0 and
                    // ends at n - shown - 1.
                    ASSERT_EQ(inserted.count(), 1) << where << ": one insert whatever the number of rows";
                    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0) << where << ": the rest goes before the rows shown";
                    EXPECT_EQ(inserted.at(0).at(2).toInt() + 1, n - shown) << where;
                } else {
                    EXPECT_EQ(inserted.count(), 0) << where;
                }
                ASSERT_EQ(last.rowCount(), n) << where;
                QList<qint64> completed;
                for (int r = 0; r < n; ++r)
                    completed << last.IdAt(r);
                EXPECT_EQ(completed, want) << where << " last rows first";
                for (const int at : {n - 1, n / 2, 0})
                    if (at >= 0 && at < n)
                        expectSameRow(last, at, ref[size_t(at)], where + " completed, row " + std::to_string(at));

                // A command that walks every row reads the rest at once.
                TJournalModel walked;
                walked.Load(conn(), f, c.account, field, ascending ? "ASC" : "DESC", true);
                // CompleteOrder reads the rest before it returns instead of waiting for the
                // thread.
                walked.CompleteOrder();
                EXPECT_TRUE(walked.OrderComplete()) << where;
                QList<qint64> all;
                for (int r = 0; r < walked.rowCount(); ++r)
                    all << walked.IdAt(r);
                EXPECT_EQ(all, want) << where << " completed at once";
            }
    }
    // At least one case must take the last-rows path, or the partial checks above never ran.
    EXPECT_GT(lastRowsOnly, 0) << "the date index gives the last rows alone";
}

// The last rows first, then rows written by another user before the rest of
// the order was read, and days stored as an older program wrote them (which
// the date index sorts by text): the grid ends in the order of the days, of
// the rows there are, its current row on the same operation.
TEST_P(JournalWindowTest, LastRowsFirstSettleOnTheWholeOrder)
{
    // Runs the event loop for up to 20 seconds until the rest of the order is in.
    auto process = [](TJournalModel &m) { return QTest::qWaitFor([&m] { return m.OrderComplete(); }, 20000); };
    auto row = [](const QVariant &day) {
        return AddOperation({{"OPERTYPE", 1}, {"OPERDATE", day}, {"ACCOUNTID", 1}, {"CURRTOID", 1}, {"SUMTO", 12.5},
                             {"PLAN", 0}, {"ISCOMMISSION", 0}, {"DESCRIPTION", "банк"}});
    };
    {
        const int n = int(fullRead(TJournalFilter(), -1).size());
        TJournalModel m;
        m.Load(conn(), TJournalFilter(), -1, "OPERDATE", "ASC", true);
        ASSERT_FALSE(m.OrderComplete());
        const int shown = m.rowCount();
        ASSERT_LT(shown, n) << "the last rows alone";
        const qint64 lastId = m.IdAt(shown - 1);
        // A row dated before every other day, written after the load but before the rest is read,
        // must still appear in its place.
        const qint64 early = row(QDate(2020, 1, 1));
        // The spy is attached after the extra row, so it sees only the insert of the rest.
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        EXPECT_TRUE(process(m)) << "read once the message loop runs";
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_EQ(inserted.at(0).at(1).toInt(), 0) << "added before the rows shown";
        ASSERT_EQ(m.rowCount(), n + 1);
        std::vector<RefRow> ref = fullRead(TJournalFilter(), -1);
        sortPlainly(ref, "OPERDATE", true);
        QList<qint64> got, want;
        for (int r = 0; r < m.rowCount(); ++r)
            got << m.IdAt(r);
        for (const RefRow &r : ref)
            want << r.id;
        EXPECT_EQ(got, want);
        EXPECT_TRUE(got.contains(early));
        // One row went before the old ones, so the former last shown row now sits at index n.
        EXPECT_EQ(m.IdAt(n), lastId);
    }
    // First days the index places wrongly outside the last rows, then also
    // among them, and rows without a day. The server stores dates: the
    // same days, which its index places rightly.
    const QList<QVariantList> rounds =
        conn().isServer()
            ? QList<QVariantList>{{QDate(2023, 6, 15), QDate(2024, 1, 3)}, {QDate(2024, 1, 31), QVariant()}}
            : QList<QVariantList>{{QStringLiteral("15.06.2023"), QStringLiteral("03.01.2024")},
                                  {QStringLiteral("31.01.2024"), QStringLiteral(""), QVariant()}};
    // Rounds add up: each round adds its days to the rows of the rounds before and checks both
    // directions with and without the last-rows start.
    for (const QVariantList &days : rounds) {
        for (const QVariant &day : days)
            row(day);
        std::vector<RefRow> all = fullRead(TJournalFilter(), -1);
        for (const bool ascending : {true, false}) {
            std::vector<RefRow> ref = all;
            sortPlainly(ref, "OPERDATE", ascending);
            QList<qint64> want;
            for (const RefRow &r : ref)
                want << r.id;
            for (const bool lastRowsFirst : {false, true}) {
                TJournalModel m;
                m.Load(conn(), TJournalFilter(), -1, "OPERDATE", ascending ? "ASC" : "DESC", lastRowsFirst);
                EXPECT_TRUE(process(m));
                QList<qint64> got;
                for (int r = 0; r < m.rowCount(); ++r)
                    got << m.IdAt(r);
                EXPECT_EQ(got, want) << (ascending ? "ASC" : "DESC") << (lastRowsFirst ? ", last rows first" : "");
            }
        }
    }
}

TEST_P(JournalWindowTest, ARowDeletedAfterTheLoadReadsEmptyAndTheOthersStay)
{
    TJournalModel m;
    m.Load(conn(), TJournalFilter(), -1, "ID", "ASC");
    const int n = m.rowCount();
    // Needs more than two batches, so that the deleted row and its neighbours lie in batches not
    // yet read.
    ASSERT_GT(n, 2 * TJournalModel::kBatch);
    const qint64 gone = m.IdAt(n - 2);
    Statement(conn(), "DELETE FROM OPERATION WHERE ID=:ID").bindInt("ID", gone).exec();
    // The order was read at load time, so the deleted key keeps its place while its fields read
    // empty.
    EXPECT_EQ(m.IdAt(n - 2), gone) << "the order is the one read";
    EXPECT_EQ(m.Description(n - 2), "");
    EXPECT_EQ(m.Name(n - 2, "ACCOUNTDESC"), "");
    EXPECT_NE(m.Name(n - 1, "ACCOUNTDESC"), "");
    EXPECT_EQ(m.Name(n - 3, "ACCOUNTDESC").isEmpty(), false);
}

// A key asked for before the rest of the order is in (the list opened on
// its last rows): the row of that key, not "no such row".
TEST_P(JournalWindowTest, ARowAskedForByKeyBeforeTheRestIsInIsFound)
{
    // The complete key order by day ascending, as the reference for rows and row count.
    const std::vector<qint32> order = ReadJournalOrder(conn(), TJournalFilter(), -1, "OPERDATE", true);
    TJournalModel m;
    m.Load(conn(), TJournalFilter(), -1, "OPERDATE", "ASC", true);
    ASSERT_FALSE(m.OrderComplete());
    ASSERT_LT(m.rowCount(), int(order.size())) << "the last rows alone";
    const qint64 first = order.front();
    // Asking for a key outside the shown tail reads the rest of the order first, so the key's real
    // row is returned and the order is complete afterwards.
    const int row = m.RowOfId(first);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(m.IdAt(row), first);
    EXPECT_EQ(m.rowCount(), int(order.size()));
    EXPECT_TRUE(m.OrderComplete());
}

// A read of the rest that fails (shown once per attempt) leaves the list
// on its last rows, not complete: a command that wants every row is told
// so and may not go on with those alone; once the read works again it
// gets them all.
// The table is taken away under the open list: the desktop kind lets it.
class DesktopJournalWindowTest : public JournalWindowTest {};

TEST_P(DesktopJournalWindowTest, AFailedReadOfTheRestLeavesTheOrderIncompleteUntilReadWhole)
{
    const std::vector<qint32> order = ReadJournalOrder(conn(), TJournalFilter(), -1, "OPERDATE", true);
    TJournalModel m;
    m.Load(conn(), TJournalFilter(), -1, "OPERDATE", "ASC", true);
    const int shown = m.rowCount();
    ASSERT_LT(shown, int(order.size())) << "the last rows alone";
    // With the table renamed, the background read of the rest fails.
    Statement(conn(), "ALTER TABLE OPERATION RENAME TO OPERATION_AWAY").exec();
    // OrderReading turns false once the failed attempt has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.OrderReading(); }, 20000));
    EXPECT_EQ(fake.messages.size(), 1) << "the failed read is told";
    EXPECT_FALSE(m.OrderComplete());
    EXPECT_EQ(m.rowCount(), shown);
    // A forced read fails too, returns false and shows a second message.
    EXPECT_FALSE(m.CompleteOrder()) << "printing and export must stop";
    EXPECT_EQ(fake.messages.size(), 2);
    EXPECT_FALSE(m.OrderComplete());
    // With the table back, a forced read succeeds and the rows follow the reference order.
    Statement(conn(), "ALTER TABLE OPERATION_AWAY RENAME TO OPERATION").exec();
    EXPECT_TRUE(m.CompleteOrder());
    EXPECT_TRUE(m.OrderComplete());
    ASSERT_EQ(m.rowCount(), int(order.size()));
    for (int r = 0; r < m.rowCount(); ++r)
        ASSERT_EQ(m.IdAt(r), order[size_t(r)]) << "row " << r;
}

// A filter on a column no index orders by runs before the order: the
// database must not walk the date index looking each row up; the list
// without such a filter walks it alone (the keys come sorted).
TEST_P(JournalWindowTest, FiltersOnOtherColumnsRunBeforeTheOrder)
{
    using F = std::function<void(TJournalFilter &)>;
    const struct {
        const char *what;
        qint64 account;
        F filter;
        bool byDateIndex;
    } cases[] = {
        {"all accounts", -1, [](TJournalFilter &) {}, true},
        {"interval", -1, [](TJournalFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "01.03.2023", f.DATETO = "15.09.2023"; }, true},
        {"article", -1, [](TJournalFilter &f) { f.ISARTICLE = 1, f.ARTICLEID = 2; }, false},
        {"currency", -1, [](TJournalFilter &f) { f.ISCURRENCY = 1, f.CURRENCYID = 2; }, false},
        {"incomes", -1, [](TJournalFilter &f) { f.ISOPERTYPE = 1, f.OPERTYPE = 0; }, false},
        {"transfers", -1, [](TJournalFilter &f) { f.ISOPERTYPE = 1, f.OPERTYPE = 3; }, false},
        {"planned", -1, [](TJournalFilter &f) { f.ISOPERKIND = 1, f.OPERKIND = 1; }, false},
        {"description", -1, [](TJournalFilter &f) { f.ISDESCRIPTION = 1, f.OPERDESC = EncodeStoredText("банк"); }, false},
        {"project, account 1", 1, [](TJournalFilter &f) { f.ISPROJECT = 1, f.PROJECTID = 2; }, false},
    };
    // The desktop kind's date index; the server's by day and key.
    const QString dateIndex = conn().isServer() ? "IX_OPERATION_DATEID" : "IX_OPERATION_OPERDATE";
    for (const auto &c : cases) {
        TJournalFilter f;
        c.filter(f);
        // Ordered says whether the query hands out keys already sorted by walking the date index.
        const TJournalIndexQuery iq = JournalIndexQuery(conn().dialect(), f, c.account, "OPERDATE", true);
        const QString text = PlanOf(iq.Query.Sql);
        EXPECT_EQ(iq.Ordered, c.byDateIndex) << c.what << ": " << text.toStdString();
        EXPECT_EQ(text.contains(dateIndex), c.byDateIndex) << c.what << ": " << text.toStdString();
    }
}

// Every statement the order is read by, from its start, past a row, and the
// rows without a day at the end of a descending walk, is a walk of an index
// in the order asked for: nothing sorted, and on the server no other index
// gathered into a bitmap at each slice (its plan names the walk alone).
TEST_P(JournalWindowTest, TheOrderIsReadByWalkingAnIndex)
{
    using F = std::function<void(TJournalFilter &)>;
    const bool server = conn().isServer();
    const struct {
        const char *what;
        qint64 account;
        F filter;
        const char *field;
        const char *serverIndex; // ascending; the descending one ends in _DESC
    } cases[] = {
        {"all accounts by day", -1, [](TJournalFilter &) {}, "OPERDATE", "IX_OPERATION_DATEID"},
        {"interval by day", -1, [](TJournalFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "01.03.2023", f.DATETO = "15.09.2023"; },
         "OPERDATE", "IX_OPERATION_DATEID"},
        {"account by day", 1, [](TJournalFilter &) {}, "OPERDATE", "IX_OPERATION_ACCDATEID"},
        {"account and interval by day", 1,
         [](TJournalFilter &f) { f.ISINTERVAL = 1, f.DATEFROM = "01.03.2023", f.DATETO = "15.09.2023"; }, "OPERDATE",
         "IX_OPERATION_ACCDATEID"},
        {"all accounts by key", -1, [](TJournalFilter &) {}, "ID", nullptr},
    };
    // The day a walk resumes past, as a date on the server and as text on the desktop kind.
    const QVariant day = server ? QVariant(QDate(2023, 5, 1)) : QVariant(QStringLiteral("2023-05-01"));
    for (const auto &c : cases) {
        TJournalFilter f;
        c.filter(f);
        for (const bool ascending : {true, false}) {
            // Each walk is tried from the start and past a row (that day, key 77); a descending
            // walk by a column other than the key also gets the rows without a day, which come at
            // its end, unless an interval has already left those rows out.
            std::vector<std::pair<const char *, TJournalOrderFrom>> froms = {
                {"from the start", {}}, {"past a row", {TJournalOrderFrom::After, day, 77}}};
            // Read at the end of a descending walk; a period keeps none.
            if (!ascending && QLatin1String(c.field) != QLatin1String("ID") && f.ISINTERVAL != 1)
                froms.push_back({"rows without a day", {TJournalOrderFrom::WithoutValue, {}, 0}});
            for (const auto &[from, at] : froms) {
                const std::string where = std::string(c.what) + (ascending ? " ASC, " : " DESC, ") + from;
                const TJournalIndexQuery iq = JournalIndexQuery(conn().dialect(), f, c.account, c.field, ascending, at);
                ASSERT_TRUE(iq.Ordered) << where;
                const QString text = PlanOf(iq.Query.Sql);
                if (!server) {
                    // A temporary B-tree in the desktop plan would be a sort step.
                    EXPECT_FALSE(text.contains("TEMP B-TREE")) << where << ": " << text.toStdString();
                } else if (c.serverIndex) {
                    // On the server the plan must be the ordered walk of the named index alone,
                    // the descending one ending in _DESC.
                    EXPECT_EQ(text.toStdString(), QStringLiteral("PLAN (OPERATION ORDER %1%2)")
                                                      .arg(QLatin1String(c.serverIndex), ascending ? "" : "_DESC")
                                                      .toStdString())
                        << where;
                } else {
                    // By key: an ordered walk, no other index gathered, and the descending key
                    // index only for a descending walk.
                    EXPECT_TRUE(text.startsWith("PLAN (OPERATION ORDER ")) << where << ": " << text.toStdString();
                    EXPECT_FALSE(text.contains(" INDEX (")) << where << ": " << text.toStdString();
                    EXPECT_EQ(text.contains("IX_OPERATION_ID_DESC"), !ascending) << where << ": " << text.toStdString();
                }
            }
        }
    }
}

TOBRIX_BOTH_KINDS(JournalWindowTest);
TOBRIX_ONE_KIND(DesktopJournalWindowTest, Desktop);

TEST(JournalDrawing, IconByTypePlanAndState)
{
    // Each case is (type, plan, state) to icon, -1 meaning none: types 6 and 7 choose by state
    // alone, and unknown types 0 and 8 get none.
    const struct {
        int type, plan, state, icon;
    } cases[] = {
        {1, 0, 0, 12}, {1, 1, 0, 25}, {1, -1, 0, 12}, {2, 0, 0, 13}, {2, 1, 0, 26}, {3, 0, 0, 24},
        {3, 1, 0, 9},  {4, 0, 0, 23}, {4, 1, 0, 8},   {5, 0, 0, 23}, {5, 1, 0, 8},  {6, -1, 1, 13},
        {6, -1, 2, 3}, {6, -1, 3, 31}, {6, -1, 0, -1}, {7, -1, 1, 12}, {7, -1, 2, 4}, {7, -1, 3, 31},
        {7, -1, 5, -1}, {0, 0, 0, -1}, {8, 1, 1, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JournalIconIndex(c.type, c.plan, c.state), c.icon) << c.type << "/" << c.plan << "/" << c.state;
}

TEST(JournalDrawing, AmountsInTheGroupedForm)
{
    const struct {
        double v;
        const char *text;
    } cases[] = {{0, ""}, {125.5, "125.50"}, {1234567.5, "1 234 567.50"}, {-5, ""}, {0.004, ""}, {999.999, "1 000.00"}};
    for (const auto &c : cases)
        EXPECT_EQ(JournalAmountText(c.v), QString::fromUtf8(c.text)) << c.v;
}

TEST(JournalDrawing, DescriptionPatternEscapesWildcards)
{
    // The pattern is wrapped in % and each _, % and backslash gets a backslash before it.
    EXPECT_EQ(LikeContains("a_b%c\\d"), "%a\\_b\\%c\\\\d%");
    // The encoded "С" holds an underscore, which must not act as a wildcard.
    EXPECT_TRUE(EncodeStoredText("С").contains('_'));
    // The encoded "С" holds an underscore, so the pattern built from it must carry that underscore
    // escaped.
    EXPECT_TRUE(LikeContains(EncodeStoredText("С")).contains("\\_"));
}
