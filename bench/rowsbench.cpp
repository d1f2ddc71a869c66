// Times the lists of the main window against the least SQL that yields the
// same rows, in one process on the same data: start-up to the login window
// and the first lists after the login, the two debt pages (load, sort,
// refresh), the journal (load, sort, refresh, filter) and the journal and
// debt exports. The least SQL is written here apart from the program's
// statements and reads only the columns the result shows; a list step
// counts until its whole order is in, against its keys read whole in that
// order and one screen of its rows by key; an export's
// least is its rows read plainly and the file's bytes streamed by a plain
// writer (StreamSameBytes). Prints one table with ratios and the
// statements each step ran.
//
//   rowsbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--export-all 0] [--lists 0]
//
// The bench changes saved filters, so it works on a copy of its own
// (/tmp/rows-bench-N.db3 or /tmp/tobrix-bench/rows-bench-N.fdb by default).
#include "benchdb.h"
#include "debtlists.h"
#include "debtmodel.h"
#include "debtquery.h"
#include "dmunit.h"
#include "encoding.h"
#include "extensions.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "gridexport.h"
#include "journalmodel.h"
#include "journalquery.h"
#include "programstate.h"
#include "statement.h"
#include "upgrade.h"
#include "upgradeserver.h"
#include "userparam.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Line {
    QString Work;
    double Program = 0, Least = 0;
    qint64 Statements = 0;
    long Rows = -1;
};
std::vector<Line> g_lines;

void Report(const QString &work, double program, double least, qint64 statements, long rows)
{
    g_lines.push_back({work, program, least, statements, rows});
    if (least > 0)
        std::printf("%-46s %9.1f ms  least %9.1f ms  %5.2fx  %4lld stmts  %ld rows\n", qPrintable(work), program, least,
                    program / least, statements, rows);
    else
        std::printf("%-46s %9.1f ms  %4lld stmts\n", qPrintable(work), program, statements);
    std::fflush(stdout);
}

// The machine is shared: every repeatable timing is the best of three.
constexpr int kRepeats = 3;

// Runs a program step and counts its statements (of one run).
template <typename F>
std::pair<double, qint64> Step(F &&f, int repeats = kRepeats)
{
    double best = 1e300;
    qint64 statements = 0;
    for (int i = 0; i < repeats; ++i) {
        const qint64 before = StatementsExecuted();
        best = std::min(best, TimeMs(f));
        statements = StatementsExecuted() - before;
    }
    return {best, statements};
}

// The least SQL: the same text on the plain connection, every value of
// every row fetched. Returns the time; `rows` gets the row count.
double RawSelect(RawDb &db, const TSqlText &q, long *rows = nullptr, int repeats = kRepeats)
{
    long n = 0;
    double ms = 1e300;
    for (int repeat = 0; repeat < repeats; ++repeat) ms = std::min(ms, TimeMs([&] {
        n = 0;
        try {
            n = RawReadAll(db, q.Sql, q.Binds);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "raw: %s\n", e.what());
        }
    }));
    if (rows)
        *rows = n;
    return ms;
}

// The least SQL of a debt page's document, written apart from the
// program's: the rows of the page's type with the columns the document shows
// (state, dates, description with its chain's first day, principal and
// currency, rate and period, fine, paid, article, project, contragent,
// account), in the order asked.
TSqlText PlainDebtSql(bool ours, const QString &field, const QString &order, bool scanned)
{
    static const std::vector<std::pair<QString, QString>> columns = {
        {"OPERDATE", "o.OPERDATE"}, {"DESCRIPTION", "o.DESCRIPTION"}, {"CONTRAGENTDESC", "co.DESCRIPTION"},
        {"SUMTO", "o.SUMTO"},       {"SUMFROM", "o.SUMFROM"},        {"RETURNDATE", "o.RETURNDATE"}};
    QString column = QStringLiteral("o.OPERDATE");
    for (const auto &[name, c] : columns)
        if (name == field)
            column = c;
    const QString dir = order == QLatin1String("ASC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    return {QStringLiteral("SELECT o.DEBTSTATE, o.OPERDATE, o.DESCRIPTION, o.OPERID, ch.OPERDATE, o.%1, c.DESCRIPTION, "
                           "o.PERCENTDEBT, o.INPERIOD, o.FINESUM, o.PAYSUM, o.DATETO, o.RETURNDATE, ar.DESCRIPTION, "
                           "pr.DESCRIPTION, co.DESCRIPTION, a.DESCRIPTION FROM OPERATION o%2 "
                           "LEFT JOIN OPERATION ch ON ch.ID = o.OPERID "
                           "LEFT JOIN OCURRENCY c ON c.ID = o.%3 LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID "
                           "LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID "
                           "LEFT JOIN ACCOUNT a ON a.ID = o.ACCOUNTID WHERE o.OPERTYPE = %4 ORDER BY %5%6, o.ID%6")
                .arg(ours ? QStringLiteral("SUMTO") : QStringLiteral("SUMFROM"),
                     scanned ? QStringLiteral(" NOT INDEXED") : QString(),
                     ours ? QStringLiteral("CURRTOID") : QStringLiteral("CURRFROMID"),
                     ours ? QStringLiteral("7") : QStringLiteral("6"), column, dir),
            {}};
}

