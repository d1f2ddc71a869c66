// Times the lists of the main window against the least SQL that yields the
// same rows, in one process on the same data: start-up to the login window
// and the first lists after the login, the two debt pages (load, sort,
// refresh), the journal (load, sort, refresh, filter) and the journal and
// debt exports (least SQL plus writing a file of the same size). Prints one
// table with ratios and the statements each step ran.
//
//   rowsbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse]
//
// The bench changes saved filters, so it works on a copy of its own
// (/tmp/rows-bench-N.db3 or /tmp/tobrix-bench/rows-bench-N.fdb by default).
#include "benchdb.h"
#include "debtlists.h"
#include "debtmodel.h"
#include "debtquery.h"
#include "dmunit.h"
#include "extensions.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "gridexport.h"
#include "journalmodel.h"
#include "journalsql.h"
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
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The least SQL of a debt page, written apart from the program's: the
// rows of the page's type with the names it shows, in the order asked.
TSqlText PlainDebtSql(bool ours, const QString &field, const QString &order, bool scanned)
{
    static const std::vector<std::pair<QString, QString>> columns = {
        {"OPERDATE", "o.OPERDATE"}, {"DESCRIPTION", "o.DESCRIPTION"}, {"CONTRAGENTDESC", "cl.DESCRIPTION"},
        {"SUMTO", "o.SUMTO"},       {"SUMFROM", "o.SUMFROM"},        {"RETURNDATE", "o.RETURNDATE"}};
    QString column = QStringLiteral("o.OPERDATE");
    for (const auto &[name, c] : columns)
        if (name == field)
            column = c;
    const QString dir = order == QLatin1String("ASC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    return {QStringLiteral("SELECT o.*, ac.DESCRIPTION, ar.DESCRIPTION, pr.DESCRIPTION, cl.DESCRIPTION, oc.DESCRIPTION, "
                           "u.DESCRIPTION, eu.DESCRIPTION FROM OPERATION o%1 "
                           "LEFT JOIN ACCOUNT ac ON ac.ID = o.ACCOUNTID LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID "
                           "LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID LEFT JOIN CONTRAGENT cl ON cl.ID = o.CONTRAGENTID "
                           "LEFT JOIN OCURRENCY oc ON oc.ID = %2 LEFT JOIN OUSER u ON u.ID = o.OUSERID "
                           "LEFT JOIN OUSER eu ON eu.ID = o.EDITOUSERID WHERE o.OPERTYPE = %3 ORDER BY %4%5, o.ID%5")
                .arg(scanned ? QStringLiteral(" NOT INDEXED") : QString(),
                     ours ? QStringLiteral("o.CURRTOID") : QStringLiteral("o.CURRFROMID"),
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

TSqlText Ordered(TSqlText q, const QString &orderBy)
{
    q.Sql += u'\n' + orderBy;
    return q;
}

// The document of an export is built in memory and written at once,
// replacing the file whole or not at all: the least of that is the file's
// bytes put into fresh memory and written so.
double WriteSameFile(const QString &written)
{
    QFile in(written);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = in.readAll();
    const QString copy = written + QStringLiteral(".least");
    double ms = 1e300;
    for (int repeat = 0; repeat < kRepeats; ++repeat) ms = std::min(ms, TimeMs([&] {
        QByteArray document(bytes.size(), Qt::Uninitialized);
        std::memcpy(document.data(), bytes.constData(), size_t(bytes.size()));
        QSaveFile out(copy);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(document);
            out.commit();
        }
    }));
    QFile::remove(copy);
    return ms;
}

// The journal export's least SQL, written from what the document shows
// rather than from the program's statements: every operation of the
// account (all of them for -1; the bench's saved filter is empty) with the
// names of its currencies, article, project, contragent and accounts, by
// date and key. Timed as planned and as a table scan sorted after (SQLite's
// NOT INDEXED; on the server an order on expressions, which no index gives),
// the faster counting.
TSqlText PlainJournalExportSql(qint64 account, bool server, bool scanned)
{
    TSqlText q;
    q.Sql = QStringLiteral(
        "SELECT o.OPERTYPE, o.OPERDATE, o.DESCRIPTION, o.SUMTO, ct.DESCRIPTION, o.SUMFROM, cf.DESCRIPTION, "
        "ar.DESCRIPTION, pr.DESCRIPTION, co.DESCRIPTION, ac.DESCRIPTION, ta.DESCRIPTION FROM OPERATION o%1 "
        "LEFT JOIN OCURRENCY ct ON ct.ID = o.CURRTOID LEFT JOIN OCURRENCY cf ON cf.ID = o.CURRFROMID "
        "LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID "
        "LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID LEFT JOIN ACCOUNT ac ON ac.ID = o.ACCOUNTID "
        "LEFT JOIN ACCOUNT ta ON ta.ID = o.TACCOUNTID%2 ORDER BY %3")
                .arg(scanned && !server ? QStringLiteral(" NOT INDEXED") : QString(),
                     account > 0 ? QStringLiteral(" WHERE o.ACCOUNTID = :A") : QString(),
                     scanned && server ? QStringLiteral("o.OPERDATE + 0, o.ID + 0") : QStringLiteral("o.OPERDATE, o.ID"));
    if (account > 0)
        q.Binds.emplace_back(QStringLiteral("A"), QVariant(account));
    return q;
}

// The closing block's totals: one grouped sum per side.
double PlainJournalTotals(RawDb &db, qint64 account)
{
    double ms = 0;
    for (const char *side : {"CURRTOID, SUM(SUMTO)", "CURRFROMID, SUM(SUMFROM)"}) {
        TSqlText q;
        q.Sql = QStringLiteral("SELECT %1 FROM OPERATION%2 GROUP BY 1")
                    .arg(QLatin1String(side), account > 0 ? QStringLiteral(" WHERE ACCOUNTID = :A") : QString());
        if (account > 0)
            q.Binds.emplace_back(QStringLiteral("A"), QVariant(account));
        ms += RawSelect(db, q);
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
    if (BenchUsageWanted(b, "rowsbench", "[--export-all 0]"))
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
            double ms = 1e300, least = 1e300;
            qint64 st = 0;
            long rows = 0;
            // Program and least SQL in turns, so that the machine's load
            // falls on both alike.
            for (int round = 0; round < kRepeats; ++round) {
                const auto [m, s] = Step([&] {
                    if (refresh)
                        ours ? form->ActionRefreshDebtToExecute() : form->ActionRefreshDebtExecute();
                    else if (ours)
                        form->GetDebtToRecords(p->CurrentID(), field, order);
                    else
                        form->GetDebtRecords(p->CurrentID(), field, order);
                }, 1);
                ms = std::min(ms, m);
                st = s;
                least = std::min(least, RawDebtPage(raw, ours, field, order, &rows, 1));
            }
            Report(page + u' ' + what, ms, least, st, rows);
            // The page shows its first rows before its whole order is in:
            // count what it holds once the order is complete, outside the timing.
            if (auto *debts = qobject_cast<TDebtModel *>(p->Model()))
                debts->CompleteOrder();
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
                             WriteSameFile(file);
        CheckSameRows(page + QStringLiteral(" export"), DocumentRows(file), rows);
        Report(page + QStringLiteral(" export (debt.xls, %1 MB; memory %2 MB before, peak %3 MB)")
                          .arg(QFileInfo(file).size() >> 20).arg(before).arg(peak),
               ms, least, st, rows);
    }

    // ---- Journal ---------------------------------------------------------
    auto journal = [&](const QString &what, qint64 account, const QString &field, const QString &order,
                       const std::function<void()> &step) {
        const TJournalFilter filter = ReadJournalFilter(1, account);
        double ms = 1e300, least = 1e300;
        qint64 st = 0;
        long rows = 0;
        for (int round = 0; round < kRepeats; ++round) {
            const auto [m, s] = Step(step, 1);
            ms = std::min(ms, m);
            st = s;
            least = std::min(least, RawSelect(raw, Ordered(JournalQuery(filter, account), JournalOrderBy(field, order)),
                                              &rows, 1));
        }
        Report(QStringLiteral("journal ") + what, ms, least, st, rows);
    };
    auto sorted = [&](qint64 account, const QString &field, const QString &order) {
        return [=] {
            form->Sort.Field = field;
            form->Sort.Order = order;
            form->GetRecords(0, account, field, order);
        };
    };
    const QString date = QStringLiteral("OPERDATE"), asc = QStringLiteral("ASC");
    journal(QStringLiteral("load, account 1"), 1, date, asc, sorted(1, date, asc));

    auto journalExport = [&](const QString &what, qint64 account) {
        const QString file = QDir(docs).filePath(QStringLiteral("operlist.xls"));
        const long before = BenchRssMb();
        BenchResetPeakRss();
        auto [ms, st] = Step([&] { form->Execute(QStringLiteral("ActionExport")); });
        const long peak = BenchPeakRssMb();
        long rows = 0, scannedRows = 0;
        const double planned = RawSelect(raw, PlainJournalExportSql(account, b.Server, false), &rows);
        const double scanned = RawSelect(raw, PlainJournalExportSql(account, b.Server, true), &scannedRows);
        std::printf("  journal export's rows: planned %.1f ms, scanned %.1f ms\n", planned, scanned);
        CheckSameRows(QStringLiteral("journal export"), DocumentRows(file), rows);
        const double least = std::min(planned, scanned) + PlainJournalTotals(raw, account) + WriteSameFile(file);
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
        journal(QStringLiteral("load, all accounts"), -1, date, asc, sorted(-1, date, asc));
    }
    // The whole journal as a document: 1.5 GB at a million rows, written as
    // it is read (--export-all 0 leaves it out).
    if (exportAll) {
        form->cmbAccounts->setCurrentIndex(-1);
        form->GetRecords(0, -1, date, asc);
        journalExport(QStringLiteral("all accounts"), -1);
        if (!whole) {
            form->FillAccounts(1);
            form->GetRecords(0, 1, date, asc);
        }
    }
    journal(QStringLiteral("sort by article") + which, acc, QStringLiteral("ARTICLEDESC"), asc,
            sorted(acc, QStringLiteral("ARTICLEDESC"), asc));
    journal(QStringLiteral("sort by description") + which, acc, QStringLiteral("DESCRIPTION"), asc,
            sorted(acc, QStringLiteral("DESCRIPTION"), asc));
    journal(QStringLiteral("sort by income, descending") + which, acc, QStringLiteral("SUMTO"), QStringLiteral("DESC"),
            sorted(acc, QStringLiteral("SUMTO"), QStringLiteral("DESC")));
    journal(QStringLiteral("refresh") + which, acc, QStringLiteral("SUMTO"), QStringLiteral("DESC"),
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
        journal(QStringLiteral("filter: two years, one article") + which, acc, date, asc, sorted(acc, date, asc));
        StoreJournalFilter(1, acc, TJournalFilter{}, true);
    }

    delete form;
    PrintTable(b, operations);
    FreeDataModule();
    return 0;
}
