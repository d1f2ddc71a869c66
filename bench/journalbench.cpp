// Times the operations journal on a generated database: the window's first
// load, the all-accounts load, re-sorting by several columns, refresh and
// painting. Built by the normal build, never run by the tests.
//
//   journalbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--repeat R] [--shot FILE]
//                [--order-only]
//
// While the rest of an order goes in (the journal of all accounts opened on
// its last rows, then the page of debts owed to us by date), every turn of
// the message loop is timed: its wall time and the GUI thread's own
// processor time; the longest of each and whether the order completed are
// printed ("ORDER GOING IN" lines). --order-only ends the run there;
// --debt-insert N puts the debt page's counted rows in N a turn instead of
// the page's own step (a number above the page's rows: in one insert);
// --journal-insert N the same for the journal.
#include "benchdb.h"
#include "debtmodel.h"
#include "dmunit.h"
#include "frmmain.h"
#include "journalmodel.h"
#include "journalquery.h"
#include "programstate.h"
#include "gridview.h"
#include "userparam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QHeaderView>
#include <QThread>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The calling thread's own CPU time: a turn's work, apart from the reading
// thread's and from the wait for a processor.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time, and the process's CPU time beside it: on a loaded machine the
// wall time mostly waits for a processor.
template <typename F>
double timed(const char *what, F &&step)
{
    BenchResetPeakRss();
    const double cpu = cpuMs();
    const double ms = TimeMs(step);
    std::printf("%-44s %9.1f ms   cpu %8.1f ms   (RSS %ld MB, peak %ld MB)\n", what, ms, cpuMs() - cpu,
                BenchRssMb(), BenchPeakRssMb());
    std::fflush(stdout);
    return ms;
}

// Notes when the first key press reaches the grid.
struct KeyClock : QObject {
    QElapsedTimer Sent;
    double WaitedMs = -1;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && WaitedMs < 0 && Sent.isValid())
            WaitedMs = double(Sent.nsecsElapsed()) / 1e6;
        return QObject::eventFilter(watched, event);
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The median of `repeats` runs of the step, wall time; and of the
// process's CPU time beside it (on a loaded machine the wall time mostly
// waits for a processor; the desktop kind's SQL runs in this process).
double g_lastCpu = 0;
template <typename F>
double medianMs(int repeats, F &&step)
{
    std::vector<double> runs, cpu;
    for (int i = 0; i < repeats; ++i) {
        const double c = cpuMs();
        runs.push_back(TimeMs(step));
        cpu.push_back(cpuMs() - c);
    }
    g_lastCpu = median(cpu);
    return median(runs);
}

// The least of plain SQL: the faster of the texts (each the median of its
// runs), every value of every row read.
double leastOf(RawDb &raw, const QStringList &texts, const std::vector<std::pair<QString, QVariant>> &binds,
               int repeats, long &rows, QString &chosen)
{
    double best = -1, bestCpu = 0;
    for (const QString &sql : texts) {
        RawReadAll(raw, sql, binds); // warm
        long n = 0;
        const double ms = medianMs(repeats, [&] { n = RawReadAll(raw, sql, binds); });
        if (best < 0 || ms < best)
            best = ms, rows = n, chosen = sql, bestCpu = g_lastCpu;
    }
    g_lastCpu = bestCpu;
    return best;
}

