// Times the XML exchange on a generated database against the least SQL in
// one process: the export's candidate list and its file (the raw SELECT of
// the same rows, plus writing the same bytes), and the import of that file
// into a fresh database (a prepared insert loop of the same rows).
// Also the export's peak resident memory above the program's size before it
// (the peak is reset first, so the candidate list does not count), and the
// export window's: its list filled, every row ticked and the file written,
// with the resident size after each of the three.
// Built by the normal build, never run by the tests.
//
//   xmlbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--repeat R] [--import 0]
//
// Read-only steps run R times (3) and the fastest run counts; so does the
// import, each time into a fresh database, up to 200 000 records (once
// above).
#include "benchdb.h"
#include "dialect.h"
#include "dmunit.h"
#include "frmexport.h"
#include "gridview.h"
#include "dateedit.h"
#include "textutil.h"
#include "programstate.h"
#include "statement.h"
#include "xmlexchange.h"

#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

const QDate kFrom(2000, 1, 1), kTo(2100, 12, 31);

struct Counted {
    double ms = 0, cpu = 0; // on the clock, and this process's processor time
    qint64 executed = 0, prepared = 0;
};

// The machine is shared: every read-only step runs this often and its
// fastest run counts, for the program and the least SQL alike.
int g_repeats = 3;

// The least SQL reads every value it selects, as the program does.
void ReadEveryValue(RawQuery &q)
{
    const int columns = q.columns();
    while (q.next())
        for (int i = 0; i < columns; ++i)
            q.value(i);
}

// The fastest of the runs, on the clock and in processor time.
template <typename F>
Counted FastestTimed(F &&step)
{
    Counted best;
    best.ms = best.cpu = 1e300;
    for (int i = 0; i < g_repeats; ++i) {
        const double c0 = ProcessCpuMs();
        best.ms = std::min(best.ms, TimeMs(step));
        best.cpu = std::min(best.cpu, ProcessCpuMs() - c0);
    }
    return best;
}

template <typename F>
double Fastest(F &&step)
{
    return FastestTimed(step).ms;
}

// Statement counts of one run, times of the fastest.
template <typename F>
Counted Measure(F &&step, bool repeat = true)
{
    const qint64 e0 = StatementsExecuted(), p0 = StatementsPrepared();
    Counted c;
    const double c0 = ProcessCpuMs();
    c.ms = TimeMs(step);
    c.cpu = ProcessCpuMs() - c0;
    c.executed = StatementsExecuted() - e0;
    c.prepared = StatementsPrepared() - p0;
    if (repeat) {
        const Counted again = FastestTimed(step);
        c.ms = std::min(c.ms, again.ms);
        c.cpu = std::min(c.cpu, again.cpu);
    }
    return c;
}

void Row(const char *what, qint64 n, const Counted &program, double least, const char *leastWhat, double leastCpu = 0)
{
    std::printf("| %-34s | %9lld | %10.1f | %10.1f | %-34s | %6.2fx | %9lld | %8lld |", what, n, program.ms, least,
                leastWhat, least > 0 ? program.ms / least : 0.0, program.executed, program.prepared);
    if (leastCpu > 0)
        std::printf(" processor: %.1f ms against %.1f ms, %.2fx", program.cpu, leastCpu, program.cpu / leastCpu);
    std::printf("\n");
    std::fflush(stdout);
}

// The least SQL is run through this: a failure ends the bench.
template <typename F>
void Raw(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "raw SQL failed: %s\n", e.what());
        std::exit(1);
    }
}

QString PlanName(bool server)
{
    return server ? QStringLiteral("OPLAN") : QStringLiteral("PLAN");
}

// The least SQL for the candidate list: the keys of the same rows in the
// list's order (the list holds its keys; the text of a row is read when it
// is shown), as planned and as a table scan sorted after, the faster
// counting.
double RawCandidates(RawDb &raw, qint64 &rows)
{
    double best = 1e300;
    for (const bool scanned : {false, true}) {
        const QString sql =
            QStringLiteral("SELECT O.ID FROM OPERATION O%1 "
                           "WHERE (O.OPERTYPE<>5) AND (COALESCE(O.ISCOMMISSION, 0)<>1) AND (O.OPERDATE<=:T) "
                           "AND (O.OPERDATE>=:F) ORDER BY %2")
                .arg(scanned && !raw.server() ? QStringLiteral(" NOT INDEXED") : QString(),
                     scanned && raw.server() ? QStringLiteral("O.OPERDATE + 0, O.ID + 0")
                                             : QStringLiteral("O.OPERDATE, O.ID"));
        best = std::min(best, Fastest([&] {
            Raw([&] {
                RawQuery &q = raw.query(sql);
                q.bind(QStringLiteral("T"), kTo);
                q.bind(QStringLiteral("F"), kFrom);
                q.exec();
                rows = 0;
                while (q.next()) {
                    q.toInt(0);
                    ++rows;
                }
            });
        }));
    }
    return best;
}

