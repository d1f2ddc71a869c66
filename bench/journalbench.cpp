// Times the operations journal on a generated database: the window's first
// load, the all-accounts load, re-sorting by several columns, refresh and
// painting. Built by the normal build, never run by the tests.
//
//   journalbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse]
#include "benchdb.h"
#include "dmunit.h"
#include "frmmain.h"
#include "journalmodel.h"
#include "journalquery.h"
#include "programstate.h"

#include <QApplication>
#include <QHeaderView>
#include <QThread>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <ctime>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    // --shot FILE: a picture of the window (PNG) scrolled to the middle of
    // all accounts.
    const QString shot = TakeBenchOption(b, QStringLiteral("--shot")).value_or(QString());
    if (BenchUsageWanted(b, "journalbench", "[--shot FILE]"))
        return 2;
    QApplication app(argc, argv);
    InstallConsoleUi();
    if (OpenBenchDatabase(b) < 0)
        return 1;

    state().CurrentLanguageID = 1;
    TMainForm *form = nullptr;
    timed("create window (journal of account 1)", [&] { form = new TMainForm; });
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
    // first rows are on screen.
    int turns = 0;
    timed("  ... the rest of its order (message loop)", [&] {
        while (!form->JournalModel()->OrderComplete() && turns < 100) {
            QCoreApplication::processEvents();
            ++turns;
        }
    });
    std::printf("  order complete: %s after %d turns of the loop\n", form->JournalModel()->OrderComplete() ? "yes" : "no", turns);
    {
        // The least SQL of that list: its query on the database's own
        // client library, every value read (the second run, warm).
        const std::unique_ptr<RawDb> raw = RawBenchConnection(b);
        const TSqlText q = JournalQuery(TJournalFilter{}, -1);
        const QString sql = q.Sql + u'\n' + JournalOrderBy(QStringLiteral("OPERDATE"), QStringLiteral("ASC"));
        long rows = 0;
        RawReadAll(*raw, sql, q.Binds);
        const double least = timed("least SQL: all accounts, by date", [&] { rows = RawReadAll(*raw, sql, q.Binds); });
        std::printf("  rows: %ld, program/least %.2fx\n", rows, least > 0 ? all / least : 0.0);
    }
    timed("paint the grid", [&] { form->DBGrid->grab(); });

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
        form->DBGrid->scrollTo(form->DBGrid->model()->index(middle, 1), QAbstractItemView::PositionAtCenter);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        form->grab().save(shot);
        std::printf("  screenshot: %s (row %d of %d at the top)\n", qPrintable(shot), form->DBGrid->rowAt(0),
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