// The faster of that SQL as planned and, on the desktop, as a table scan.
double RawDebtPage(RawDb &db, bool ours, const QString &field, const QString &order, long *rows, int repeats)
{
    double ms = RawSelect(db, PlainDebtSql(ours, field, order, false), rows, repeats);
    if (!db.server())
        ms = std::min(ms, RawSelect(db, PlainDebtSql(ours, field, order, true), rows, repeats));
    return ms;
}

// The rows of a screen, read by key after a list's order: what a list
// shows of the rows it has ordered.
constexpr int kScreen = 64;

QString KeyList(int n)
{
    QString in;
    for (int i = 0; i < n; ++i)
        in += i ? QStringLiteral(",?") : QStringLiteral("?");
    return in;
}

// One screen of rows by key (`sql` takes kScreen keys), every column read:
// the first screen of the order or, with `last`, the one the list opens on.
void ReadScreen(RawDb &db, const QString &sql, const std::vector<qint64> &ids, bool last)
{
    RawQuery &screen = db.query(sql);
    const long n = long(ids.size());
    for (int i = 0; i < kScreen; ++i) {
        const long at = last ? std::max<long>(0, n - kScreen + i) : i;
        screen.bind(i, at < n ? ids[size_t(at)] : qint64(0));
    }
    screen.exec();
    while (screen.next())
        for (int c = 0; c < screen.columns(); ++c)
            screen.value(c);
}

// The least of a debt page's load, sort or refresh, like the journal list's:
// a page holds the keys of its rows in its order and reads the columns it
// shows for the rows in sight. So: the page's keys in the order asked read
// whole (with the sort's column, the contragent's name joined where it sorts
// by it; as planned and as a table scan sorted after, the faster), then the
// first screen of rows by key with the page's columns and names. The
// readable description's order is no SQL order: its keys come with the
// stored texts, decoded and sorted here, the plainest way.
double PlainDebtListMs(RawDb &db, bool ours, const QString &field, const QString &order, long *rows, int repeats)
{
    const bool descending = order != QLatin1String("ASC");
    const bool readable = field == QLatin1String("DESCRIPTION");
    QString column = QStringLiteral("o.") + field;
    if (field == QLatin1String("CONTRAGENTDESC"))
        column = QStringLiteral("co.DESCRIPTION");
    const QString dir = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString screenSql =
        QStringLiteral("SELECT o.ID, o.DEBTSTATE, o.OPERDATE, o.DESCRIPTION, ch.OPERDATE, o.%1, c.DESCRIPTION, "
                       "o.PERCENTDEBT, o.INPERIOD, o.FINESUM, o.PAYSUM, o.DATETO, o.RETURNDATE, ar.DESCRIPTION, "
                       "pr.DESCRIPTION, co.DESCRIPTION, u.DESCRIPTION, eu.DESCRIPTION, o.EDITDATE FROM OPERATION o "
                       "LEFT JOIN OPERATION ch ON ch.ID = o.OPERID LEFT JOIN OCURRENCY c ON c.ID = o.%2 "
                       "LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID "
                       "LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID LEFT JOIN OUSER u ON u.ID = o.OUSERID "
                       "LEFT JOIN OUSER eu ON eu.ID = o.EDITOUSERID WHERE o.ID IN (%3)")
            .arg(ours ? QStringLiteral("SUMTO") : QStringLiteral("SUMFROM"),
                 ours ? QStringLiteral("CURRTOID") : QStringLiteral("CURRFROMID"), KeyList(kScreen));
    double best = 1e300;
    for (const bool scanned : {false, true}) {
        if (scanned && db.server() && readable)
            continue; // no order to keep off an index
        const bool offIndex = scanned && db.server();
        QString keys = QStringLiteral("SELECT o.ID, %1 FROM OPERATION o%2%3 WHERE o.OPERTYPE%4 = %5")
                           .arg(readable ? QStringLiteral("o.DESCRIPTION") : column,
                                scanned && !db.server() ? QStringLiteral(" NOT INDEXED") : QString(),
                                column.startsWith(QLatin1String("co."))
                                    ? QStringLiteral(" LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID")
                                    : QString(),
                                offIndex ? QStringLiteral(" + 0") : QString(), ours ? QStringLiteral("7") : QStringLiteral("6"));
        if (!readable)
            keys += QStringLiteral(" ORDER BY %1%2, o.ID%3%2")
                        .arg(offIndex && !column.startsWith(QLatin1String("co.")) && field != QLatin1String("RETURNDATE")
                                 ? column + QStringLiteral(" + 0")
                                 : column,
                             dir, offIndex ? QStringLiteral(" + 0") : QString());
        for (int repeat = 0; repeat < repeats; ++repeat) best = std::min(best, TimeMs([&] {
            try {
                RawQuery &q = db.query(keys);
                q.exec();
                std::vector<qint64> ids;
                if (readable) {
                    std::vector<std::pair<QString, qint64>> texts;
                    while (q.next()) {
                        QString text = DecodeStoredText(q.value(1).toString());
                        qsizetype lead = 0;
                        while (lead < text.size() && text.at(lead) <= QLatin1Char(' '))
                            ++lead;
                        texts.emplace_back(text.mid(lead), q.toInt(0));
                    }
                    std::sort(texts.begin(), texts.end(), [descending](const auto &x, const auto &y) {
                        const int c = x.first.compare(y.first);
                        return descending ? (c ? c > 0 : x.second > y.second) : (c ? c < 0 : x.second < y.second);
                    });
                    for (const auto &t : texts)
                        ids.push_back(t.second);
                } else {
                    while (q.next()) {
                        ids.push_back(q.toInt(0));
                        q.value(1);
                    }
                }
                if (rows)
                    *rows = long(ids.size());
                ReadScreen(db, screenSql, ids, false);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "raw: %s\n", e.what());
            }
        }));
    }
    return best;
}