// The least SQL for the file: every column the records need, each value
// read once. A transfer's arriving currency is its incoming leg's (IL,
// ICT); a reader takes the one it needs. The plain forms, the fastest
// counting: one joined pass sorted; on the server also the keys sorted
// first with the rows joined to them in that order (the server sorts each
// whole joined row otherwise); and the operations with their incoming legs
// alone, the six small reference tables read once beside them.
std::vector<QStringList> LeastRecordTexts(bool server)
{
    const QString conditions = QStringLiteral(
        "WHERE (O.OPERTYPE<>5) AND (COALESCE(O.ISCOMMISSION, 0)<>1) AND (O.OPERDATE<=:T) AND (O.OPERDATE>=:F) ");
    const QString columns = QStringLiteral(
        "SELECT O.*, A.DESCRIPTION, TA.DESCRIPTION, CT.DESCRIPTION, CT.RATE, CT.CURRUNIT, ICT.DESCRIPTION, "
        "ICT.RATE, ICT.CURRUNIT, CF.DESCRIPTION, CF.RATE, CF.CURRUNIT, AR.DESCRIPTION, PR.DESCRIPTION, "
        "CO.DESCRIPTION, U.DESCRIPTION, U.LOGIN, EU.DESCRIPTION, EU.LOGIN, IL.ID, IL.SUMTO, IL.RATETO ");
    const QString incoming = QStringLiteral("LEFT JOIN OPERATION IL ON IL.ID = O.OPERID AND O.OPERTYPE = 4 AND IL.OPERTYPE = 5 ");
    const QString joins = QStringLiteral(
        "LEFT JOIN ACCOUNT A ON A.ID = O.ACCOUNTID "
        "LEFT JOIN ACCOUNT TA ON TA.ID = O.TACCOUNTID ") + incoming + QStringLiteral(
        "LEFT JOIN OCURRENCY CT ON CT.ID = O.CURRTOID "
        "LEFT JOIN OCURRENCY ICT ON ICT.ID = IL.CURRTOID "
        "LEFT JOIN OCURRENCY CF ON CF.ID = O.CURRFROMID "
        "LEFT JOIN ARTICLE AR ON AR.ID = O.ARTICLEID "
        "LEFT JOIN PROJECT PR ON PR.ID = O.PROJECTID "
        "LEFT JOIN CONTRAGENT CO ON CO.ID = O.CONTRAGENTID "
        "LEFT JOIN OUSER U ON U.ID = O.OUSERID "
        "LEFT JOIN OUSER EU ON EU.ID = O.EDITOUSERID ");
    const QString keysFirst = QStringLiteral("FROM (SELECT O.ID AS KEYID FROM OPERATION O ") + conditions +
                              QStringLiteral("ORDER BY O.OPERDATE, O.ID) K LEFT JOIN OPERATION O ON O.ID = K.KEYID ");
    const QString order = QStringLiteral("ORDER BY O.OPERDATE, O.ID");
    std::vector<QStringList> forms{{columns + QStringLiteral("FROM OPERATION O ") + joins + conditions + order}};
    if (server)
        forms.push_back({columns + keysFirst + joins});
    const QString legs = QStringLiteral("SELECT O.*, IL.ID, IL.SUMTO, IL.RATETO, IL.CURRTOID ");
    QStringList small{server ? legs + keysFirst + incoming : legs + QStringLiteral("FROM OPERATION O ") + incoming + conditions + order};
    small << QStringLiteral("SELECT ID, DESCRIPTION FROM ACCOUNT")
          << QStringLiteral("SELECT ID, DESCRIPTION, RATE, CURRUNIT FROM OCURRENCY")
          << QStringLiteral("SELECT ID, DESCRIPTION FROM ARTICLE") << QStringLiteral("SELECT ID, DESCRIPTION FROM PROJECT")
          << QStringLiteral("SELECT ID, DESCRIPTION FROM CONTRAGENT")
          << QStringLiteral("SELECT ID, DESCRIPTION, LOGIN FROM OUSER");
    forms.push_back(small);
    // Each form also as a plain table scan of the journal, sorted after
    // (SQLite's NOT INDEXED): the faster counts.
    if (!server) {
        const std::vector<QStringList> planned = forms;
        for (QStringList form : planned) {
            for (QString &sql : form)
                sql.replace(QStringLiteral("FROM OPERATION O "), QStringLiteral("FROM OPERATION O NOT INDEXED "));
            forms.push_back(form);
        }
    }
    return forms;
}