// The all-accounts journal under the article, currency and type filters:
// the program's load and first paint against the least SQL of the same
// list, the keys of its rows in date order and its last rows with their
// names (the faster of the order read through the date index and the
// filter run first; the last rows read apart or by key from the keys
// read). The plans of both are printed.
void FilterRows(const BenchDb &b, TMainForm &form, int repeats)
{
    const std::unique_ptr<RawDb> raw = RawBenchConnection(b);
    const int user = state().CurrentUserID;
    const QString names =
        QStringLiteral("O.ID, O.OPERTYPE, O.OPERDATE, O.OPERNUMBER, O.DESCRIPTION, O.SUMTO, O.SUMFROM, O.ACCOUNTID, "
                       "O.OPERID, O.DEBTSTATE, O.ISCOMMISSION, O.%1, O.EDITDATE, A.DESCRIPTION, TA.DESCRIPTION, "
                       "CT.DESCRIPTION, CF.DESCRIPTION, AR.DESCRIPTION, PR.DESCRIPTION, CO.DESCRIPTION, "
                       "U.DESCRIPTION, EU.DESCRIPTION FROM OPERATION O "
                       "LEFT JOIN ACCOUNT A ON A.ID = O.ACCOUNTID LEFT JOIN ACCOUNT TA ON TA.ID = O.TACCOUNTID "
                       "LEFT JOIN OCURRENCY CT ON CT.ID = O.CURRTOID LEFT JOIN OCURRENCY CF ON CF.ID = O.CURRFROMID "
                       "LEFT JOIN ARTICLE AR ON AR.ID = O.ARTICLEID LEFT JOIN PROJECT PR ON PR.ID = O.PROJECTID "
                       "LEFT JOIN CONTRAGENT CO ON CO.ID = O.CONTRAGENTID LEFT JOIN OUSER U ON U.ID = O.OUSERID "
                       "LEFT JOIN OUSER EU ON EU.ID = O.EDITOUSERID ")
            .arg(b.Server ? QStringLiteral("OPLAN") : QStringLiteral("PLAN"));
    const QString lastRows = b.Server ? QStringLiteral(" ROWS 256") : QStringLiteral(" LIMIT 256");
    struct Case {
        const char *what;
        std::function<void(TJournalFilter &)> set;
        QString where; // the least SQL's condition on O
        std::vector<std::pair<QString, QVariant>> binds;
    };
    const std::vector<Case> cases = {
        {"article 7", [](TJournalFilter &f) { f.ISARTICLE = 1, f.ARTICLEID = 7; }, QStringLiteral("O.ARTICLEID = :A"),
         {{QStringLiteral("A"), QVariant(qint64(7))}}},
        {"currency 3", [](TJournalFilter &f) { f.ISCURRENCY = 1, f.CURRENCYID = 3; },
         QStringLiteral("(O.CURRTOID = :C OR O.CURRFROMID = :C)"), {{QStringLiteral("C"), QVariant(qint64(3))}}},
        {"type: conversions", [](TJournalFilter &f) { f.ISOPERTYPE = 1, f.OPERTYPE = 2; }, QStringLiteral("O.OPERTYPE = 3"), {}},
        {"type: transfers", [](TJournalFilter &f) { f.ISOPERTYPE = 1, f.OPERTYPE = 3; },
         QStringLiteral("O.OPERTYPE IN (4, 5)"), {}},
        {"type: incomes", [](TJournalFilter &f) { f.ISOPERTYPE = 1, f.OPERTYPE = 0; }, QStringLiteral("O.OPERTYPE = 1"), {}},
    };
    std::printf("\n| filter (all accounts, by date) | rows | program ms | least ms | ratio | program cpu ms | least cpu ms | cpu ratio |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const Case &c : cases) {
        TJournalFilter f;
        c.set(f);
        StoreJournalFilter(user, -1, f, GetUserParamCount(user, -1) > 0);
        // The list read and its last rows with their names and readable
        // descriptions, as the least SQL reads them (painting apart).
        // The whole order is in before the step ends, as the least reads it whole.
        auto load = [&form] {
            form.ActionNullAccountExecute();
            form.JournalModel()->CompleteOrder();
            const TJournalModel *m = form.JournalModel();
            for (int r = std::max(0, m->rowCount() - 256); r < m->rowCount(); ++r) {
                m->Description(r);
                m->Name(r, QStringLiteral("ACCOUNTDESC"));
            }
        };
        load();
        const double program = medianMs(repeats, load);
        const double programCpu = g_lastCpu;
        const int rows = form.JournalRowCount();
        // The keys in date order: through the date index, or the filter
        // first and a sort.
        long keyRows = 0;
        QString keySql, lastSql;
        const QString keys = QStringLiteral("SELECT O.ID, O.OPERDATE FROM OPERATION O WHERE ") + c.where;
        // The second form keeps the planner off the day index (SQLite's
        // unary plus, the server's "+0"): a walk of the whole index with a
        // row looked up per entry costs more than a sort of what the filter
        // keeps.
        auto forms = [&b](const QString &head, const QString &tail) {
            return QStringList{head + QStringLiteral(" ORDER BY O.OPERDATE") + tail,
                               head + (b.Server ? QStringLiteral(" ORDER BY O.OPERDATE+0") : QStringLiteral(" ORDER BY +O.OPERDATE")) + tail};
        };
        const double leastKeys = leastOf(*raw, forms(keys, QStringLiteral(", O.ID")), c.binds, repeats, keyRows, keySql);
        const double leastKeysCpu = g_lastCpu;
        long lastCount = 0;
        const QString last = QStringLiteral("SELECT ") + names + QStringLiteral("WHERE ") + c.where;
        const double leastLast = leastOf(*raw, forms(last, QStringLiteral(" DESC, O.ID DESC") + lastRows), c.binds,
                                         repeats, lastCount, lastSql);
        const double leastLastCpu = g_lastCpu;
        // Or the keys in order, then the last 256 rows by key: the order
        // is read anyway, so the rows need no second pass over the table.
        QString inList;
        std::vector<std::pair<QString, QVariant>> lastKeys;
        for (int i = 0; i < 256; ++i)
            inList += (i ? QStringLiteral(", :K") : QStringLiteral(":K")) + QString::number(i);
        const QString byKeySql = QStringLiteral("SELECT ") + names + QStringLiteral("WHERE O.ID IN (") + inList + u')';
        auto keysThenRows = [&] {
            RawQuery &q = raw->query(keySql);
            for (const auto &[name, value] : c.binds)
                q.bind(name, value);
            q.exec();
            std::vector<qint64> ids;
            while (q.next())
                ids.push_back(q.toInt(0));
            lastKeys.clear();
            for (int i = 0; i < 256; ++i) {
                const long at = long(ids.size()) - 256 + i;
                lastKeys.emplace_back(QStringLiteral("K%1").arg(i), QVariant(at >= 0 ? ids[size_t(at)] : qint64(0)));
            }
            RawReadAll(*raw, byKeySql, lastKeys);
        };
        keysThenRows(); // warm
        const double leastByKey = medianMs(repeats, keysThenRows);
        const bool byKey = leastByKey < leastKeys + leastLast;
        const double least = byKey ? leastByKey : leastKeys + leastLast;
        const double leastCpu = byKey ? g_lastCpu : leastKeysCpu + leastLastCpu;
        std::printf("| %s | %d | %.1f | %.1f | %.2fx | %.1f | %.1f | %.2fx |\n", c.what, rows, program, least,
                    least > 0 ? program / least : 0.0, programCpu, leastCpu, leastCpu > 0 ? programCpu / leastCpu : 0.0);
        if (keyRows != rows)
            std::printf("  ROWS DIFFER: least SQL %ld\n", keyRows);
        const TJournalIndexQuery iq = JournalIndexQuery(conn().dialect(), f, -1, QStringLiteral("OPERDATE"), true);
        std::printf("  program's keys: %s\n    plan: %s\n", qPrintable(iq.Query.Sql.simplified()),
                    qPrintable(raw->plan(iq.Query.Sql)));
        std::printf("  least keys (%.1f ms): %s\n    plan: %s\n", leastKeys, qPrintable(keySql),
                    qPrintable(raw->plan(keySql)));
        std::printf("  least last rows (%.1f ms): ... %s\n", leastLast, qPrintable(lastSql.mid(lastSql.indexOf(QStringLiteral("WHERE")))));
        std::printf("  least keys, then the last 256 rows by key (%.1f ms): ... WHERE O.ID IN (:K0, ..., :K255)%s\n",
                    leastByKey, byKey ? " (the least)" : "");
        std::fflush(stdout);
    }
    StoreJournalFilter(user, -1, TJournalFilter(), true);
    form.ActionNullAccountExecute();
    std::printf("\n");
}

