// What the data layer costs per piece of work on either kind: the main
// window opening with its lists, the journal of all accounts, and bookings,
// each beside the least SQL that gives the same result through a raw
// connection in the same process, with the statements prepared and executed
// and the server transactions begun. Built by the normal build, never run by
// the tests.
//
//   serverkindbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse]
//
// Bookings are written: give a database of your own with --db.
#include "benchdb.h"
#include "tablekeys.h"
#include "dmunit.h"
#include "frmmain.h"
#include "journalquery.h"
#include "operationbookings.h"
#include "programstate.h"
#include "statement.h"
#include "transaction.h"
#include "connection.h"
#include "transferbookings.h"

#include <QApplication>
#include <cstdio>

namespace {

struct Counts {
    qint64 Prepared = StatementsPrepared(), Executed = StatementsExecuted(), Transactions = ServerTransactionsBegun();
};

// `before` and `after` enclose the program's step only: the raw connection's
// transactions pass through the same client library.
void row(const char *what, qint64 rows, double ms, double rawMs, const Counts &before, const Counts &now,
         int times = 1)
{
    const double per = double(times);
    std::printf("| %-40s | %7lld | %9.1f | %9.1f | %5.1fx | %8.1f | %8.1f | %6.1f |\n", what, rows, ms / per,
                rawMs / per, rawMs > 0 ? ms / rawMs : 0.0, double(now.Prepared - before.Prepared) / per,
                double(now.Executed - before.Executed) / per, double(now.Transactions - before.Transactions) / per);
    std::fflush(stdout);
}

// Reads every value of every row, as the least a reader of the rows must do.
double rawRead(RawDb &raw, const TSqlText &q, qint64 *rows)
{
    return TimeMs([&] {
        try {
            raw.begin();
            *rows = RawReadAll(raw, q.Sql, q.Binds);
            raw.commit();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "raw: %s\n", e.what());
        }
    });
}