// The least SQL of a journal list, written apart from the program's
// statements. A list holds the keys of every row its filter keeps, in its
// order, and reads the columns it shows for the rows in sight: the least is
// those keys read whole in that order (with the sort's column, joined
// where it is a name; as planned and as a table scan sorted after), and one
// screen of rows at the end the list opens on with the columns the grid
// shows.
struct PlainJournalList {
    qint64 Account = -1;
    QString Field = QStringLiteral("OPERDATE");
    bool Ascending = true;
    // The filter a step stores: a period and an article, or nothing.
    QDate From, To;
    qint64 Article = 0;
};

TSqlText PlainJournalListSql(const PlainJournalList &l, bool server, bool scanned)
{
    static const std::vector<std::pair<QString, QString>> sorts = {
        {"OPERDATE", "o.OPERDATE"}, {"DESCRIPTION", "o.DESCRIPTION"}, {"SUMTO", "o.SUMTO"},
        {"SUMFROM", "o.SUMFROM"},   {"ARTICLEDESC", "ar.DESCRIPTION"}};
    QString sort = QStringLiteral("o.OPERDATE");
    for (const auto &[name, c] : sorts)
        if (name == l.Field)
            sort = c;
    const bool up = l.Ascending;
    const QString dir = up ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    const QString key = QStringLiteral("o.ID");
    const bool offIndex = scanned && server;
    TSqlText q;
    QStringList where;
    if (l.Account > 0) {
        where << QStringLiteral("o.ACCOUNTID = :A");
        q.Binds.emplace_back(QStringLiteral("A"), QVariant(l.Account));
    }
    if (l.From.isValid()) {
        where << QStringLiteral("o.OPERDATE >= :F AND o.OPERDATE <= :T");
        q.Binds.emplace_back(QStringLiteral("F"), QVariant(l.From));
        q.Binds.emplace_back(QStringLiteral("T"), QVariant(l.To));
    }
    if (l.Article > 0) {
        where << QStringLiteral("o.ARTICLEID = :R");
        q.Binds.emplace_back(QStringLiteral("R"), QVariant(l.Article));
    }
    const QString columns = QStringLiteral("o.ID, ") + sort;
    const QString joins =
        sort.startsWith(QLatin1String("ar.")) ? QStringLiteral("LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID ") : QString();
    q.Sql = QStringLiteral("SELECT %1 FROM OPERATION o%2 %3%4 ORDER BY %5%6, %7%6")
                .arg(columns, scanned && !server ? QStringLiteral(" NOT INDEXED") : QString(), joins,
                     where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND ")),
                     offIndex ? sort + QStringLiteral(" || ''") : sort, dir, offIndex ? key + QStringLiteral(" + 0") : key);
    if (offIndex && sort != QLatin1String("ar.DESCRIPTION") && sort != QLatin1String("o.DESCRIPTION"))
        q.Sql.replace(sort + QStringLiteral(" || ''"), sort + QStringLiteral(" + 0"));
    return q;
}

