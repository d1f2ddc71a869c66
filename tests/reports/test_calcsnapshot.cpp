// Each calculation reads one moment: a booking that another client commits
// between two of its statements is in all of its figures or in none.
#include "dbwatch.h"
#include "accountdynamics.h"
#include "accountstate.h"
#include "debtquery.h"
#include "dbfailures.h"
#include "dmunit.h"
#include "journalquery.h"
#include "reportcalctest.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QDate kFrom(2024, 3, 1), kTo(2024, 3, 31);

// Another client on the database dm is on. On the desktop kind it never
// waits for a lock: a write that meets a calculation's read is refused at
// once.
std::unique_ptr<Connection> OtherClient()
{
    auto c = SecondConnection();
    if (!c->isServer())
        Statement(*c, QStringLiteral("PRAGMA busy_timeout=0")).exec();
    return c;
}

// A booking whose two sides land in two different statements of every
// calculation: a conversion (income side in currency 1, outcome side in
// currency 2) and a debt given that was repaid, both inside the period.
void Book(Connection &c, int n)
{
    Transaction tr(c);
    const QString sql = QStringLiteral(
        "INSERT INTO OPERATION (OPERTYPE, OPERDATE, RETURNDATE, ACCOUNTID, ARTICLEID, PROJECTID, CONTRAGENTID, "
        "CURRTOID, SUMTO, RATETO, CURRFROMID, SUMFROM, RATEFROM, OUSERID, EDITOUSERID) "
        "VALUES (:T, :D, :R, 1, 1, 1, 1, :CT, :ST, 1, 2, :SF, 1, 1, 1)");
    Statement conv(c, sql);
    conv.bindInt("T", 3).bindDate("D", QDate(2024, 3, 10)).bindNull("R", QMetaType::QDate);
    conv.bindInt("CT", 1).bindDouble("ST", 100 + n).bindDouble("SF", 7 + n).exec();
    Statement debt(c, sql);
    debt.bindInt("T", 6).bindDate("D", QDate(2024, 3, 11)).bindDate("R", QDate(2024, 3, 12));
    debt.bindInt("CT", 2).bindDouble("ST", 40 + n).bindDouble("SF", 30 + n).exec();
    tr.commit();
}

QString Num(double v)
{
    return QString::number(v, 'f', 2);
}

struct Calculation {
    const char *name;
    std::function<QStringList()> figures;
};

std::vector<Calculation> Calculations(qint64 report)
{
    const auto sums = [](const TSumFunction &f) {
        QStringList l;
        for (const qint64 c : {1, 2})
            l << Num(f(c, true)) << Num(f(c, false));
        return l;
    };
    return {
        {"one account over a period",
         [] {
             QStringList l;
             for (const TAccountStateRow &r : ReadAccountState(1, kFrom, kTo))
                 l << r.Currency + u':' + Num(r.Start) + u'/' + Num(r.Movement) + u'/' + Num(r.End);
             return l;
         }},
        {"every account on a date",
         [] {
             QStringList l;
             const TAccountsState s = ReadAccountsState(QStringLiteral("31.03.2024"));
             for (const TAccountsStateRow &r : s.Rows)
                 for (double b : r.Balances)
                     l << Num(b);
             for (double t : s.Totals)
                 l << Num(t);
             return l;
         }},
        {"dynamics",
         [] {
             QStringList l;
             for (const TDynamicPoint &p : ComputeDynamics(1, 1, 0, kFrom, kTo))
                 l << Num(p.Balance);
             return l;
         }},
        {"journal totals", [sums] { return sums(JournalTotalSums(1, 1)); }},
        {"debt totals", [sums] { return sums(DebtTotalSums(kDebtFromRow, 6)); }},
        {"report",
         [report] {
             QStringList l;
             const ReportTable t = Calc(report);
             for (int r = 0; r < t.rowCount(); ++r)
                 l << RowText(t, r);
             return l;
         }},
    };
}

class CalcSnapshot : public BothKinds {};

TEST_P(CalcSnapshot, ABookingCommittedBetweenTwoStatementsIsInAllFiguresOrInNone)
{
    SetCurrencyRate(2, 2.5);
    const qint64 report = AddReport({{"TOCURR", 1}, {"REPORTCURRID", 1}});
    auto other = OtherClient();
    int n = 0;
    Book(*other, n++);
    for (const Calculation &calc : Calculations(report)) {
        SCOPED_TRACE(calc.name);
        // How many statements the calculation runs.
        int statements = 0;
        {
            AfterEachStatement count([&] { ++statements; });
            calc.figures();
        }
        ASSERT_GT(statements, 1);
        // Another client books after each of them in turn.
        for (int k = 1; k <= statements; ++k) {
            SCOPED_TRACE(k);
            const QStringList before = calc.figures();
            bool refused = false, booked = false;
            int seen = 0;
            auto book = std::make_unique<AfterEachStatement>([&] {
                if (++seen != k)
                    return;
                try {
                    Book(*other, n);
                    booked = true;
                } catch (const DbError &) {
                    refused = true; // the desktop file is being read
                }
            });
            QStringList during;
            try {
                during = calc.figures();
            } catch (...) {
                book.reset();
                throw;
            }
            book.reset();
            ASSERT_TRUE(booked || refused);
            if (refused)
                Book(*other, n);
            ++n;
            const QStringList after = calc.figures();
            ASSERT_NE(after, before) << "the booking changes the figures";
            EXPECT_TRUE(during == before || during == after)
                << "the booking is in part of the figures: " << during.join(u' ').toStdString();
        }
    }
}

TOBRIX_BOTH_KINDS(CalcSnapshot);

} // namespace