OperationValues income(int i)
{
    OperationValues v;
    v.date = QDate(2026, 6, 1);
    v.number = QString::number(i);
    v.description = QStringLiteral("bench income %1").arg(i);
    v.sum = 100 + i;
    v.rate = 1;
    v.commission = 1.5;
    v.commissionSum = 1.5;
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchDb b = ParseBenchArgs(argc, argv);
    if (BenchUsageWanted(b, "serverkindbench"))
        return 2;
    QApplication app(argc, argv);
    InstallConsoleUi();
    const qint64 n = OpenBenchDatabase(b);
    if (n < 0)
        return 1;
    const std::unique_ptr<RawDb> rawDb = RawBenchConnection(b);
    RawDb &raw = *rawDb;
    state().CurrentLanguageID = 1;
    std::printf("\n| %-40s | %7s | %9s | %9s | %6s | %8s | %8s | %6s |\n", "work", "rows", "ms", "raw ms", "ratio",
                "prepared", "executed", "trans.");
    std::printf("|---|---|---|---|---|---|---|---|\n");

    TMainForm *form = nullptr;
    Counts c;
    const double open = TimeMs([&] {
        form = new TMainForm;
        form->resize(1280, 800);
        form->show();
        form->AfterShowReload();
    });
    row("main window opens with its lists", form->JournalRowCount(), open, 0, c, Counts());

    c = Counts();
    const double all = TimeMs([&] { form->ActionNullAccountExecute(); });
    Counts after;
    qint64 rawRows = 0;
    const double rawAll = rawRead(raw, JournalQuery(TJournalFilter{}, -1), &rawRows);
    row("journal of all accounts", form->JournalRowCount(), all, rawAll, c, after);
    if (rawRows != form->JournalRowCount())
        std::printf("  (raw read %lld rows)\n", rawRows);

    const int bookings = 20;
    c = Counts();
    const double book = TimeMs([&] {
        for (int i = 0; i < bookings; ++i)
            InsertIncomeOutcome(OperIncome, 1, income(i));
    });
    after = Counts();
    // The least SQL for the same rows: the income, the row count for the
    // commission's number and the commission row, in one transaction.
    const double rawBook = TimeMs([&] {
        const QString ret = b.Server ? QStringLiteral(" RETURNING ID") : QString();
        try {
            RawQuery &ins = raw.query(
                "INSERT INTO OPERATION (OPERTYPE, OPERDATE, OPERNUMBER, DESCRIPTION, ACCOUNTID, CURRTOID, "
                "SUMTO, SUMFROM, RATETO, COMMISSION, COMMISSIONSUM, ISSIGN, ISCOMMISSION, OUSERID, "
                "EDITOUSERID) VALUES (1, :D, :N, :T, 1, 1, :S, 0, 1, 1.5, 1.5, 0, 0, 1, 1)" + ret);
            RawQuery &count = raw.query("SELECT COUNT(*) FROM OPERATION");
            RawQuery &com = raw.query(
                "INSERT INTO OPERATION (OPERTYPE, OPERDATE, OPERNUMBER, DESCRIPTION, ACCOUNTID, CURRTOID, "
                "SUMTO, SUMFROM, RATETO, ISCOMMISSION, OPERID, OUSERID, EDITOUSERID) VALUES "
                "(1, :D, :N, :T, 1, 1, 1.5, 0, 1, 1, :P, 1, 1)");
            for (int i = 0; i < bookings; ++i) {
                raw.begin();
                ins.bind("D", QDate(2026, 6, 1));
                ins.bind("N", QString::number(i));
                ins.bind("T", QStringLiteral("raw income %1").arg(i));
                ins.bind("S", 100.0 + i);
                ins.exec();
                const qint64 id = b.Server ? (ins.next() ? ins.toInt(0) : 0) : raw.lastInsertRowid();
                ins.finish();
                count.exec();
                const qint64 rows = count.next() ? count.toInt(0) : 0;
                count.finish();
                com.bind("D", QDate(2026, 6, 1));
                com.bind("N", QStringLiteral("%1/%2").arg(i).arg(rows + 1));
                com.bind("T", QStringLiteral("raw commission %1").arg(i));
                com.bind("P", id);
                com.exec();
                raw.commit();
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "raw: %s\n", e.what());
        }
    });
    row("income with a commission (each)", n, book, rawBook, c, after, bookings);

    c = Counts();
    const double transfers = TimeMs([&] {
        for (int i = 0; i < bookings; ++i) {
            ExchangeValues v;
            v.date = QDate(2026, 6, 1);
            v.number = QString::number(i);
            v.description = QStringLiteral("bench transfer %1").arg(i);
            v.sumFrom = 100;
            v.rateFrom = 1;
            v.sumTo = 1;
            v.rateTo = 100;
            v.commissionSum = 1;
            v.commissionSumTo = 0.5;
            v.destinationAccountId = 2;
            InsertTransfer(1, v, FirstLeg::Incoming);
        }
    });
    row("transfer with two commissions (each)", n, transfers, 0, c, Counts(), bookings);

    c = Counts();
    const double count = TimeMs([&] {
        for (int i = 0; i < bookings; ++i)
            GetRecordCount(QStringLiteral("OPERATION"));
    });
    after = Counts();
    const double rawCount = TimeMs([&] {
        try {
            raw.begin();
            RawQuery &s = raw.query("SELECT COUNT(*) FROM OPERATION");
            for (int i = 0; i < bookings; ++i) {
                s.exec();
                s.next();
                s.finish();
            }
            raw.commit();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "raw: %s\n", e.what());
        }
    });
    row("row count of OPERATION (the numbering)", n, count, rawCount, c, after, bookings);

    // What a booking's transaction costs by itself.
    c = Counts();
    const double empty = TimeMs([&] {
        for (int i = 0; i < bookings; ++i) {
            GetRecordCount(QStringLiteral("OUSER")); // a read before, as in a window
            Transaction tr(conn());
            Statement st(conn(), QStringLiteral("UPDATE OUSER SET EDITOUSERID = EDITOUSERID WHERE ID = 1"));
            st.exec();
            tr.commit();
        }
    });
    after = Counts();
    const double rawEmpty = TimeMs([&] {
        try {
            RawQuery &s = raw.query("SELECT COUNT(*) FROM OUSER");
            RawQuery &u = raw.query("UPDATE OUSER SET EDITOUSERID = EDITOUSERID WHERE ID = 1");
            for (int i = 0; i < bookings; ++i) {
                s.exec(); // in the kept read transaction, as the program reads outside a booking
                s.next();
                s.finish();
                raw.begin();
                u.exec();
                raw.commit();
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "raw: %s\n", e.what());
        }
    });
    row("a read, then a one-row write (each)", n, empty, rawEmpty, c, after, bookings);

    delete form;
    FreeDataModule();
    return 0;
}