double RawRecords(RawDb &raw, bool server, QString &chosen)
{
    double best = -1;
    for (const QStringList &form : LeastRecordTexts(server)) {
        const double ms = Fastest([&] { Raw([&] {
            for (const QString &sql : form) {
                RawQuery &q = raw.query(sql);
                if (sql.contains(QLatin1String(":T"))) {
                    q.bind(QStringLiteral("T"), kTo);
                    q.bind(QStringLiteral("F"), kFrom);
                }
                q.exec();
                ReadEveryValue(q);
            }
        }); });
        std::printf("  least SQL form (%lld statements): %.1f ms, plan: %s\n", qlonglong(form.size()), ms,
                    qPrintable(raw.plan(form.first())));
        if (best < 0 || ms < best)
            best = ms, chosen = form.join(QStringLiteral("; "));
    }
    return best;
}

// Escapes, as references, what XML must not carry plainly in an attribute
// value among the bytes from `from` on (most values have none).
void EscapeFrom(QByteArray &out, qsizetype from)
{
    qsizetype i = from;
    while (i < out.size() && !std::strchr("\"&<>\t\n\r", out[i] ? out[i] : 'x'))
        ++i;
    if (i == out.size())
        return;
    const QByteArray rest = out.mid(i);
    out.truncate(i);
    for (const char c : rest) {
        switch (c) {
        case '"': out.append("&quot;", 6); break;
        case '&': out.append("&amp;", 5); break;
        case '<': out.append("&lt;", 4); break;
        case '>': out.append("&gt;", 4); break;
        case '\t': out.append("&#x9;", 5); break;
        case '\n': out.append("&#xA;", 5); break;
        case '\r': out.append("&#xD;", 5); break;
        default: out.append(c);
        }
    }
}

// The reference tables a record names (in the order of kLookupKeys' tables),
// each read whole once by the looked-up form of the yardstick.
const char *const kRefTables[] = {"SELECT ID, DESCRIPTION FROM ACCOUNT",
                                  "SELECT ID, DESCRIPTION, RATE, CURRUNIT FROM OCURRENCY",
                                  "SELECT ID, DESCRIPTION FROM ARTICLE", "SELECT ID, DESCRIPTION FROM PROJECT",
                                  "SELECT ID, DESCRIPTION FROM CONTRAGENT", "SELECT ID, DESCRIPTION, LOGIN FROM OUSER"};
// The keys of a row that name reference rows, read first, and their tables.
const std::pair<const char *, int> kLookupKeys[] = {
    {"O.ACCOUNTID", 0}, {"O.TACCOUNTID", 0}, {"O.CURRTOID", 1},   {"IL.CURRTOID", 1},  {"O.CURRFROMID", 1},
    {"O.ARTICLEID", 2}, {"O.PROJECTID", 3},  {"O.CONTRAGENTID", 4}, {"O.OUSERID", 5}, {"O.EDITOUSERID", 5}};

