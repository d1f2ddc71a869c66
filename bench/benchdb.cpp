/*
 * Sets up the benchmarks' shared ground: it turns the command line into a BenchDb, opens or
 * generates the desktop or server database it names, and gives a raw connection beside the
 * program's own. It also provides the measures the benches report: wall and processor time,
 * resident memory from /proc, a timed plain copy of a written file, statement counters fed by a
 * database observer, and plans. On the desktop kind, every sqlite3_prepare_v2 call passes through
 * this file's definition, which can record the SQL text between BenchCaptureSql(true) and
 * BenchCaptureSql(false) so PrintProgramPlans can later explain what the program ran.
 */
#include "benchdb.h"

#include <cstring>
#include "dbobserver.h"
#include "dmunit.h"
#include "journalgen.h"
#include "programstate.h"
#include "statement.h"
#include "uiseam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <dlfcn.h>
#include <sqlite3.h>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

// Stands in for the dialogs so a bench never waits on a window: messages go to stderr,
// confirmations answer no, and file, folder and dialog requests come back empty or 0.
class ConsoleUi : public UiSeam {
public:
    void message(QWidget *, const QString &text, Icon, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool confirm(QWidget *, const QString &, const QString &) override { return false; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(QWidget *, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
    int execDialog(QDialog *) override { return 0; }
};

QString serverPassword()
{
    const QString pw = qEnvironmentVariable("TOBRIX_FB_PASSWORD");
    return pw.isEmpty() ? QStringLiteral("masterkey") : pw;
}

// Runs the test server script's createdb step with its output forwarded. It waits at most 300000
// ms (five minutes) and succeeds only on a normal exit with code 0.
bool createServerDatabase(const QString &path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(TOBRIX_SOURCE_DIR "/scripts/firebird-test-server.sh"),
                                     QStringLiteral("createdb"), path});
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Anything it does not recognise goes to Rest, including a value flag given as the last argument
// with nothing after it; the caller takes its own options from Rest and treats any leftover as a
// request for usage.
BenchDb ParseBenchArgs(int argc, char **argv)
{
    BenchDb b;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            b.Rows = QByteArray(argv[++i]).toLongLong();
        else if (a == "--kind" && i + 1 < argc)
            b.Server = QByteArray(argv[++i]) == "firebird";
        else if (a == "--db" && i + 1 < argc)
            b.Path = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--reuse")
            b.Reuse = true;
        else if (a == "--wide")
            b.Wide = true;
        else if (a == "--debts" && i + 1 < argc)
            b.DebtPercent = qBound(0, QByteArray(argv[++i]).toInt(), 100);
        else
            b.Rest << QString::fromLocal8Bit(a);
    }
    // Without --db, the path is built from the settings so differently generated journals never
    // share a file: for example, --rows 1000 --wide --debts 20 gives
    // /tmp/tobrix-bench-1000-wide-debts20.db3. The debts part is added only when the percent is
    // not 8.
    if (b.Path.isEmpty()) {
        QString wide = b.Wide ? QStringLiteral("-wide") : QString();
        if (b.DebtPercent != 8)
            wide += QStringLiteral("-debts%1").arg(b.DebtPercent);
        b.Path = b.Server ? QStringLiteral("/tmp/tobrix-bench/bench-%1%2.fdb").arg(b.Rows).arg(wide)
                          : QStringLiteral("/tmp/tobrix-bench-%1%2.db3").arg(b.Rows).arg(wide);
    }
    return b;
}

// Takes the first occurrence of name and the value after it, and removes both from Rest. A name
// with no value after it returns nullopt and stays in Rest, so usage is printed.
std::optional<QString> TakeBenchOption(BenchDb &b, const QString &name)
{
    const qsizetype at = b.Rest.indexOf(name);
    if (at < 0 || at + 1 >= b.Rest.size())
        return std::nullopt;
    const QString value = b.Rest.at(at + 1);
    b.Rest.remove(at, 2);
    return value;
}

bool BenchUsageWanted(const BenchDb &b, const char *program, const char *ownOptions, bool bad)
{
    if (b.Rest.isEmpty() && !bad)
        return false;
    std::fprintf(stderr, "usage: %s [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--wide] [--debts PCT]%s%s\n", program,
                 *ownOptions ? " " : "", ownOptions);
    return true;
}

// Generates unless --reuse is given and the file already exists. Program defaults are set before
// any data module is created. Returns the journal's row count, or -1 when the database could not
// be created or copied.
qint64 OpenBenchDatabase(const BenchDb &b)
{
    SetProgramDefaults();
    const bool generate = !(b.Reuse && QFile::exists(b.Path));
    if (b.Server) {
        if (generate) {
            const QString dir = QFileInfo(b.Path).absolutePath();
            if (!QDir(dir).exists()) {
                QDir().mkpath(dir);
                QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
            }
            if (!createServerDatabase(b.Path)) {
                std::fprintf(stderr, "cannot create the server database %s\n", qPrintable(b.Path));
                return -1;
            }
        }
        CreateServerDataModule(QStringLiteral("localhost"), b.Path, QStringLiteral("SYSDBA"), serverPassword());
    } else {
        if (generate) {
            // A fresh desktop file is always a copy of the bundled data database with an empty
            // journal, made owner-only readable and writable.
            QFile::remove(b.Path);
            if (!QFile::copy(QStringLiteral(TOBRIX_DATA_DB), b.Path)) {
                std::fprintf(stderr, "cannot copy %s to %s\n", TOBRIX_DATA_DB, qPrintable(b.Path));
                return -1;
            }
            QFile::setPermissions(b.Path, QFile::ReadOwner | QFile::WriteOwner);
        }
        CreateDesktopDataModule(b.Path);
    }
    if (generate) {
        TJournalGenOptions o;
        o.Operations = b.Rows;
        o.DebtPercent = b.DebtPercent;
        // --wide widens the reference books the journal draws its keys from, so grouped figures
        // have many more groups.
        if (b.Wide) {
            o.Contragents = 10000;
            o.Articles = 3000;
            o.Accounts = 2000;
        }
        const double ms = TimeMs([&] { GenerateJournal(o); });
        std::printf("generated %lld operations in %.1f s\n", b.Rows, ms / 1000);
    }
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION"));
    st.exec();
    const qint64 n = st.next() ? st.toInt(QStringLiteral("N")) : 0;
    std::printf("database %s (%s): %lld operation rows\n", qPrintable(b.Path),
                b.Server ? "server" : "desktop", n);
    return n;
}

// Opens a second connection that bypasses the program's statements for the least SQL; on failure
// it exits the process rather than return null.
std::unique_ptr<RawDb> RawBenchConnection(const BenchDb &b)
{
    try {
        return RawDb::open(b.Path, b.Server);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "raw connection failed: %s\n", e.what());
        std::exit(1);
    }
}

