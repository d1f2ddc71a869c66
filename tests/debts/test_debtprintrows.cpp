// The debt printouts read their records through their data set's reader:
// in a walk of the pages by one statement in the page's order (checked key
// by key), a page asked for alone by key. On both kinds, every order of
// both pages, and rows changed after the list was read, the reader gives
// the values the get-value event and the data set give record by record.
#include "debtmodel.h"
#include "debtprint.h"
#include "debttestutil.h"
#include "printpages.h"

#include "dmunit.h"
#include "encoding.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <QDate>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Debts of both kinds over several batches of the list: days tied, every
// state, rates, fines, payments, repaid and open, remainders of chains,
// names missing, a few descriptions alike.
void SeedDebts()
{
    Transaction tr(conn());
    const QDate day(2026, 1, 10);
    std::vector<qint64> chains;
    for (int i = 0; i < 300; ++i) {
        TestDebt d;
        d.Type = i % 3 == 2 ? 7 : 6;
        d.OperDate = day.addDays((i * 7) % 45);
        d.DateTo = d.OperDate.addDays(10 + i % 50);
        d.Description = i % 4 == 0 ? QStringLiteral("Заём") : QStringLiteral("  долг №%1 <&>").arg(i);
        d.Sum = i % 10 == 0 ? 0.005 : 100 + i * 12.345;
        d.Article = 1 + i % 2;
        d.Project = i % 5 == 0 ? 0 : 1;
        d.Contragent = i % 7 == 0 ? 0 : 1;
        d.State = 1 + i % 3;
        if (d.State == 2)
            d.ReturnDate = d.DateTo.addDays(i % 9 - 4);
        d.Percent = i % 3 == 0 ? 0 : 0.5 * (i % 40);
        d.InPeriod = 1 + i % 4;
        d.Fine = i % 6 == 0 ? 1.25 : 0;
        d.Paid = d.State == 2 ? d.Sum / 2 : 0;
        d.EditUser = 1 + i % 2;
        if (i % 11 == 5 && !chains.empty())
            d.OperID = chains[size_t(i) % chains.size()];
        const qint64 id = InsertDebt(d);
        if (i % 11 == 0)
            chains.push_back(id);
    }
    tr.commit();
}

QStringList PrintedNames(bool ours)
{
    QStringList names = {"OperState", "OperDesc", "InPeriodDesc", "PercentSum", "TotalFine", "SToPay"};
    for (const char *n : {"ID", "OPERDATE", "DATETO", "DESCRIPTION", "SUMFROM", "SUMTO", "RETURNDATE", "OUSERID",
                          "EDITOUSERID", "EDITDATE", "CURRTOID", "CURRFROMID", "RATEFROM", "RATETO", "PERCENTDEBT",
                          "INPERIOD", "FINESUM", "PAYSUM", "ARTICLEID", "PROJECTID", "CONTRAGENTID", "ACCOUNTID",
                          "DEBTSTATE", "OPERID", "ACCOUNTDESC", "ARTICLEDESC", "PROJECTDESC", "CONTRAGENTDESC",
                          "OUSERDESC", "EDITOUSERDESC"})
        names << QLatin1String(n);
    if (ours)
        names << QStringLiteral("TACCOUNTID") << QStringLiteral("CURRTODESC");
    else
        names << QStringLiteral("CURRFROMDESC");
    return names;
}

class DebtPrintRows : public BothKinds {
protected:
    // The page's list in the order, its rows read by key a few at a time.
    std::unique_ptr<TDebtModel> Load(bool ours, const QString &field, const QString &order)
    {
        auto m = std::make_unique<TDebtModel>(ours, TListSteps{32, 1L << 17});
        m->Load(conn(), TDebtFilter(), field, order);
        EXPECT_TRUE(m->CompleteOrder());
        return m;
    }

    // The reader's values of every record, walked in order and read alone
    // (in the middle of the walk and after it), against those by record.
    void ExpectReadAsByRecord(const TDebtModel &m, bool ours, const std::string &what)
    {
        TDebtPrintData data;
        data.Rows = &m;
        data.Ours = ours;
        data.TextLanguage = Language::English;
        data.Now = QDateTime(QDate(2026, 3, 15), QTime(12, 0));
        const TReportSource source = DebtReportSource(data);
        const int n = m.rowCount();
        ASSERT_GT(n, 3 * 32) << what;
        ExpectReadRecordsAsAsked(source, DebtDataSetName(ours), PrintedNames(ours), 40, {n - 1, 2, 70, n / 2}, what);
        const std::unique_ptr<TReportRecords> reader = source.DataSets.at(DebtDataSetName(ours)).Records();
        for (const char *name : {"Period", "Article", "Account", "operstate", "Nobody",
                                 ours ? "CURRFROMDESC" : "CURRTODESC", ours ? "TACCOUNTIDX" : "TACCOUNTID"})
            EXPECT_EQ(reader->Column(QLatin1String(name)), -1) << name;
    }
};

} // namespace

// Orders of both pages: the description's by key, the others by one
// statement.
TEST_P(DebtPrintRows, EveryOrderOfBothPagesGivesTheRecordsByKey)
{
    SeedDebts();
    const struct {
        const char *field, *order;
    } orders[] = {{"OPERDATE", "ASC"},  {"OPERDATE", "DESC"},     {"DESCRIPTION", "ASC"},   {"DESCRIPTION", "DESC"},
                  {"DEBTSTATE", "ASC"}, {"RETURNDATE", "ASC"},    {"ARTICLEDESC", "DESC"},  {"PAYSUM", "DESC"},
                  {"EDITDATE", "ASC"},  {"EDITOUSERDESC", "ASC"}, {"PERCENTDEBT", "ASC"}};
    for (const bool ours : {false, true})
        for (const auto &o : orders) {
            const std::string what = std::string(ours ? "ours by " : "owed by ") + o.field + " " + o.order;
            const std::unique_ptr<TDebtModel> m = Load(ours, QLatin1String(o.field), QLatin1String(o.order));
            ExpectReadAsByRecord(*m, ours, what);
        }
}

// Debts deleted, moved, changed in place or written after the list was
// read: the walk still gives the page's rows, each as read by key.
TEST_P(DebtPrintRows, DebtsChangedSinceTheListWasReadGiveTheRecordsByKey)
{
    SeedDebts();
    for (const char *field : {"OPERDATE", "SUMFROM"}) {
        const std::unique_ptr<TDebtModel> m = Load(false, QLatin1String(field), QStringLiteral("ASC"));
        Statement(conn(), QStringLiteral("UPDATE OPERATION SET DESCRIPTION=:T WHERE ID=%1").arg(m->IdAt(30)))
            .bindText("T", EncodeStoredText(QStringLiteral("changed in place")))
            .exec();
        Statement(conn(), QStringLiteral("DELETE FROM OPERATION WHERE ID=%1").arg(m->IdAt(50))).exec();
        Statement(conn(), QStringLiteral("UPDATE OPERATION SET OPERDATE=:D, SUMFROM=SUMFROM+1 WHERE ID=%1")
                              .arg(m->IdAt(70)))
            .bindDate("D", QDate(2027, 1, 1))
            .exec();
        TestDebt d;
        d.OperDate = QDate(2026, 1, 20);
        InsertDebt(d);
        ExpectReadAsByRecord(*m, false, field);
    }
}

TOBRIX_BOTH_KINDS(DebtPrintRows);