// Reading and writing the same values: the plainest export, each row a
// record whose attributes are its values as text, written in chunks to a
// new file that is synced and put in place when whole. Two ways to have
// the names, the faster counting: one joined statement (timed as planned
// and, on the desktop, as a table scan; on the server also with its keys
// sorted first), or the operations with their incoming legs alone and the
// six small reference tables read once, each name looked up by its key.
// Returns the fastest time; `bytes` gets the size of the file.
Counted RawReadAndWrite(RawDb &raw, bool server, const QString &path, qint64 &bytes, QString &chosen)
{
    std::vector<QByteArray> names; // the file's attribute names, in turn
    for (const QString &n : ExchangeAttributes())
        names.push_back(' ' + n.toLatin1() + "=\"");
    struct Form {
        QString rows;
        bool lookup = false;
    };
    std::vector<Form> forms;
    for (const QStringList &form : LeastRecordTexts(server))
        if (form.size() == 1)
            forms.push_back({form.first()});
    {
        // The looked-up form: the keys first, then the row as it is stored.
        QStringList keys;
        for (const auto &[column, table] : kLookupKeys)
            keys << QLatin1String(column);
        const QString from = QStringLiteral(
            "WHERE (O.OPERTYPE<>5) AND (COALESCE(O.ISCOMMISSION, 0)<>1) AND (O.OPERDATE<=:T) AND (O.OPERDATE>=:F) ");
        const QString incoming =
            QStringLiteral("LEFT JOIN OPERATION IL ON IL.ID = O.OPERID AND O.OPERTYPE = 4 AND IL.OPERTYPE = 5 ");
        const QString select = QStringLiteral("SELECT %1, O.*, IL.ID, IL.SUMTO, IL.RATETO ").arg(keys.join(u','));
        if (server)
            forms.push_back({select + QStringLiteral("FROM (SELECT O.ID AS KEYID FROM OPERATION O ") + from +
                                 QStringLiteral("ORDER BY O.OPERDATE, O.ID) K LEFT JOIN OPERATION O ON O.ID = K.KEYID ") +
                                 incoming,
                             true});
        else
            for (const char *scan : {"", "NOT INDEXED "})
                forms.push_back({select + QStringLiteral("FROM OPERATION O %1").arg(QLatin1String(scan)) + incoming +
                                     from + QStringLiteral("ORDER BY O.OPERDATE, O.ID"),
                                 true});
    }
    const int keyCount = int(std::size(kLookupKeys));
    Counted best;
    best.ms = -1;
    for (const Form &form : forms) {
        const Counted t = FastestTimed([&] { Raw([&] {
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write " + path.toStdString());
            // Each reference row's values as escaped text, by key.
            std::vector<QHash<qint64, std::vector<QByteArray>>> refs(std::size(kRefTables));
            if (form.lookup)
                for (size_t t = 0; t < std::size(kRefTables); ++t) {
                    RawQuery &q = raw.query(QLatin1String(kRefTables[t]));
                    q.exec();
                    while (q.next()) {
                        std::vector<QByteArray> &values = refs[t][q.toInt(0)];
                        for (int c = 1; c < q.columns(); ++c) {
                            QByteArray text;
                            q.appendText(c, text);
                            EscapeFrom(text, 0);
                            values.push_back(text);
                        }
                    }
                }
            QByteArray out;
            out.reserve(1 << 21);
            out.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RUZIZEZOZ>\r\n  <OPERATION>\r\n");
            RawQuery &q = raw.query(form.rows);
            q.bind(QStringLiteral("T"), kTo);
            q.bind(QStringLiteral("F"), kFrom);
            q.exec();
            const int columns = q.columns();
            bytes = 0;
            while (q.next()) {
                out.append("    <RECORD", 11);
                size_t name = 0;
                for (int i = form.lookup ? keyCount : 0; i < columns; ++i) {
                    out.append(names[name++ % names.size()]);
                    const qsizetype at = out.size();
                    q.appendText(i, out);
                    EscapeFrom(out, at);
                    out.append('"');
                }
                if (form.lookup)
                    for (int k = 0; k < keyCount; ++k) {
                        const auto &table = refs[size_t(kLookupKeys[k].second)];
                        const auto row = q.isNull(k) ? table.cend() : table.constFind(q.toInt(k));
                        for (size_t v = 0; v < (table.isEmpty() ? 0 : table.cbegin()->size()); ++v) {
                            out.append(names[name++ % names.size()]);
                            if (row != table.cend())
                                out.append(row->at(v));
                            out.append('"');
                        }
                    }
                out.append("/>\r\n", 4);
                if (out.size() >= (1 << 20)) {
                    bytes += f.write(out);
                    out.resize(0);
                }
            }
            out.append("  </OPERATION>\r\n</RUZIZEZOZ>\r\n");
            bytes += f.write(out);
            if (!f.commit())
                throw std::runtime_error("cannot write " + path.toStdString());
        }); });
        std::printf("  reading and writing the values (%s): %.1f ms\n", form.lookup ? "names looked up" : "one joined statement",
                    t.ms);
        if (best.ms < 0 || t.ms < best.ms)
            best = t, chosen = form.rows;
    }
    return best;
}