bool StartBenchProgram(const BenchDb &b)
{
    InstallConsoleUi();
    if (OpenBenchDatabase(b) < 0)
        return false;
    state().CurrentLanguageID = 1;
    state().CurrentUserID = 1;
    return true;
}

void InstallConsoleUi()
{
    // A function-local static, so the pointer handed to setUi stays valid until the process ends.
    static ConsoleUi console;
    setUi(&console);
}

namespace {

// The /proc/self/status fields are in kB; the first number after the field name is divided by
// 1024, so "VmRSS:   204800 kB" gives 200. Returns -1 when the file cannot be read or the field is
// missing.
long statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const int n = int(std::strlen(field));
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(field))
            return l.mid(n).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

} // namespace

double ProcessCpuMs()
{
    timespec t{};
    // Counts the processor time of all the process's threads: tv_sec 1 and tv_nsec 500000000 give
    // 1500 ms.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long BenchRssMb()
{
    return statusMb("VmRSS:");
}

long BenchPeakRssMb()
{
    return statusMb("VmHWM:");
}

void BenchResetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the peak resident size, so the next VmHWM reading covers only
    // the work done after this call.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Times the least work that still writes the same bytes as a written file: a copy in 1 MiB chunks
// to a temporary file, fsync, close and rename. Reads are left out of the clock. Both files are
// removed after each repeat. Returns the best repeat in ms, or 0 if any step fails.
double StreamSameBytes(const QString &written, int repeats)
{
    const QByteArray from = QFile::encodeName(written);
    const QByteArray temp = from + ".least.tmp", target = from + ".least";
    std::vector<char> chunk(size_t(1) << 20);
    double best = 1e300;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const int in = ::open(from.constData(), O_RDONLY);
        if (in < 0)
            return 0;
        QElapsedTimer t;
        qint64 ns = 0;
        t.start();
        const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ns += t.nsecsElapsed();
        bool ok = out >= 0;
        for (;;) {
            const ssize_t n = ::read(in, chunk.data(), chunk.size());
            if (n <= 0 || !ok)
                break;
            t.restart();
            for (ssize_t done = 0; done < n && ok;) {
                const ssize_t w = ::write(out, chunk.data() + done, size_t(n - done));
                ok = w > 0;
                done += w;
            }
            ns += t.nsecsElapsed();
        }
        ::close(in);
        t.restart();
        ok = ok && ::fsync(out) == 0;
        ok = ::close(out) == 0 && ok;
        ok = ok && ::rename(temp.constData(), target.constData()) == 0;
        ns += t.nsecsElapsed();
        ::unlink(temp.constData());
        ::unlink(target.constData());
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", target.constData());
            return 0;
        }
        best = std::min(best, double(ns) / 1e6);
    }
    return best;
}