// The figures of the turns while an order goes in.
struct TurnFigures {
    double FirstMs = 0, LongestMs = 0, LongestCpuMs = 0, KeyWaitMs = -1;
    int Turns = 0;
    bool Complete = false;
};

// Turns the message loop until `complete` (within 10 minutes; a turn that
// waits for the reading thread is short), timing each turn after the first
// (which holds the window system's expose of the shown rows and their
// paint). A key is sent to the grid after the first turn and timed until
// the grid has it.
TurnFigures TurnUntilComplete(const char *what, QWidget *grid, const std::function<bool()> &complete,
                              const std::function<bool()> &reading)
{
    TurnFigures t;
    int over = 0, overCpu = 0;
    QStringList turnTimes; // the turns over the bound
    KeyClock keyClock;
    grid->installEventFilter(&keyClock);
    auto rows = [grid] { return static_cast<QTableView *>(grid)->model()->rowCount(); };
    QElapsedTimer patience;
    patience.start();
    const double wall = TimeMs([&] {
        while (!complete() && patience.elapsed() < 600000) {
            const double cpu = threadCpuMs();
            const int rowsBefore = rows();
            const bool wasReading = reading();
            const double turn = TimeMs([] { QCoreApplication::processEvents(); });
            const double turnCpu = threadCpuMs() - cpu;
            if (t.Turns == 0) {
                t.FirstMs = turn;
            } else {
                t.LongestMs = std::max(t.LongestMs, turn);
                t.LongestCpuMs = std::max(t.LongestCpuMs, turnCpu);
                if (turn > 50 || turnCpu > 50) {
                    over += turn > 50;
                    turnTimes << QStringLiteral("%1 (CPU %2, %3, rows %4 -> %5)")
                                     .arg(turn, 0, 'f', 1)
                                     .arg(turnCpu, 0, 'f', 1)
                                     .arg(wasReading ? QStringLiteral("order being read") : QStringLiteral("order in"))
                                     .arg(rowsBefore)
                                     .arg(rows());
                }
                overCpu += turnCpu > 50;
            }
            if (t.Turns++ == 0) {
                keyClock.Sent.start();
                QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
            }
            if (t.KeyWaitMs < 0 && keyClock.WaitedMs >= 0)
                t.KeyWaitMs = keyClock.WaitedMs;
        }
    });
    QCoreApplication::processEvents();
    if (t.KeyWaitMs < 0)
        t.KeyWaitMs = keyClock.WaitedMs;
    grid->removeEventFilter(&keyClock);
    t.Complete = complete();
    std::printf("  %s, the rest of its order: %.1f ms, %d turns; rows %d\n", what, wall, t.Turns, rows());
    std::printf("  turns after the first over 50 ms: %d, of the thread's own CPU time: %d; those over 50 ms (wall or "
                "CPU): %s\n",
                over, overCpu, qPrintable(turnTimes.join(QStringLiteral(", "))));
    std::printf("ORDER GOING IN (%s): longest turn %.1f ms wall, %.1f ms CPU; order complete: %s\n", what,
                t.LongestMs, t.LongestCpuMs, t.Complete ? "yes" : "NO");
    std::fflush(stdout);
    return t;
}