// The columns an import writes.
const QStringList kInsertColumns = {"TACCOUNTID", "ACCOUNTID", "ARTICLEID", "PROJECTID", "CONTRAGENTID",
                                    "DESCRIPTION", "OPERTYPE", "OPERDATE", "OUSERID", "EDITOUSERID", "CURRTOID",
                                    "CURRFROMID", "SUMTO", "SUMFROM", "RATETO", "RATEFROM", "PLAN", "PAYSUM",
                                    "DATETO", "FINESUM", "INPERIOD", "DEBTSTATE", "RETURNDATE", "PERCENTDEBT",
                                    "ISDEBT", "ISSIGN", "ISSIGNTO", "OPERNUMBER", "COMMISSION", "COMMISSIONTO",
                                    "COMMISSIONSUM", "COMMISSIONSUMTO", "ISCOMMISSION", "EDITDATE", "OPERID",
                                    "REMAINDERID"};

QStringList InsertColumns(bool server)
{
    QStringList cols = kInsertColumns;
    cols.replace(cols.indexOf(QStringLiteral("PLAN")), PlanName(server));
    return cols;
}

// The rows an import wrote (every one: the records, the incoming legs of
// transfers and the commission rows), read back as plain values from the
// database it wrote them into: the same rows for the insert loop to write.
std::vector<QVariantList> WrittenRows(const BenchDb &target)
{
    std::vector<QVariantList> rows;
    Raw([&] {
        const std::unique_ptr<RawDb> raw = RawBenchConnection(target);
        QStringList cols = InsertColumns(target.Server);
        RawQuery &q = raw->query(QStringLiteral("SELECT %1 FROM OPERATION ORDER BY ID").arg(cols.join(u',')));
        q.exec();
        while (q.next()) {
            QVariantList v;
            for (int i = 0; i < q.columns(); ++i)
                v << (q.isNull(i) ? QVariant() : q.value(i));
            rows.push_back(std::move(v));
        }
    });
    return rows;
}

double g_insertLoopCpu = 0; // the processor time of the last insert loop

double InsertLoop(RawDb &raw, bool server, const std::vector<QVariantList> &rows)
{
    const double cpu0 = ProcessCpuMs();
    struct CpuOf {
        double from;
        ~CpuOf() { g_insertLoopCpu = ProcessCpuMs() - from; }
    } cpu{cpu0};
    const QStringList cols = InsertColumns(server);
    QStringList params;
    for (int i = 0; i < cols.size(); ++i)
        params << QStringLiteral("?");
    return TimeMs([&] {
        Raw([&] {
            raw.begin();
            RawQuery &q = raw.query(QStringLiteral("INSERT INTO OPERATION (%1) VALUES (%2)").arg(cols.join(u','), params.join(u',')));
            for (const auto &row : rows) {
                for (int i = 0; i < row.size(); ++i)
                    q.bind(i, row[i]);
                q.exec();
            }
            raw.commit();
        });
    });
}

// A field of /proc/self/status in MB.
long StatusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(field))
            return l.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