// The keys whole (the faster of planned and scanned), then one screen of
// rows by key, the last the list opens on.
double PlainJournalListMs(RawDb &db, const PlainJournalList &l, long *rows, int repeats)
{
    const QString inList = KeyList(kScreen);
    const QString byKey =
        QStringLiteral("SELECT o.ID, o.OPERDATE, o.OPERNUMBER, o.OPERTYPE, o.PLAN, o.DEBTSTATE, o.DESCRIPTION, o.SUMTO, "
                       "ct.DESCRIPTION, o.SUMFROM, cf.DESCRIPTION, ar.DESCRIPTION, pr.DESCRIPTION, co.DESCRIPTION, "
                       "a.DESCRIPTION, ta.DESCRIPTION, u.DESCRIPTION, eu.DESCRIPTION, o.EDITDATE FROM OPERATION o "
                       "LEFT JOIN OCURRENCY ct ON ct.ID = o.CURRTOID LEFT JOIN OCURRENCY cf ON cf.ID = o.CURRFROMID "
                       "LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID "
                       "LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID LEFT JOIN ACCOUNT a ON a.ID = o.ACCOUNTID "
                       "LEFT JOIN ACCOUNT ta ON ta.ID = o.TACCOUNTID LEFT JOIN OUSER u ON u.ID = o.OUSERID "
                       "LEFT JOIN OUSER eu ON eu.ID = o.EDITOUSERID WHERE o.ID IN (") +
        inList + u')';
    double best = 1e300;
    for (const bool scanned : {false, true}) {
        const TSqlText keys = PlainJournalListSql(l, db.server(), scanned);
        for (int repeat = 0; repeat < repeats; ++repeat) best = std::min(best, TimeMs([&] {
            try {
                RawQuery &q = db.query(keys.Sql);
                for (const auto &[name, value] : keys.Binds)
                    q.bind(name, value);
                q.exec();
                std::vector<qint64> ids;
                while (q.next()) {
                    ids.push_back(q.toInt(0));
                    q.value(1);
                }
                if (rows)
                    *rows = long(ids.size());
                ReadScreen(db, byKey, ids, true);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "raw: %s\n", e.what());
            }
        }));
    }
    return best;
}

// The journal export's least SQL, written from what the document shows
// rather than from the program's statements: every operation of the
// account (all of them for -1; the bench's saved filter is empty) with the
// names of its currencies, article, project, contragent and accounts, by
// date and key. Timed as planned and as a table scan sorted after (SQLite's
// NOT INDEXED; on the server an order on expressions, which no index gives),
// the faster counting.
// With `keyed`, the names' keys instead of the joins: the reference tables
// are then read once beside (PlainNameTables), as a plain writer that
// looks names up in memory does.
TSqlText PlainJournalExportSql(qint64 account, bool server, bool scanned, bool keyed = false)
{
    TSqlText q;
    q.Sql = QStringLiteral(
        "SELECT o.OPERTYPE, o.OPERDATE, o.DESCRIPTION, o.SUMTO, ct.DESCRIPTION, o.SUMFROM, cf.DESCRIPTION, "
        "ar.DESCRIPTION, pr.DESCRIPTION, co.DESCRIPTION, ac.DESCRIPTION, ta.DESCRIPTION FROM OPERATION o%1 "
        "LEFT JOIN OCURRENCY ct ON ct.ID = o.CURRTOID LEFT JOIN OCURRENCY cf ON cf.ID = o.CURRFROMID "
        "LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID "
        "LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID LEFT JOIN ACCOUNT ac ON ac.ID = o.ACCOUNTID "
        "LEFT JOIN ACCOUNT ta ON ta.ID = o.TACCOUNTID%2 ORDER BY %3");
    if (keyed)
        q.Sql = QStringLiteral("SELECT o.OPERTYPE, o.OPERDATE, o.DESCRIPTION, o.SUMTO, o.CURRTOID, o.SUMFROM, "
                               "o.CURRFROMID, o.ARTICLEID, o.PROJECTID, o.CONTRAGENTID, o.ACCOUNTID, o.TACCOUNTID "
                               "FROM OPERATION o%1%2 ORDER BY %3");
    q.Sql = q.Sql.arg(scanned && !server ? QStringLiteral(" NOT INDEXED") : QString(),
                     account > 0 ? QStringLiteral(" WHERE o.ACCOUNTID = :A") : QString(),
                     scanned && server ? QStringLiteral("o.OPERDATE + 0, o.ID + 0") : QStringLiteral("o.OPERDATE, o.ID"));
    if (account > 0)
        q.Binds.emplace_back(QStringLiteral("A"), QVariant(account));
    return q;
}

