// The debt pages read the rows they show: the first ones with the load, the
// rest of the order after it, the rows by key in batches. Whatever the
// windows, the list is the one the plain statement gives.
#include "debtmodel.h"
#include "debtquery.h"
#include "debtrecords.h"
#include "debttestutil.h"

#include "dbwatch.h"
#include "dmunit.h"
#include "encoding.h"
#include "statement.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The list as the plain statement gives it; the description sort by the
// readable text (blanks before it left out), ties by key in the arrow's
// direction.
std::vector<TDebtRecord> PlainList(bool ours, const TDebtFilter &f, const QString &field, const QString &order)
{
    std::vector<TDebtRecord> rows = ReadDebtRecords(conn(), DebtListQuery(ours, f, field, order), ours);
    if (field == QLatin1String("DESCRIPTION")) {
        const bool up = order == QLatin1String("ASC");
        auto text = [](const TDebtRecord &r) { return DecodeStoredText(r.Row.Description).trimmed().toUtf8(); };
        std::sort(rows.begin(), rows.end(), [&](const TDebtRecord &a, const TDebtRecord &b) {
            const auto x = std::make_pair(text(a), a.Row.ID), y = std::make_pair(text(b), b.Row.ID);
            return up ? x < y : y < x;
        });
    }
    return rows;
}

// Every field the grid, the printout and the commands read of a row.
void ExpectSameRecord(const TDebtRecord &a, const TDebtRecord &b)
{
    EXPECT_EQ(a.Row.ID, b.Row.ID);
    EXPECT_EQ(a.Row.OperDate, b.Row.OperDate);
    EXPECT_EQ(a.Row.DateTo, b.Row.DateTo);
    EXPECT_EQ(a.Row.ReturnDate, b.Row.ReturnDate);
    EXPECT_EQ(a.Row.Description, b.Row.Description);
    EXPECT_EQ(a.Row.SumFrom, b.Row.SumFrom);
    EXPECT_EQ(a.Row.SumTo, b.Row.SumTo);
    EXPECT_EQ(a.Row.PercentDebt, b.Row.PercentDebt);
    EXPECT_EQ(a.Row.FineSum, b.Row.FineSum);
    EXPECT_EQ(a.Row.PaySum, b.Row.PaySum);
    EXPECT_EQ(a.Row.DebtState, b.Row.DebtState);
    EXPECT_EQ(a.Row.OperID, b.Row.OperID);
    EXPECT_EQ(a.ARTICLEDESC, b.ARTICLEDESC);
    EXPECT_EQ(a.PROJECTDESC, b.PROJECTDESC);
    EXPECT_EQ(a.CONTRAGENTDESC, b.CONTRAGENTDESC);
    EXPECT_EQ(a.ACCOUNTDESC, b.ACCOUNTDESC);
    EXPECT_EQ(a.CURRDESC, b.CURRDESC);
    EXPECT_EQ(a.OUSERDESC, b.OUSERDESC);
    EXPECT_EQ(a.EDITOUSERDESC, b.EDITOUSERDESC);
    EXPECT_EQ(a.EDITDATE, b.EDITDATE);
}

// Windows of two rows (four first rows, batches of two by key) and counted
// rows going in three a turn: a few rows take every path.
constexpr TListSteps kSmallSteps{2, 3};

} // namespace