// The page of debts owed to us by date, as the page shows it (its model in
// a grid of the page's kind, its last rows read as the rest goes in).
void DebtPageTurns(QSize size, long insertRows)
{
    TGridView grid;
    grid.verticalHeader()->setVisible(false);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.resize(size);
    TDebtModel model(false, TListSteps{kDebtListSteps.BatchRows, insertRows});
    std::printf("debt page's counted rows go in %ld a turn\n", insertRows);
    grid.SetRows(&model);
    grid.show();
    const double load = timed("debts owed to us, by date (first rows)", [&] {
        model.Load(conn(), TDebtFilter(), QStringLiteral("OPERDATE"), QStringLiteral("ASC"));
        grid.grab();
    });
    std::printf("  first rows: %.1f ms, %d rows\n", load, model.rowCount());
    TurnUntilComplete("debts owed to us", &grid, [&model] { return model.OrderComplete(); },
                      [&model] { return !model.OrderComplete(); });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    // --shot FILE: a picture of the window (PNG) scrolled to the middle of
    // all accounts.
    const QString shot = TakeBenchOption(b, QStringLiteral("--shot")).value_or(QString());
    // --repeat R: runs of each filter step and its least SQL; the median counts.
    const int repeats = std::max(1, TakeBenchOption(b, QStringLiteral("--repeat")).value_or(QStringLiteral("5")).toInt());
    const bool orderOnly = b.Rest.removeAll(QStringLiteral("--order-only")) > 0;
    const long debtInsert = TakeBenchOption(b, QStringLiteral("--debt-insert"))
                                .value_or(QString::number(kDebtListSteps.InsertRows))
                                .toLong();
    const long journalInsert = TakeBenchOption(b, QStringLiteral("--journal-insert"))
                                   .value_or(QString::number(TJournalModel::kInsertStep))
                                   .toLong();
    if (BenchUsageWanted(b, "journalbench", "[--shot FILE] [--repeat R] [--order-only] [--debt-insert N] [--journal-insert N]",
                         debtInsert < 1 || journalInsert < 1))
        return 2;
    QApplication app(argc, argv);
    if (!StartBenchProgram(b))
        return 1;

    TMainForm *form = nullptr;
    timed("create window (journal of account 1)",
          [&] { form = new TMainForm(nullptr, TFirstLists::AtCreate, journalInsert); });
    std::printf("  rows of account 1: %d\n", form->JournalRowCount());
    form->resize(1280, 800);
    form->show();
    timed("reload after show (account 1)", [&] { form->AfterShowReload(); });
    // What the user waits for: the list of all accounts read and its last
    // rows (where it opens) painted.
    const double all = timed("all accounts, by date (button X)", [&] { form->ActionNullAccountExecute(); });
    const double first = all + timed("  ... and its first rows painted", [&] { form->DBGrid->grab(); });
    std::printf("  rows: %d\n", form->JournalRowCount());
    std::printf("FIRST ROWS of all accounts: %.1f ms, %d rows\n", first, form->JournalRowCount());
    // What the message loop does next: the rest of the order, after the
    // first rows are on screen, a slice per turn. A key pressed meanwhile
    // waits for the turn under way: the longest turn is what input waits at
    // most. One key is sent after the first turn and timed until the grid
    // has it.
    const TurnFigures journal = TurnUntilComplete(
        "journal, all accounts", form->DBGrid, [form] { return form->JournalModel()->OrderComplete(); },
        [form] { return form->JournalModel()->OrderReading(); });
    std::printf("INPUT WAIT while the order completes: longest turn %.1f ms after the first (the expose and "
                "paint of the first rows, %.1f ms), key answered after %.1f ms\n",
                journal.LongestMs, journal.FirstMs, journal.KeyWaitMs);
    DebtPageTurns(form->size(), debtInsert);
    if (orderOnly) {
        delete form;
        FreeDataModule();
        return 0;
    }
    form->JournalPage->LocateLast();
    {
        // The least SQL of what the first rows are, written apart from the
        // program's, on the database's own client library, every value read
        // (the second run, warm): the screen the list opens on, its last 256
        // rows with the columns the grid shows. The whole order is timed
        // against a whole read by the filter steps below and by rowsbench.
        const std::unique_ptr<RawDb> raw = RawBenchConnection(b);
        QString sql = PlainJournalSql();
        sql.replace(QStringLiteral("ORDER BY o.OPERDATE, o.ID"),
                    QStringLiteral("ORDER BY o.OPERDATE DESC, o.ID DESC") +
                        (b.Server ? QStringLiteral(" ROWS 256") : QStringLiteral(" LIMIT 256")));
        long rows = 0;
        RawReadAll(*raw, sql);
        const double least = timed("least SQL: the last 256 rows of all accounts, by date",
                                   [&] { rows = RawReadAll(*raw, sql); });
        std::printf("  rows: %ld, first rows against it %.2fx\n", rows, least > 0 ? first / least : 0.0);
    }
    timed("paint the grid", [&] { form->DBGrid->grab(); });
    FilterRows(b, *form, repeats);

    QHeaderView *h = form->DBGrid->horizontalHeader();
    timed("sort by date, descending", [&] { emit h->sectionClicked(1); });
    timed("sort by article", [&] { emit h->sectionClicked(8); });
    timed("sort by description (readable text)", [&] { emit h->sectionClicked(3); });
    timed("sort by income amount", [&] { emit h->sectionClicked(4); });
    timed("sort by editor, descending", [&] { emit h->sectionClicked(14); emit h->sectionClicked(14); });
    timed("sort by date again", [&] { emit h->sectionClicked(1); });
    timed("refresh on the current row", [&] { form->ActionRefreshExecute(); });
    timed("scroll to the middle and paint", [&] {
        form->DBGrid->verticalScrollBar()->setValue(form->DBGrid->verticalScrollBar()->maximum() / 2);
        form->DBGrid->grab();
    });
    if (!shot.isEmpty()) {
        // The current row in the middle too: focus would scroll back to it.
        const int middle = form->JournalRowCount() / 2;
        form->JournalPage->LocateRow(middle);
        form->DBGrid->ScrollToRow(middle, QAbstractItemView::PositionAtCenter);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        form->grab().save(shot);
        std::printf("  screenshot: %s (row %d of %d at the top)\n", qPrintable(shot), form->DBGrid->TopRow(),
                    form->JournalRowCount());
    }
    timed("scroll to the end and paint", [&] {
        form->DBGrid->verticalScrollBar()->setValue(form->DBGrid->verticalScrollBar()->maximum());
        form->DBGrid->grab();
    });
    timed("scroll to the start and paint", [&] {
        form->DBGrid->verticalScrollBar()->setValue(0);
        form->DBGrid->grab();
    });
    // Each step's peak is printed beside it (the least SQL's included).
    std::printf("memory at the end: %ld MB\n", BenchRssMb());
    delete form;
    FreeDataModule();
    return 0;
}