// The names a keyed read looks up, each table read once.
double PlainNameTables(RawDb &db)
{
    double ms = 0;
    for (const char *table : {"OCURRENCY", "ARTICLE", "PROJECT", "CONTRAGENT", "ACCOUNT"})
        ms += RawSelect(db, {QStringLiteral("SELECT ID, DESCRIPTION FROM %1").arg(QLatin1String(table)), {}});
    return ms;
}

// The closing block's totals: one grouped sum per side, each timed as
// planned and as a table scan (an account's index walked with a lookup per
// row is slower than the scan where the account holds much of the journal),
// the faster counting.
double PlainJournalTotals(RawDb &db, qint64 account)
{
    double ms = 0;
    for (const char *side : {"CURRTOID, SUM(SUMTO)", "CURRFROMID, SUM(SUMFROM)"}) {
        double best = 1e300;
        for (const bool scanned : {false, true}) {
            if (scanned && account <= 0)
                continue; // nothing to keep off an index
            TSqlText q;
            q.Sql = QStringLiteral("SELECT %1 FROM OPERATION%2%3 GROUP BY 1")
                        .arg(QLatin1String(side), scanned && !db.server() ? QStringLiteral(" NOT INDEXED") : QString(),
                             account <= 0           ? QString()
                             : scanned && db.server() ? QStringLiteral(" WHERE ACCOUNTID + 0 = :A")
                                                      : QStringLiteral(" WHERE ACCOUNTID = :A"));
            if (account > 0)
                q.Binds.emplace_back(QStringLiteral("A"), QVariant(account));
            best = std::min(best, RawSelect(db, q));
        }
        ms += best;
    }
    return ms;
}

// The rows of a list document: its table's rows less the header's.
long DocumentRows(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long rows = 0;
    while (!f.atEnd())
        rows += f.readLine() == "<tr>\r\n";
    return rows - 1;
}

// A yardstick that reads other rows than the program wrote measures
// something else: said loudly.
void CheckSameRows(const QString &what, long program, long least)
{
    if (program != least)
        std::printf("!! %s: the program wrote %ld rows, the least SQL read %ld\n", qPrintable(what), program, least);
}

QString CopyOrNew(const BenchDb &b)
{
    // The shared generated file of the same size, when there is one.
    const QString shared = b.Server ? QStringLiteral("/tmp/tobrix-bench/bench-%1.fdb").arg(b.Rows)
                                    : QStringLiteral("/tmp/tobrix-bench-%1.db3").arg(b.Rows);
    if (!b.Reuse && QFile::exists(shared) && !QFile::exists(b.Path)) {
        if (QFile::copy(shared, b.Path)) {
            QFile::setPermissions(b.Path, QFileDevice::Permissions(0x6666));
            std::printf("copied %s\n", qPrintable(shared));
        }
    }
    return b.Path;
}