class DebtWindowsTest : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped())
            return;
        // Eleven debts owed to us and seven of ours, with ties in every
        // sorted column, names missing, blanks before a text and remainders
        // of a chain: more rows than two windows of two.
        const char *texts[] = {"  бета", "альфа", "альфа", "Заём", "ёлка", "Zebra", "", "вклад", "альфа", "б", "Ъ"};
        for (bool ours : {false, true}) {
            qint64 chainStart = 0;
            for (int i = 0; i < (ours ? 7 : 11); ++i) {
                TestDebt d;
                d.Type = ours ? 7 : 6;
                d.OperDate = QDate(2026, 3, 1 + i % 4);
                d.DateTo = QDate(2026, 4, 1 + i % 3);
                d.Description = QString::fromUtf8(texts[i]);
                d.Sum = 100 * (1 + i % 3);
                d.Currency = 1 + i % 2;
                d.Article = 1 + i % 2;
                d.Project = 1 + i % 3;
                d.Contragent = i % 3; // 0: none
                d.Account = 1 + i % 2;
                d.State = 1 + i % 3;
                d.Percent = i % 2 ? 12.5 : 0;
                d.Fine = i % 3;
                d.Paid = i % 4 ? 0 : 50;
                d.EditUser = 1 + i % 2;
                if (i % 3 == 2)
                    d.ReturnDate = QDate(2026, 5, i);
                if (i % 5 == 4)
                    d.OperID = chainStart;
                const qint64 id = InsertDebt(d);
                if (i == 0)
                    chainStart = id;
            }
        }
        // Journal rows of another kind before every debt: the desktop
        // kind's date sort looks for the first rows in a window of the date
        // index sized by the page's share of the journal, and these make
        // the first window of the debts owed to us too short, so that it is
        // widened (ours find theirs at once; some filters thin a page until
        // the window gives up for the plain statement).
        if (!server())
            for (int day = 1; day <= 6; ++day) {
                Statement st(conn(), "INSERT INTO OPERATION (OPERTYPE, OPERDATE, SUMTO, CURRTOID) VALUES (1, :D, 50, 1)");
                st.bindDate("D", QDate(2026, 2, day)).exec();
            }
    }
};

TEST_P(DebtWindowsTest, WindowedRowsEqualThePlainListForEverySortAndFilter)
{
    std::vector<std::pair<const char *, TDebtFilter>> filters(1, {"none", TDebtFilter{}});
    auto add = [&filters](const char *name, const std::function<void(TDebtFilter &)> &set) {
        TDebtFilter f;
        set(f);
        filters.emplace_back(name, f);
    };
    add("interval", [](TDebtFilter &f) { f.ISINTERVAL = 1; f.DATEFROM = "02.03.2026"; f.DATETO = "04.03.2026"; });
    add("description", [](TDebtFilter &f) { f.ISDESCRIPTION = 1; f.OPERDESC = EncodeStoredText("льф"); });
    add("article", [](TDebtFilter &f) { f.ISARTICLE = 1; f.ARTICLEID = 2; });
    add("project", [](TDebtFilter &f) { f.ISPROJECT = 1; f.PROJECTID = 3; });
    add("contragent", [](TDebtFilter &f) { f.ISCONTRAGENT = 1; f.CONTRAGENTID = 1; });
    add("account", [](TDebtFilter &f) { f.ISACCOUNT = 1; f.ACCOUNTID = 1; });
    add("two at once", [](TDebtFilter &f) { f.ISARTICLE = 1; f.ARTICLEID = 1; f.ISPROJECT = 1; f.PROJECTID = 1; });
    for (bool ours : {false, true})
        for (const auto &[filterName, filter] : filters)
            for (const QString &field : DebtSortFields(ours))
                for (const char *order : {"ASC", "DESC"}) {
                    // Every sort under no filter, every filter under three sorts.
                    if (std::string(filterName) != "none" && field != "OPERDATE" && field != "DESCRIPTION" &&
                        field != "CONTRAGENTDESC")
                        continue;
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                                     .arg(ours ? "ours" : "owed to us", filterName, field, order)
                                     .toStdString());
                    const std::vector<TDebtRecord> plain = PlainList(ours, filter, field, order);
                    TDebtModel m(ours, kSmallSteps);
                    m.Load(conn(), filter, field, order);
                    ASSERT_TRUE(m.CompleteOrder());
                    ASSERT_EQ(m.rowCount(), int(plain.size()));
                    for (int r = 0; r < m.rowCount(); ++r) {
                        EXPECT_EQ(m.IdAt(r), plain[size_t(r)].Row.ID) << "row " << r;
                        const TDebtRecord *rec = m.Record(r);
                        ASSERT_NE(rec, nullptr);
                        ExpectSameRecord(*rec, plain[size_t(r)]);
                        EXPECT_EQ(rec->CHAINDATE, rec->Row.OperID ? m.ChainIssueDate(rec->Row.OperID) : QString());
                    }
                }
}

