// Times every turn of the message loop while the journal of all accounts
// completes its order after opening on its last rows, with a key pressed
// every 10 ms (Up and Down by turns, from another thread, as a person's keys
// arrive): the longest turn, the thread's own processor time in it, and the
// longest a key waited until the grid had it. Then, the order in, the
// moves a user makes over the whole list (Ctrl+Home, Ctrl+End, Page Down and
// Up, the scroll bar dragged), each timed as the turn it takes. With
// --sizes, the same run for each number of operations in a process of its
// own (its database made once, then reused), side by side with the memory
// each takes. Built by the normal build, never run by the tests.
//
//   looptimebench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--repeat R] [--shot FILE]
//   looptimebench --sizes N1,N2,... [--kind K] [--db FILE] [--repeat R]   (databases beside FILE)
#include "benchdb.h"
#include "frmmain.h"
#include "journalmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTableView>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The keys sent and not yet had by the grid, oldest first: posted events of
// one priority to one receiver arrive in the order they were posted.
struct KeyTimes : QObject {
    std::mutex Lock;
    std::deque<Clock::time_point> Sent;
    double LongestWaitMs = 0;
    int Had = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            std::lock_guard<std::mutex> g(Lock);
            if (!Sent.empty()) {
                LongestWaitMs = std::max(LongestWaitMs, msSince(Sent.front()));
                Sent.pop_front();
                ++Had;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// One turn: its wall and thread time, and what the list held before and after.
struct Turn {
    double Ms = 0, CpuMs = 0;
    bool Reading = false;
    int RowsBefore = 0, RowsAfter = 0;
};

// What a run keeps of its turns: the dearest few and the counts over a
// frame and over 50 ms, never a record a turn (at 10^7 rows the turns would
// weigh in the memory measured).
struct Run {
    std::vector<Turn> Dear;   // by their own processor time, dearest first
    long Over16 = 0, Over50 = 0, OverCpu50 = 0; // turns after the first
    void note(const Turn &t, bool first)
    {
        if (!first) {
            Over16 += t.Ms > 16;
            Over50 += t.Ms > 50;
            OverCpu50 += t.CpuMs > 50;
        }
        const auto at = std::find_if(Dear.begin(), Dear.end(), [&t](const Turn &d) { return t.CpuMs > d.CpuMs; });
        Dear.insert(at, t);
        if (Dear.size() > 3)
            Dear.pop_back();
    }
    long Rows = 0;
    int Turns = 0;
    double LoadMs = 0, CompleteMs = 0, FirstPaintMs = 0, LongestTurnMs = 0, LongestTurnCpuMs = 0, LongestKeyWaitMs = 0;
    double LongestMoveMs = 0; // a move over the whole list once the order is in, with its repaint
    QString LongestMove;
    int Keys = 0;
    long RssMb = 0, PeakRssMb = 0; // once the order is in; the peak since the load began
};

void press(QTableView *grid, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(grid, &e);
}

// Each move as a turn: the key or the bar, then the repaint it posted.
void timeMoves(QTableView *grid, Run &r)
{
    struct Move {
        const char *what;
        std::function<void()> run;
    };
    QScrollBar *bar = grid->verticalScrollBar();
    const std::vector<Move> moves = {
        {"Ctrl+Home", [grid] { press(grid, Qt::Key_Home, Qt::ControlModifier); }},
        {"Page Down", [grid] { press(grid, Qt::Key_PageDown); }},
        {"Down", [grid] { press(grid, Qt::Key_Down); }},
        {"Ctrl+End", [grid] { press(grid, Qt::Key_End, Qt::ControlModifier); }},
        {"Page Up", [grid] { press(grid, Qt::Key_PageUp); }},
        {"Up", [grid] { press(grid, Qt::Key_Up); }},
        {"Home", [grid] { press(grid, Qt::Key_Home); }},
        {"End", [grid] { press(grid, Qt::Key_End); }},
        {"bar to the middle", [bar] { bar->setValue(bar->maximum() / 2); }},
        {"bar a page down", [bar] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
        {"bar to the top", [bar] { bar->triggerAction(QAbstractSlider::SliderToMinimum); }},
        {"bar to the end", [bar] { bar->triggerAction(QAbstractSlider::SliderToMaximum); }},
    };
    for (int round = 0; round < 5; ++round)
        for (const Move &m : moves) {
            const Clock::time_point t = Clock::now();
            m.run();
            QCoreApplication::processEvents();
            const double ms = msSince(t);
            if (ms > r.LongestMoveMs) {
                r.LongestMoveMs = ms;
                r.LongestMove = QString::fromLatin1(m.what);
            }
        }
}

// One process a size: its figures from the line it ends with.
int runSizes(const QString &sizes, const BenchDb &b, int repeats)
{
    struct Size {
        QString Rows;
        QStringList Figures; // longest turn, key wait, move, RSS, peak RSS
    };
    std::vector<Size> done;
    for (const QString &n : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args = {QStringLiteral("--rows"), n, QStringLiteral("--reuse"), QStringLiteral("--repeat"),
                            QString::number(repeats)};
        if (b.Server)
            args << QStringLiteral("--kind") << QStringLiteral("firebird");
        // Beside the file --db names (or the default one): a database a size.
        const QFileInfo path(b.Path);
        args << QStringLiteral("--db")
             << path.dir().filePath(QStringLiteral("looptime-%1.%2").arg(n, path.suffix()));
        p.start(QCoreApplication::applicationFilePath(), args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::printf("looptimebench --rows %s failed\n", qPrintable(n));
            return 1;
        }
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        std::printf("%s", qPrintable(out));
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("FIGURES ")))
                done.push_back({n, line.mid(8).split(QLatin1Char(' '))});
        std::fflush(stdout);
    }
    if (done.empty())
        return 1;
    std::printf("\n| operations | longest turn ms | longest key wait ms | longest move ms | RSS MB | peak RSS MB | "
                "RSS / RSS at %s |\n|---|---|---|---|---|---|---|\n",
                qPrintable(done.front().Rows));
    const double first = done.front().Figures.value(3).toDouble();
    for (const Size &s : done)
        std::printf("| %s | %s | %s | %s | %s | %s | %.2f |\n", qPrintable(s.Rows), qPrintable(s.Figures.value(0)),
                    qPrintable(s.Figures.value(1)), qPrintable(s.Figures.value(2)), qPrintable(s.Figures.value(3)),
                    qPrintable(s.Figures.value(4)), first > 0 ? s.Figures.value(3).toDouble() / first : 0.0);
    return 0;
}

// `shot`: a picture of the window (PNG) once it holds every row and their
// keys are still being read; empty: none.
Run runOnce(TMainForm &form, const QString &shot)
{
    Run r;
    form.GetRecords(0, 1, form.Sort.Field, form.Sort.Order); // away from all accounts
    while (!form.JournalModel()->OrderComplete())
        QCoreApplication::processEvents();

    KeyTimes keys;
    form.DBGrid->installEventFilter(&keys);
    std::atomic<bool> stop{false};
    QTableView *grid = form.DBGrid;
    QInputDevice::primaryKeyboard(); // the keys' device, made here and not in the sender's thread
    BenchResetPeakRss();
    r.LoadMs = TimeMs([&form] { form.ActionNullAccountExecute(); });
    // From here on the order completes between events; the first turn also
    // exposes and paints the first rows.
    QThread *sender = QThread::create([&] {
        bool up = true;
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            {
                std::lock_guard<std::mutex> g(keys.Lock);
                keys.Sent.push_back(Clock::now());
            }
            QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down,
                                                            Qt::NoModifier));
            up = !up;
        }
    });
    sender->start();
    const Clock::time_point start = Clock::now();
    TJournalModel *m = form.JournalModel();
    do {
        Turn turn;
        turn.Reading = m->OrderReading();
        turn.RowsBefore = m->rowCount();
        const double cpu = threadCpuMs();
        const Clock::time_point t = Clock::now();
        QCoreApplication::processEvents();
        const double ms = msSince(t);
        turn.Ms = ms;
        turn.CpuMs = threadCpuMs() - cpu;
        turn.RowsAfter = m->rowCount();
        if (!shot.isEmpty() && m->OrderReading() && turn.RowsAfter > turn.RowsBefore)
            form.grab().save(shot);
        r.note(turn, r.Turns == 0);
        if (r.Turns == 0)
            r.FirstPaintMs = ms;
        if (ms > r.LongestTurnMs) {
            r.LongestTurnMs = ms;
            r.LongestTurnCpuMs = threadCpuMs() - cpu;
        }
        ++r.Turns;
    } while (!m->OrderComplete());
    r.CompleteMs = msSince(start);
    r.RssMb = BenchRssMb();
    r.PeakRssMb = BenchPeakRssMb();
    stop = true;
    sender->wait();
    delete sender;
    // The keys still on their way are had too.
    while (true) {
        {
            std::lock_guard<std::mutex> g(keys.Lock);
            if (keys.Sent.empty())
                break;
        }
        QCoreApplication::processEvents();
    }
    form.DBGrid->removeEventFilter(&keys);
    r.LongestKeyWaitMs = keys.LongestWaitMs;
    timeMoves(grid, r);
    r.Keys = keys.Had;
    r.Rows = long(form.JournalRowCount());
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    const int repeats = std::max(1, TakeBenchOption(b, QStringLiteral("--repeat")).value_or(QStringLiteral("3")).toInt());
    const QString shot = TakeBenchOption(b, QStringLiteral("--shot")).value_or(QString());
    const QString sizes = TakeBenchOption(b, QStringLiteral("--sizes")).value_or(QString());
    if (BenchUsageWanted(b, "looptimebench", "[--repeat R] [--shot FILE] [--sizes N1,N2,...]"))
        return 2;
    QApplication app(argc, argv);
    if (!sizes.isEmpty())
        return runSizes(sizes, b, repeats);
    if (!StartBenchProgram(b))
        return 1;
    auto *form = new TMainForm;
    form->resize(1280, 800);
    form->show();
    form->AfterShowReload();
    QCoreApplication::processEvents();

    std::printf("| kind | rows | run | load ms | first turn ms | order completes ms | turns | longest turn ms | its CPU ms "
                "| longest key wait ms | keys | longest move ms | RSS MB | peak RSS MB |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    Run worst;
    for (int i = 1; i <= repeats; ++i) {
        const Run r = runOnce(*form, i == 1 ? shot : QString());
        std::printf("| %s | %ld | %d | %.1f | %.1f | %.0f | %d | %.1f | %.1f | %.1f | %d | %.1f (%s) | %ld | %ld |\n",
                    b.Server ? "server" : "desktop", r.Rows, i, r.LoadMs, r.FirstPaintMs, r.CompleteMs, r.Turns,
                    r.LongestTurnMs, r.LongestTurnCpuMs, r.LongestKeyWaitMs, r.Keys, r.LongestMoveMs,
                    qPrintable(r.LongestMove), r.RssMb, r.PeakRssMb);
        std::fflush(stdout);
        // What the dearest turns did (the thread's own time, the wall time
        // also waits for a processor on a loaded machine).
        const std::vector<Turn> &dear = r.Dear;
        std::printf("|  | | | | turns after the first over 16 ms: %ld, over 50 ms: %ld (of their own CPU time: %ld) "
                    "| | | | | | | | |\n",
                    r.Over16, r.Over50, r.OverCpu50);
        for (size_t k = 0; k < dear.size(); ++k)
            std::printf("|  | | | | dear turn: %.1f ms, CPU %.1f ms, %s, rows %d -> %d | | | | | | | | |\n", dear[k].Ms,
                        dear[k].CpuMs, dear[k].Reading ? "order being read" : "order in", dear[k].RowsBefore,
                        dear[k].RowsAfter);
        worst.LongestTurnMs = std::max(worst.LongestTurnMs, r.LongestTurnMs);
        worst.LongestKeyWaitMs = std::max(worst.LongestKeyWaitMs, r.LongestKeyWaitMs);
        worst.LongestMoveMs = std::max(worst.LongestMoveMs, r.LongestMoveMs);
        worst.RssMb = std::max(worst.RssMb, r.RssMb);
        worst.PeakRssMb = std::max(worst.PeakRssMb, r.PeakRssMb);
        worst.Rows = r.Rows;
    }
    std::printf("WORST of %d runs at %ld operations (%s): longest turn %.1f ms, longest key wait %.1f ms\n", repeats,
                worst.Rows, b.Server ? "server" : "desktop", worst.LongestTurnMs, worst.LongestKeyWaitMs);
    std::printf("FIGURES %.1f %.1f %.1f %ld %ld\n", worst.LongestTurnMs, worst.LongestKeyWaitMs, worst.LongestMoveMs,
                worst.RssMb, worst.PeakRssMb);
    delete form;
    return 0;
}
