// The windows that show figures read from the journal (the accounts state,
// one account's state over a period, the dynamics chart, the journal's and
// the debt pages' totals) when their read fails halfway: the person is told
// once and sees no figures, never a window of balances that look computed.
#include "gridtexts.h"
#include "dateedit.h"
#include "debtextension.h"
#include "dmunit.h"
#include "fakeui.h"
#include "frmaccountdynamic.h"
#include "frmaccountsstate.h"
#include "frmmain.h"
#include "frmstate.h"
#include "frmtotal.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "reportextension.h"
#include "stategrid.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"

#include <QBarSeries>
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class FailedRead : public MainFormKinds {
protected:
    void SetUp() override
    {
        MainFormKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        RegisterDebtPagesExtension();
        RegisterReportStateExtension();
    }

    void insert(int type, double sum, const QString &amount = {})
    {
        // A literal amount goes into the text as it is: the server stores
        // more digits in its money columns than a double carries. Money
        // arrives with an income and a debt we took, leaves otherwise.
        const QString value = amount.isEmpty() ? QStringLiteral(":S") : amount;
        const bool arrives = type == 1 || type == 7;
        const QString side = arrives ? QStringLiteral("CURRTOID, SUMTO, RATETO") : QStringLiteral("CURRFROMID, SUMFROM, RATEFROM");
        Statement st(conn(),
                     QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OPERDATE, DATETO, ACCOUNTID, ARTICLEID, "
                                    "PROJECTID, CONTRAGENTID, %1, DESCRIPTION, OUSERID, EDITOUSERID) "
                                    "VALUES (:T, :D, :D, 1, 1, 1, 1, 1, %2, 1, NULL, 1, 1)")
                         .arg(side, value));
        st.bindInt("T", type).bindDate("D", QDate::currentDate());
        if (amount.isEmpty())
            st.bindDouble("S", sum);
        st.exec();
    }

    // From now on every read of the journal's rows fails halfway, after the
    // windows' other lists were read. Desktop: the pages of OPERATION and its
    // indexes are overwritten, a row the engine cannot read. Server: rows
    // whose amounts overflow the sum the server computes for them.
    void breakJournalReads()
    {
        if (broken)
            return;
        broken = true;
        if (server()) {
            for (int type : {1, 6, 7})
                for (int i = 0; i < 2; ++i)
                    insert(type, 0, QStringLiteral("60000000000000000.00"));
            return;
        }
        const QString path = conn().database();
        conn().close();
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::vector<qint64> pages;
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT pageno FROM dbstat WHERE name IN "
                                     "(SELECT name FROM sqlite_master WHERE tbl_name = 'OPERATION')",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const qint64 pageSize = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        ASSERT_FALSE(pages.empty());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        for (qint64 page : pages) {
            ASSERT_TRUE(f.seek((page - 1) * pageSize));
            f.write(QByteArray(int(pageSize), char(0xFF)));
        }
    }

    void breakIfArmed()
    {
        if (armed)
            breakJournalReads();
    }

    // A totals command of the main window: the rows of the totals window.
    int totals(const char *command)
    {
        int shown = 0;
        fake->onDialog("TotalForm", [&](QDialog *d) {
            shown = FigureRows(GridRows(static_cast<TTotalForm *>(d)->TotalGrid));
            return int(QDialog::Accepted);
        });
        breakIfArmed();
        form->Execute(QString::fromLatin1(command));
        return shown;
    }

    static int FigureRows(int rowCount) { return rowCount > 1 ? rowCount - 1 : 0; }

    bool armed = false;  // the second pass: reads fail
    bool broken = false; // the failure is in place
};
TOBRIX_BOTH_KINDS(FailedRead);

} // namespace

TEST_P(FailedRead, EveryReaderTellsTheFailureOnceAndShowsNoFigures)
{
    insert(1, 413013.00);
    insert(2, 11.22);
    insert(6, 500);
    insert(7, 700);
    Open(1, 1, QStringLiteral("Администратор"));

    // Each case runs its command as the person does and answers how many
    // figures the windows it opened showed.
    const struct {
        const char *what;
        std::function<int()> run;
    } cases[] = {
        // First: the window must open on a whole read before its reads fail.
        {"accounts state, another date in the open window",
         [&] {
             int shown = 0;
             fake->onDialog("AccountsStateForm", [&](QDialog *d) {
                 auto *w = static_cast<TAccountsStateForm *>(d);
                 breakIfArmed();
                 w->edtDateToAcceptDate(QDate::currentDate().addDays(1));
                 shown = FigureRows(w->TotalGrid->RowCount());
                 return int(QDialog::Rejected);
             });
             form->Execute("ActionShowAccountsState");
             return shown;
         }},
        {"accounts state",
         [&] {
             int shown = 0;
             fake->onDialog("AccountsStateForm", [&](QDialog *d) {
                 shown = FigureRows(static_cast<TAccountsStateForm *>(d)->TotalGrid->RowCount());
                 return int(QDialog::Rejected);
             });
             breakIfArmed();
             form->Execute("ActionShowAccountsState");
             return shown;
         }},
        {"one account over a period",
         [&] {
             int shown = 0;
             fake->onDialog("PeriodForm", [](QDialog *d) {
                 auto *p = static_cast<TPeriodForm *>(d);
                 p->edtDateFrom->setText(DateText(QDate::currentDate().addDays(-3)));
                 p->edtDateTo->setText(DateText(QDate::currentDate()));
                 return PressButton(d, "btnOK");
             });
             fake->onDialog("StateForm", [&](QDialog *d) {
                 shown = FigureRows(static_cast<TStateForm *>(d)->TotalGrid->RowCount());
                 return int(QDialog::Accepted);
             });
             breakIfArmed();
             form->Execute("ActionShowState");
             return shown;
         }},
        {"dynamics",
         [&] {
             int shown = 0;
             fake->onDialog("AccountDynamicForm", [&](QDialog *d) {
                 auto *w = static_cast<TAccountDynamicForm *>(d);
                 PressButton(d, "btnDo");
                 shown = int(w->Points.size()) + int(w->BarSeries->count());
                 return int(QDialog::Rejected);
             });
             breakIfArmed();
             form->Execute("ActionShowDynamic");
             return shown;
         }},
        {"journal totals", [&] { return totals("ActionShowTotal"); }},
        {"totals of debts owed to us", [&] { return totals("ActionShowTotalDebtFrom"); }},
        {"totals of our debts", [&] { return totals("ActionShowTotalDebtTo"); }},
    };
    // Read whole first: every window shows figures, so their absence below
    // is the failure's doing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake->messages.clear();
        EXPECT_GT(c.run(), 0) << "figures when nothing fails";
        EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join("|").toStdString();
    }
    armed = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake->messages.clear();
        EXPECT_EQ(c.run(), 0) << "no figures after a failed read";
        EXPECT_EQ(fake->messages.size(), 1) << fake->messages.join("|").toStdString();
    }
}