TEST_P(DebtWindowsTest, TheLoadReadsTheFirstRowsAndTheRestComesBetweenEvents)
{
    for (const char *field : {"OPERDATE", "CONTRAGENTDESC"}) {
        SCOPED_TRACE(field);
        const std::vector<TDebtRecord> plain = PlainList(false, {}, field, "DESC");
        ASSERT_EQ(plain.size(), 11u);
        TDebtModel m(false, kSmallSteps);
        int completed = 0, turn = 0;
        QObject::connect(&m, &TDebtModel::OrderCompleted, [&completed] { ++completed; });
        // Each insert: its turn, where it starts, its rows, and whether the
        // keys were in before it.
        struct Insert {
            int Turn, First, Rows;
            bool Complete;
        };
        std::vector<Insert> inserts;
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
            inserts.push_back({turn, first, last - first + 1, m.OrderComplete()});
        });
        m.Load(conn(), {}, field, "DESC");
        // Each batch of rows read by key is one statement of this thread.
        StatementsOfThisThread batches;
        EXPECT_FALSE(m.OrderComplete());
        EXPECT_EQ(m.rowCount(), 4) << "two windows of two";
        ASSERT_NE(m.Record(3), nullptr);
        EXPECT_EQ(m.Record(3)->Row.ID, plain[3].Row.ID);
        EXPECT_EQ(batches.Count, 0) << "the first rows come with the load";
        QElapsedTimer waited;
        waited.start();
        while (!m.OrderComplete() && waited.elapsed() < 20000) {
            ++turn;
            QCoreApplication::processEvents();
            if (m.rowCount() > 4 && !m.OrderComplete()) {
                EXPECT_EQ(m.IdAt(m.rowCount() - 1), 0) << "a counted row is empty until the keys come";
                EXPECT_EQ(m.Record(m.rowCount() - 1), nullptr);
            }
            QThread::msleep(1);
        }
        ASSERT_TRUE(m.OrderComplete());
        EXPECT_EQ(completed, 1);
        // The seven rows after the first ones in steps of three, a turn
        // each, after the rows already in; the keys once all are in.
        ASSERT_EQ(inserts.size(), 3u);
        int at = 4;
        for (size_t i = 0; i < inserts.size(); ++i) {
            EXPECT_EQ(inserts[i].First, at) << "insert " << i;
            EXPECT_EQ(inserts[i].Rows, i < 2 ? 3 : 1) << "insert " << i;
            EXPECT_FALSE(inserts[i].Complete) << "insert " << i;
            if (i > 0) {
                EXPECT_GT(inserts[i].Turn, inserts[i - 1].Turn) << "insert " << i << " in a turn of its own";
            }
            at += inserts[i].Rows;
        }
        ASSERT_EQ(m.rowCount(), int(plain.size()));
        for (int r = 0; r < m.rowCount(); ++r)
            EXPECT_EQ(m.IdAt(r), plain[size_t(r)].Row.ID) << "row " << r;
        EXPECT_EQ(m.Record(10)->Row.ID, plain[10].Row.ID);
        EXPECT_EQ(batches.Count, 1) << "one batch by key for the last rows";
        for (int r = 0; r < m.rowCount(); ++r) {
            const TDebtRecord *rec = m.Record(r);
            ASSERT_NE(rec, nullptr) << "row " << r;
            ExpectSameRecord(*rec, plain[size_t(r)]);
        }
    }
    // A row asked for by key that is not among the first ones puts the rest
    // in at once.
    const std::vector<TDebtRecord> plain = PlainList(false, {}, "OPERDATE", "ASC");
    TDebtModel m(false, kSmallSteps);
    m.Load(conn(), {}, "OPERDATE", "ASC");
    EXPECT_EQ(m.RowOfId(plain.back().Row.ID), int(plain.size()) - 1);
    EXPECT_TRUE(m.OrderComplete());
}

TOBRIX_BOTH_KINDS(DebtWindowsTest);