void PrintTable(const BenchDb &b, qint64 rows)
{
    std::printf("\n| work (%s, %lld operations) | program ms | least SQL ms | ratio | statements | rows |\n",
                b.Server ? "server" : "desktop", rows);
    std::printf("|---|---|---|---|---|---|\n");
    for (const Line &l : g_lines) {
        if (l.Least > 0)
            std::printf("| %s | %.1f | %.1f | %.2fx | %lld | %ld |\n", qPrintable(l.Work), l.Program, l.Least,
                        l.Program / l.Least, l.Statements, l.Rows);
        else
            std::printf("| %s | %.1f | - | - | %lld | %s |\n", qPrintable(l.Work), l.Program, l.Statements,
                        l.Rows >= 0 ? qPrintable(QString::number(l.Rows)) : "-");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    const bool exportAll = TakeBenchOption(b, QStringLiteral("--export-all")).value_or(QStringLiteral("1")) != u'0';
    // --lists 0: the exports alone, the lists' steps run untimed or left out.
    const bool lists = TakeBenchOption(b, QStringLiteral("--lists")).value_or(QStringLiteral("1")) != u'0';
    if (BenchUsageWanted(b, "rowsbench", "[--export-all 0] [--lists 0]"))
        return 2;
    bool ownPath = true;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--db")
            ownPath = false;
    if (ownPath)
        b.Path = b.Server ? QStringLiteral("/tmp/tobrix-bench/rows-bench-%1.fdb").arg(b.Rows)
                          : QStringLiteral("/tmp/rows-bench-%1.db3").arg(b.Rows);
    if (!b.Server)
        CopyOrNew(b);
    if (QFile::exists(b.Path))
        b.Reuse = true;
    if (!b.Server) // the working folder changes below
        b.Path = QFileInfo(b.Path).absoluteFilePath();

    QApplication app(argc, argv);
    InstallConsoleUi();
    const qint64 operations = OpenBenchDatabase(b);
    if (operations < 0)
        return 1;
    const std::unique_ptr<RawDb> rawDb = RawBenchConnection(b);
    RawDb &raw = *rawDb;
    RegisterAllExtensions();
    const QString docs = QDir::temp().filePath(
        QStringLiteral("rows-bench-docs-%1-%2").arg(b.Server ? QStringLiteral("server") : QStringLiteral("desktop")).arg(b.Rows));
    QDir().mkpath(docs);
    QDir::setCurrent(docs); // the working folder, where the documents go
    // Every list unfiltered, as a new database has them.
    StoreDebtFilter(kDebtFromRow, TDebtFilter{});
    StoreDebtFilter(kDebtToRow, TDebtFilter{});
    for (qint64 account : {qint64(1), qint64(-1)}) {
        bool found = false;
        ReadJournalFilter(1, account, &found);
        if (found)
            StoreJournalFilter(1, account, TJournalFilter{}, true);
    }

    // ---- Start-up ------------------------------------------------------
    state().CurrentLanguageID = 0;
    state().CurrentUserID = 1;
    TMainForm *form = nullptr;
    auto [upgradeMs, upgradeSt] = Step([&] {
        if (b.Server)
            UpgradeFirebirdDatabase();
        else
            UpgradeSQLiteDatabase();
    }, 1);
    Report(QStringLiteral("start-up: schema upgrade check"), upgradeMs, 0, upgradeSt, -1);
    auto [createMs, createSt] = Step([&] { form = new TMainForm(nullptr, TFirstLists::AfterLogin); }, 1);
    Report(QStringLiteral("start-up: main window created"), createMs, 0, createSt, -1);
    TLoginForm *login = nullptr;
    auto [loginMs, loginSt] = Step([&] {
        login = new TLoginForm;
        login->show();
        QCoreApplication::processEvents();
    }, 1);
    Report(QStringLiteral("start-up: login window shown"), loginMs, 0, loginSt, -1);
    Report(QStringLiteral("**start-up to the login window**"), upgradeMs + createMs + loginMs, 0,
           upgradeSt + createSt + loginSt, -1);
    delete login;
    state().CurrentLanguageID = 1;
    form->resize(1280, 800);
    auto [shownMs, shownSt] = Step([&] {
        form->show();
        // The reload runs from the message loop once the window is shown.
        while (form->StartupPending)
            QCoreApplication::processEvents();
        form->DBGrid->grab();
    }, 1);
    Report(QStringLiteral("**after login to the idle main window**"), shownMs, 0, shownSt, form->JournalRowCount());

    // What the window read at creation before: the same lists as user 1.
    {
        TMainForm *old = nullptr;
        auto [oldMs, oldSt] = Step([&] { old = new TMainForm; }, 1);
        Report(QStringLiteral("(lists read at creation, no longer done)"), oldMs, 0, oldSt, old->JournalRowCount());
        delete old;
    }

    // ---- Debt pages ------------------------------------------------------
    for (bool ours : {false, true}) {
        const QString page = ours ? QStringLiteral("our debts") : QStringLiteral("debts owed to us");
        TMainPage *p = ours ? form->DebtToPage : form->DebtPage;
        // A page out of sight is fitted only when shown: measure the one a
        // user looks at.
        form->MainPageControl->setCurrentWidget(ours ? form->TabSheetDebt2 : form->TabSheetDebt1);
        QCoreApplication::processEvents();
        auto load = [&](const QString &what, const QString &field, const QString &order, bool refresh) {
            if (!lists)
                return;
            double ms = 1e300, least = 1e300;
            qint64 st = 0;
            long rows = 0;
            // Program and least SQL in turns, so that the machine's load
            // falls on both alike.
            for (int round = 0; round < kRepeats; ++round) {
                // Until the whole order is in: the least reads it whole.
                const auto [m, s] = Step([&] {
                    if (refresh)
                        ours ? form->ActionRefreshDebtToExecute() : form->ActionRefreshDebtExecute();
                    else if (ours)
                        form->GetDebtToRecords(p->CurrentID(), field, order);
                    else
                        form->GetDebtRecords(p->CurrentID(), field, order);
                    if (auto *debts = qobject_cast<TDebtModel *>(p->Model()))
                        debts->CompleteOrder();
                }, 1);
                ms = std::min(ms, m);
                st = s;
                least = std::min(least, PlainDebtListMs(raw, ours, field, order, &rows, 1));
            }
            Report(page + u' ' + what, ms, least, st, rows);
            if (rows != p->Model()->rowCount())
                std::printf("  ROW COUNT DIFFERS: %d in the page\n", p->Model()->rowCount());
        };
        const QString sum = ours ? QStringLiteral("SUMTO") : QStringLiteral("SUMFROM");
        {
            // The first screen: only the rows shown are worked out.
            auto [ms, st] = Step([&] { p->Grid->grab(); });
            Report(page + QStringLiteral(" paint the first screen"), ms, 0, st, -1);
        }
        load(QStringLiteral("load"), QStringLiteral("OPERDATE"), QStringLiteral("ASC"), false);
        load(QStringLiteral("sort by description"), QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"), false);
        load(QStringLiteral("sort by contragent"), QStringLiteral("CONTRAGENTDESC"), QStringLiteral("ASC"), false);
        load(QStringLiteral("sort by sum, descending"), sum, QStringLiteral("DESC"), false);
        load(QStringLiteral("sort by return date"), QStringLiteral("RETURNDATE"), QStringLiteral("ASC"), false);
        (ours ? form->DebtToSort : form->DebtSort) = {QStringLiteral("OPERDATE"), QStringLiteral("ASC"), 2};
        load(QStringLiteral("refresh"), QStringLiteral("OPERDATE"), QStringLiteral("ASC"), true);

        // The export of the page as it stands, with the peak of the
        // program's memory through it.
        const QString file = QDir(docs).filePath(QStringLiteral("debt.xls"));
        const long before = BenchRssMb();
        BenchResetPeakRss();
        auto [ms, st] = Step([&] { form->Execute(ours ? QStringLiteral("ActionExportDebtTo")
                                                      : QStringLiteral("ActionExportDebt")); });
        const long peak = BenchPeakRssMb();
        long rows = 0;
        const double least = RawDebtPage(raw, ours, QStringLiteral("OPERDATE"), QStringLiteral("ASC"), &rows, kRepeats) +
                             StreamSameBytes(file, kRepeats);
        CheckSameRows(page + QStringLiteral(" export"), DocumentRows(file), rows);
        Report(page + QStringLiteral(" export (debt.xls, %1 MB; memory %2 MB before, peak %3 MB)")
                          .arg(QFileInfo(file).size() >> 20).arg(before).arg(peak),
               ms, least, st, rows);
    }

    // ---- Journal ---------------------------------------------------------
    // A list step counts until its whole order is in (the list shows its
    // last rows first and reads the rest on a thread): a whole read against
    // the least's whole read.
    auto journal = [&](const QString &what, const PlainJournalList &plain, const std::function<void()> &step) {
        if (!lists) {
            step();
            form->JournalModel()->CompleteOrder();
            return;
        }
        double ms = 1e300, least = 1e300;
        qint64 st = 0;
        long rows = 0;
        for (int round = 0; round < kRepeats; ++round) {
            const auto [m, s] = Step([&] {
                step();
                form->JournalModel()->CompleteOrder();
            }, 1);
            ms = std::min(ms, m);
            st = s;
            least = std::min(least, PlainJournalListMs(raw, plain, &rows, 1));
        }
        if (rows != form->JournalRowCount())
            std::printf("!! journal %s: the list holds %d rows, the least SQL read %ld\n", qPrintable(what),
                        form->JournalRowCount(), rows);
        Report(QStringLiteral("journal ") + what, ms, least, st, rows);
    };
    auto sorted = [&](qint64 account, const QString &field, const QString &order) {
        return [=] {
            form->Sort.Field = field;
            form->Sort.Order = order;
            form->GetRecords(0, account, field, order);
        };
    };
    auto plainList = [](qint64 account, const QString &field, const QString &order) {
        PlainJournalList l;
        l.Account = account;
        l.Field = field;
        l.Ascending = order == QLatin1String("ASC");
        return l;
    };
    const QString date = QStringLiteral("OPERDATE"), asc = QStringLiteral("ASC");
    journal(QStringLiteral("load, account 1"), plainList(1, date, asc), sorted(1, date, asc));

    auto journalExport = [&](const QString &what, qint64 account) {
        const QString file = QDir(docs).filePath(QStringLiteral("operlist.xls"));
        const long before = BenchRssMb();
        BenchResetPeakRss();
        auto [ms, st] = Step([&] { form->Execute(QStringLiteral("ActionExport")); });
        const long peak = BenchPeakRssMb();
        long rows = 0, scannedRows = 0;
        const double planned = RawSelect(raw, PlainJournalExportSql(account, b.Server, false), &rows);
        const double scanned = RawSelect(raw, PlainJournalExportSql(account, b.Server, true), &scannedRows);
        const double names = PlainNameTables(raw);
        const double keyed = names + std::min(RawSelect(raw, PlainJournalExportSql(account, b.Server, false, true)),
                                              RawSelect(raw, PlainJournalExportSql(account, b.Server, true, true)));
        const double totals = PlainJournalTotals(raw, account), bytes = StreamSameBytes(file, kRepeats);
        std::printf("  journal export's rows: joined planned %.1f ms, scanned %.1f ms; keyed with the names "
                    "apart %.1f ms; totals %.1f ms; the bytes streamed %.1f ms\n",
                    planned, scanned, keyed, totals, bytes);
        CheckSameRows(QStringLiteral("journal export"), DocumentRows(file), rows);
        const double least = std::min({planned, scanned, keyed}) + totals + bytes;
        Report(QStringLiteral("journal export (operlist.xls, %1, %2 MB; memory %3 MB before, peak %4 MB)")
                   .arg(what)
                   .arg(QFileInfo(file).size() >> 20)
                   .arg(before)
                   .arg(peak),
               ms, least, st, rows);
    };
    journalExport(QStringLiteral("account 1"), 1);

    // The whole journal at every step is for the smaller sizes; above them
    // the steps run on account 1, the window's first list.
    const bool whole = operations <= 200000;
    const qint64 acc = whole ? -1 : 1;
    const QString which = whole ? QStringLiteral(", all accounts") : QStringLiteral(", account 1");
    if (whole) {
        form->cmbAccounts->setCurrentIndex(-1);
        journal(QStringLiteral("load, all accounts"), plainList(-1, date, asc), sorted(-1, date, asc));
    }
    // The whole journal as a document: 1.5 GB at a million rows, written as
    // it is read (--export-all 0 leaves it out).
    if (exportAll) {
        form->cmbAccounts->setCurrentIndex(-1);
        form->GetRecords(0, -1, date, asc);
        // The command starts from the list a person sees, its order in.
        form->JournalModel()->CompleteOrder();
        journalExport(QStringLiteral("all accounts"), -1);
        if (!whole) {
            form->FillAccounts(1);
            form->GetRecords(0, 1, date, asc);
        }
    }
    journal(QStringLiteral("sort by article") + which, plainList(acc, QStringLiteral("ARTICLEDESC"), asc),
            sorted(acc, QStringLiteral("ARTICLEDESC"), asc));
    journal(QStringLiteral("sort by description") + which, plainList(acc, QStringLiteral("DESCRIPTION"), asc),
            sorted(acc, QStringLiteral("DESCRIPTION"), asc));
    journal(QStringLiteral("sort by income, descending") + which,
            plainList(acc, QStringLiteral("SUMTO"), QStringLiteral("DESC")),
            sorted(acc, QStringLiteral("SUMTO"), QStringLiteral("DESC")));
    journal(QStringLiteral("refresh") + which, plainList(acc, QStringLiteral("SUMTO"), QStringLiteral("DESC")),
            [&] { form->ActionRefreshExecute(); });
    {
        TJournalFilter f;
        f.ISINTERVAL = 1;
        f.DATEFROM = QStringLiteral("01.01.2020");
        f.DATETO = QStringLiteral("31.12.2021");
        f.ISARTICLE = 1;
        f.ARTICLEID = 3;
        bool found = false;
        ReadJournalFilter(1, acc, &found);
        StoreJournalFilter(1, acc, f, found);
        PlainJournalList plain = plainList(acc, date, asc);
        plain.From = QDate(2020, 1, 1);
        plain.To = QDate(2021, 12, 31);
        plain.Article = 3;
        journal(QStringLiteral("filter: two years, one article") + which, plain, sorted(acc, date, asc));
        StoreJournalFilter(1, acc, TJournalFilter{}, true);
    }

    delete form;
    PrintTable(b, operations);
    FreeDataModule();
    return 0;
}