// Starts a new peak of the resident size at the current size.
void ResetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// An empty database of the kind beside the generated one (shipped rows and
// the generator's reference rows, no operations).
BenchDb EmptyTarget(const BenchDb &src, const char *role)
{
    BenchDb t = src;
    t.Rows = 0;
    t.Reuse = false;
    // Beside the source, so that two runs on other sources never share one.
    const QFileInfo from(src.Path);
    t.Path = from.dir().filePath(QStringLiteral("%1-xml%2%3").arg(from.completeBaseName(), QLatin1String(role),
                                                                  src.Server ? QStringLiteral(".fdb") : QStringLiteral(".db3")));
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    BenchDb b = ParseBenchArgs(argc, argv);
    if (const auto repeats = TakeBenchOption(b, QStringLiteral("--repeat")))
        g_repeats = std::max(1, repeats->toInt());
    // --import 0: the export alone.
    const bool importToo = TakeBenchOption(b, QStringLiteral("--import")).value_or(QStringLiteral("1")) != u'0';
    if (BenchUsageWanted(b, "xmlbench", "[--repeat R] [--import 0]"))
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallConsoleUi();
    if (OpenBenchDatabase(b) < 0)
        return 1;
    state().CurrentUserID = 1;
    std::unique_ptr<RawDb> rawDb = RawBenchConnection(b);
    RawDb &raw = *rawDb;
    const QString folder = b.Path + QStringLiteral("-xmlfiles");
    QDir().mkpath(folder);

    std::printf("| %-34s | %9s | %10s | %10s | %-34s | %7s | %9s | %8s |\n", "work", "rows", "program ms",
                "least ms", "least SQL", "ratio", "executed", "prepared");
    std::printf("|---|---|---|---|---|---|---|---|\n");

    // Warm both connections' caches alike before anything is timed.
    qint64 rawRows = 0;
    RawCandidates(raw, rawRows);

    // The window as a person uses it on every operation: fill, tick all,
    // export, shown and its list painted at the top and at the bottom. Its
    // list holds the keys alone, the ticks as the rows that differ from all
    // ticked. It runs first, so that memory the other steps freed but the
    // allocator kept cannot hide what the window takes.
    {
        const long windowIdleMb = StatusMb("VmRSS:");
        ResetPeakRss();
        double fillMs = 0, exportMs = 0;
        int listed = 0;
        long filledMb = 0, tickedMb = 0, exportedMb = 0;
        {
            TExportForm form;
            form.edtDateFrom->setText(DateText(kFrom));
            form.edtDateTo->setText(DateText(kTo));
            form.btnNullClick();
            form.edtPath->setText(folder);
            form.show();
            QCoreApplication::processEvents();
            fillMs = TimeMs([&] { form.FillOperations(); });
            listed = form.OperationCount();
            form.CheckListBoxOperations->grab();
            filledMb = StatusMb("VmRSS:");
            form.btnCheckAllClick();
            form.CheckListBoxOperations->grab();
            form.CheckListBoxOperations->ScrollToRow(listed - 1);
            form.CheckListBoxOperations->grab();
            tickedMb = StatusMb("VmRSS:");
            exportMs = TimeMs([&] { form.btnExportClick(); });
            exportedMb = StatusMb("VmRSS:");
        }
        std::printf("  export window: %d rows listed in %.1f ms, exported in %.1f ms; resident before %ld MB, "
                    "peak %ld MB, %ld MB above\n",
                    listed, fillMs, exportMs, windowIdleMb, StatusMb("VmHWM:"), StatusMb("VmHWM:") - windowIdleMb);
        std::printf("  export window resident: %ld MB filled, %ld MB all ticked, %ld MB exported\n", filledMb,
                    tickedMb, exportedMb);
    }

    TExportCandidates list;
    const Counted candidates = Measure([&] { list.read(kFrom, kTo, -1); });
    const double leastCandidates = RawCandidates(raw, rawRows);
    if (qint64(list.size()) != rawRows)
        std::fprintf(stderr, "candidate count %zu differs from the raw %lld\n", list.size(), rawRows);
    Row("export: candidate list", qint64(list.size()), candidates, leastCandidates, "raw SELECT of the keys");

    // Every row chosen, as the export window hands it over after "Check all":
    // no key is copied.
    const TExportChoice chosen{.AllBut = true, .Keys = {}, .HighestListed = list.highestId(), .Count = int(list.size())};
    list.clear();
    QString path;
    const long idleMb = StatusMb("VmRSS:");
    ResetPeakRss();
    path = WriteExchangeFile(folder, kFrom, kTo, -1, chosen);
    const long peakMb = StatusMb("VmHWM:");
    BenchCaptureSql(true);
    const Counted exported = Measure([&] { path = WriteExchangeFile(folder, kFrom, kTo, -1, chosen); });
    BenchCaptureSql(false);
    QByteArray bytes;
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    // The yardstick reads the rows the program wrote: every one chosen.
    if (const qsizetype written = bytes.count("\n    <RECORD "); written != chosen.Count || rawRows != written)
        std::printf("!! the file holds %lld records, %d were chosen, the least SQL read %lld rows\n",
                    qlonglong(written), chosen.Count, rawRows);
    QString leastRecordSql;
    const double leastRecords = RawRecords(raw, b.Server, leastRecordSql);
    std::printf("  least SQL of the records: %s\n", qPrintable(leastRecordSql));
    {
        // The read the export had before, for comparison: the arriving
        // currency joined on a choice between the row's and its incoming
        // leg's.
        QString caseJoin = LeastRecordTexts(false).front().first();
        caseJoin.replace(QStringLiteral("LEFT JOIN OCURRENCY CT ON CT.ID = O.CURRTOID LEFT JOIN OCURRENCY ICT ON ICT.ID = IL.CURRTOID "),
                         QStringLiteral("LEFT JOIN OCURRENCY CT ON CT.ID = CASE WHEN IL.ID IS NULL THEN O.CURRTOID ELSE IL.CURRTOID END "));
        caseJoin.replace(QStringLiteral("ICT.DESCRIPTION, ICT.RATE, ICT.CURRUNIT, "), QString());
        const double ms = Fastest([&] { Raw([&] {
            RawQuery &q = raw.query(caseJoin);
            q.bind(QStringLiteral("T"), kTo);
            q.bind(QStringLiteral("F"), kFrom);
            q.exec();
            ReadEveryValue(q);
        }); });
        std::printf("  the previous read (CASE join): %.1f ms, plan: %s\n", ms, qPrintable(raw.plan(caseJoin)));
    }
    std::printf("  the program's statements:\n");
    PrintProgramPlans(raw);
    const double leastWrite = StreamSameBytes(path, g_repeats);
    Row("export: records and file", qint64(chosen.Count), exported, leastRecords + leastWrite,
        "raw SELECT + writing the bytes");
    // The bytes above are the program's own text: the least SQL neither
    // formats a value nor looks a name up. The export's bound is against
    // the values read and written as text.
    qint64 plainBytes = 0;
    QString plainSql;
    const Counted leastReadWrite =
        RawReadAndWrite(raw, b.Server, QDir(folder).filePath(QStringLiteral("plain.xml")), plainBytes, plainSql);
    Row("export: records and file", qint64(chosen.Count), exported, leastReadWrite.ms, "reading and writing the values",
        leastReadWrite.cpu);
    std::printf("  reading and writing the values: %.1f MB, the rows read by: %s\n", plainBytes / 1e6,
                qPrintable(plainSql));
    std::printf("  file: %.1f MB (raw SELECT %.1f ms, writing %.1f ms)\n", bytes.size() / 1e6, leastRecords, leastWrite);
    std::printf("  export memory: %ld MB resident before, peak %ld MB, %ld MB above\n", idleMb, peakMb,
                peakMb - idleMb);

    rawDb.reset();
    FreeDataModule();
    if (!importToo)
        return 0;

    bytes.clear();
    bytes.squeeze();
    // The time reading the file takes by itself.
    qint64 records = 0;
    const double parseMs = TimeMs([&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        ReadExchangeSlots(f, [&](const TExchangeSlots &) { ++records; });
    });
    std::vector<QVariantList> plain;

    // The import and its insert loop in turns, each into a fresh empty
    // database, the fastest of each counting; a million records run once.
    const int importRuns = records > 200000 ? 1 : g_repeats;
    Counted imported;
    imported.ms = 1e300;
    double leastImport = 1e300, leastImportCpu = 1e300;
    int written = 0;
    for (int run = 0; run < importRuns; ++run) {
        const BenchDb target = EmptyTarget(b, "import");
        if (OpenBenchDatabase(target) < 0)
            return 1;
        state().CurrentUserID = 1;
        const long before = BenchRssMb();
        BenchResetPeakRss();
        const Counted once = Measure([&] { written = ImportExchangeFile(path); }, false);
        std::printf("  import memory: %ld MB resident before, peak %ld MB\n", before, BenchPeakRssMb());
        imported.executed = once.executed;
        imported.prepared = once.prepared;
        imported.ms = std::min(imported.ms, once.ms);
        FreeDataModule();
        if (plain.empty()) {
            plain = WrittenRows(target);
            if (qint64(plain.size()) != written)
                std::printf("!! the import wrote %d rows, the database holds %zu\n", written, plain.size());
        }

        const BenchDb loopTarget = EmptyTarget(b, "loop");
        if (OpenBenchDatabase(loopTarget) < 0)
            return 1;
        FreeDataModule();
        leastImport = std::min(leastImport, InsertLoop(*RawBenchConnection(loopTarget), b.Server, plain));
        leastImportCpu = std::min(leastImportCpu, g_insertLoopCpu);
        imported.cpu = std::min(run == 0 ? 1e300 : imported.cpu, once.cpu);
    }
    Row("import: reading and booking the file", written, imported, leastImport, "prepared insert loop", leastImportCpu);
    std::printf("  records %lld, rows written %d, insert loop rows %zu, reading the file alone %.1f ms, RSS %ld MB\n",
                records, written, plain.size(), parseMs, BenchRssMb());
    return 0;
}