QString PlainJournalSql()
{
    return QStringLiteral(
        "SELECT o.ID, o.OPERTYPE, o.PLAN, o.DEBTSTATE, o.OPERDATE, o.OPERNUMBER, o.DESCRIPTION, o.SUMTO, "
        "ct.DESCRIPTION, o.SUMFROM, cf.DESCRIPTION, ar.DESCRIPTION, pr.DESCRIPTION, co.DESCRIPTION, a.DESCRIPTION, "
        "ta.DESCRIPTION, u.DESCRIPTION, eu.DESCRIPTION, o.EDITDATE FROM OPERATION o "
        "LEFT JOIN ACCOUNT a ON a.ID = o.ACCOUNTID LEFT JOIN ACCOUNT ta ON ta.ID = o.TACCOUNTID "
        "LEFT JOIN OCURRENCY ct ON ct.ID = o.CURRTOID LEFT JOIN OCURRENCY cf ON cf.ID = o.CURRFROMID "
        "LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID "
        "LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID LEFT JOIN OUSER u ON u.ID = o.OUSERID "
        "LEFT JOIN OUSER eu ON eu.ID = o.EDITOUSERID ORDER BY o.OPERDATE, o.ID");
}

// Rewrites a least statement on the journal so the engine cannot use an index on OPERATION. SQLite
// gets NOT INDEXED. The server kind, without a join, gets PLAN (O NATURAL) before any ORDER BY.
// Statements that do not contain "FROM OPERATION o " are returned unchanged.
QString ScannedSql(const QString &sql, bool server)
{
    if (!sql.contains(QLatin1String("FROM OPERATION o ")))
        return sql;
    if (!server) {
        QString s = sql;
        return s.replace(QStringLiteral("FROM OPERATION o"), QStringLiteral("FROM OPERATION o NOT INDEXED"));
    }
    const qsizetype order = sql.indexOf(QStringLiteral(" ORDER BY "));
    QString s = sql;
    if (!sql.contains(QLatin1String(" JOIN "))) {
        s.insert(order < 0 ? s.size() : order, QStringLiteral(" PLAN (O NATURAL)"));
        return s;
    }
    // A plan of a join has to name every table: the order is taken on
    // expressions instead, which no index gives, so the operations are
    // read whole and sorted.
    if (order < 0)
        return s;
    // The offset 10 skips " ORDER BY ". Each key becomes an expression, so "o.OPERDATE, o.ID"
    // turns into "o.OPERDATE + 0, o.ID + 0". Without an ORDER BY, a join is left as it is.
    QStringList keys = s.mid(order + 10).split(QStringLiteral(", "));
    for (QString &k : keys)
        k += QStringLiteral(" + 0");
    return s.left(order + 10) + keys.join(QStringLiteral(", "));
}

