#pragma once
// What every benchmark program shares: a generated database of either kind
// opened through the data module, a raw connection to the same data for the
// least-SQL timings, a console UI seam and a timer that prints one line.
//
// Common options: --rows N  --kind sqlite|firebird  --db PATH  --reuse  --wide  --debts PCT
#include "rawdb.h"

#include <QString>
#include <QStringList>
#include <optional>

struct BenchDb {
    qint64 Rows = 100000;
    bool Server = false;
    QString Path;   // the database file (on this machine for the server kind)
    bool Reuse = false;
    // --wide: reference books of a large business (10 000 contragents,
    // 3 000 articles, 2 000 accounts) under the same journal.
    bool Wide = false;
    // --debts PCT: the share of generated operations that are debt rows
    // (8 by default; 50 gives the debt-heavy journal).
    int DebtPercent = 8;
    QStringList Rest;   // arguments the common options did not take
};

// Reads the common options; the default path names the kind and the rows.
BenchDb ParseBenchArgs(int argc, char **argv);

// Takes "NAME VALUE" out of the arguments the common options left, for a
// program's own options; empty when it is not there.
std::optional<QString> TakeBenchOption(BenchDb &b, const QString &name);

// Prints the program's usage (the common options and its own) when an
// argument is left that nobody took, or when `bad` says a value is wrong.
bool BenchUsageWanted(const BenchDb &b, const char *program, const char *ownOptions = "", bool bad = false);

// Opens dm on the database, generating the journal unless --reuse found the
// file. Returns the number of OPERATION rows, or -1 after printing why not.
qint64 OpenBenchDatabase(const BenchDb &b);

// The program as the window benchmarks run it, once the QApplication
// exists: a UI seam that never waits, the database opened (generated unless
// --reuse found it), user 1 working in Russian. False after printing why not.
bool StartBenchProgram(const BenchDb &b);

// A second connection to the same database on the database's own C API,
// for the least SQL (rawdb.h). Exits after printing why when it cannot open.
std::unique_ptr<RawDb> RawBenchConnection(const BenchDb &b);

// The journal's rows with the columns its grid shows (the key, the kind's
// picture's type, plan and state, date, number, description, sums with
// their currencies, the names, the editor and the time of the change),
// every account, in the order of their days: the plain SQL an engineer
// would write for it, apart from the program's statements, for the
// benchmarks' least SQL.
QString PlainJournalSql();

// The same text read as a plain table scan: SQLite's NOT INDEXED on the
// journal, the server's natural plan for it. A yardstick is timed both ways
// and the faster counts, so that an index the planner walks where the table
// reads faster cannot hide a slow plan of the program. Texts that do not
// read "FROM OPERATION o " are returned as they are.
QString ScannedSql(const QString &sql, bool server);

// The program's statements and the plan each kind gives them, printed
// after a step ran between BenchCaptureSql(true) and (false): on the desktop
// the texts the program prepared meanwhile (the bench library defines
// sqlite3_prepare_v2 before SQLite's own, notes the text and hands on; a
// text prepared before is kept by the program and not seen again), on the
// server every statement this process's attachments hold prepared, with
// its plan, from MON$STATEMENTS. Only statements over OPERATION are printed.
void BenchCaptureSql(bool on);
void PrintProgramPlans(RawDb &raw);

// How many statements this process has prepared and run, and transactions
// it has begun on server connections, counted from the first time any of
// them is asked (the data layer's watcher, dbobserver.h): the benchmarks
// print them per step, to show a count that does not grow with the data.
qint64 StatementsExecuted();
qint64 StatementsPrepared();
qint64 ServerTransactionsBegun();

// Installs a UI seam that prints messages and never waits for a person.
void InstallConsoleUi();
// Rows of the table on the program's connection: a read as a window makes
// one. Errors are thrown.
int TableRowCount(const QString &table);

long BenchRssMb();
// The process's peak resident memory so far (VmHWM), and a new start for it
// (so that the least SQL's own memory is not counted as the program's).
long BenchPeakRssMb();
void BenchResetPeakRss();

// The least of writing a file the program wrote: the same bytes streamed
// into a new file beside it by a plain writer (1 MB chunks with write(2),
// one fsync, then renamed into place, as the program's writer does), the
// best of `repeats`. Only the writing is timed: the chunks come from the
// program's file, read between the writes, so no copy of the whole file is
// ever in memory.
double StreamSameBytes(const QString &written, int repeats = 3);

// Milliseconds of processor time this process has used so far.
double ProcessCpuMs();

// Milliseconds the step took.
template <typename F>
double TimeMs(F &&step);

#include <QElapsedTimer>
template <typename F>
double TimeMs(F &&step)
{
    QElapsedTimer t;
    t.start();
    step();
    return double(t.nsecsElapsed()) / 1e6;
}