namespace {

bool g_capture = false;
QStringList g_captured;

} // namespace

// Replaces the library's sqlite3_prepare_v2 for the whole process and forwards each call to the
// next definition, found through RTLD_NEXT, so recording never changes what is prepared.
extern "C" int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **st, const char **tail)
{
    using Prepare = int (*)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **);
    static const auto next = reinterpret_cast<Prepare>(dlsym(RTLD_NEXT, "sqlite3_prepare_v2"));
    if (g_capture)
        g_captured << QString::fromUtf8(sql, bytes);
    return next(db, sql, bytes, st, tail);
}

void BenchCaptureSql(bool on)
{
    // Only turning capture on clears the list; turning it off keeps the statements for
    // PrintProgramPlans to read after the timed calls.
    if (on)
        g_captured.clear();
    g_capture = on;
}

void PrintProgramPlans(RawDb &raw)
{
    QStringList lines;
    // On the server, plans come from the monitoring tables and not from the captured text, since
    // only the SQLite prepare call is intercepted.
    if (raw.server()) {
        // The monitoring tables are a snapshot per transaction: a new one
        // for each look. The server is shared; only this process's own
        // attachments count.
        raw.begin();
        RawQuery &q = raw.query(QStringLiteral(
            "SELECT S.MON$SQL_TEXT, S.MON$EXPLAINED_PLAN FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A "
            "ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID WHERE A.MON$REMOTE_PID = :PID AND "
            "S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND S.MON$SQL_TEXT CONTAINING 'OPERATION'"));
        q.bind(QStringLiteral("PID"), QVariant(qint64(QCoreApplication::applicationPid())));
        q.exec();
        while (q.next())
            lines << q.value(0).toString().simplified() + QStringLiteral("\n      plan: ") +
                         q.value(1).toString().simplified();
        q.finish();
        raw.commit();
    } else {
        // EXPLAIN statements are skipped, and only statements on the journal are listed, each with
        // the plan the raw connection reports for it.
        for (const QString &sql : g_captured)
            if (sql.contains(QLatin1String("OPERATION")) && !sql.startsWith(QLatin1String("EXPLAIN")))
                lines << sql.simplified() + QStringLiteral("\n      plan: ") + raw.plan(sql).simplified();
    }
    // The program prepares the same text repeatedly across runs, so each statement is printed
    // once.
    lines.removeDuplicates();
    for (const QString &l : lines)
        std::printf("    program: %s\n", qPrintable(l));
}

// The table name is pasted into the SQL as given. An empty result counts as 0.
int TableRowCount(const QString &table)
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + table);
    st.exec();
    return st.next() ? int(st.toInt("CNT")) : 0;
}

namespace {

// Registers itself as the process's database observer for as long as it lives and counts prepares,
// executions and server transactions atomically.
class Counter : public DbObserver {
public:
    Counter() { TheDbObserver.store(this); }
    ~Counter() override { TheDbObserver.store(nullptr); }
    std::atomic<qint64> Prepared{0}, Executed{0}, Transactions{0};

    void prepared(const DbStatement &) override { ++Prepared; }
    void executed(const DbStatement &) override { ++Executed; }
    void serverTransactionBegun() override { ++Transactions; }
};

Counter &TheCounter()
{
    // Created on the first call of any counter function, so statements run before that first call
    // are not counted; callers take a reading before the work and subtract.
    static Counter counter;
    return counter;
}

} // namespace

qint64 StatementsExecuted()
{
    return TheCounter().Executed.load();
}

qint64 StatementsPrepared()
{
    return TheCounter().Prepared.load();
}

qint64 ServerTransactionsBegun()
{
    return TheCounter().Transactions.load();
}
