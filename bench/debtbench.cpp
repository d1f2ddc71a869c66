// Times the debt pages on a generated journal against the plainest SQL for
// the same rows, on the same file in the same process: the first rows each
// sort puts in a page's list, the whole order read after them, and the
// whole list as a printout or export walks it. Each least statement is
// timed as planned and as a scan of the journal, the faster counting, and
// checked to give the program's rows in the program's order. Built by the
// normal build, never run by the tests.
//
//   debtbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--debts PCT] [--only TEXT]
#include "benchdb.h"
#include "debtmodel.h"
#include "debtquery.h"
#include "dmunit.h"
#include "encoding.h"
#include "programstate.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

std::unique_ptr<RawDb> raw;
qint64 rows = 0;
QString only;

// The rows a load puts in the list at once (two batches).
constexpr int kFirstRows = 2 * kDebtListSteps.BatchRows;

// The keys a statement gives, in its order (its first column).
std::vector<qint64> RawKeys(const QString &sql)
{
    std::vector<qint64> keys;
    RawQuery &q = raw->query(sql);
    q.exec();
    while (q.next())
        keys.push_back(q.toInt(0));
    return keys;
}

// The rows themselves: every column of each read, as a caller showing them
// must (the page's records hold their values); their keys returned.
std::vector<qint64> RawRows(RawQuery &q)
{
    std::vector<qint64> keys;
    const int n = q.columns();
    QByteArray sink;
    while (q.next()) {
        keys.push_back(q.toInt(0));
        for (int c = 1; c < n; ++c)
            q.appendText(c, sink);
        sink.clear();
    }
    return keys;
}

// Reads every column of every row, as a caller showing them would.
void RawWalk(const QString &sql)
{
    RawQuery &q = raw->query(sql);
    q.exec();
    const int n = q.columns();
    QByteArray sink;
    while (q.next())
        for (int c = 0; c < n; ++c)
            q.appendText(c, sink);
    if (sink.size() == 1)
        std::printf(" ");
}

// The plainest SQL for a debt page, written from the list's definition and
// nothing of the program's statements: the page's kind, its columns and the
// names it shows, in the order of one column, ties by key. `scan` reads the
// journal as a table scan (SQLite's NOT INDEXED; on the server an
// expression where an index would serve the kind or the order).
QString PlainPage(bool ours, const QString &orderColumn, bool descending, int limit, bool scan, bool keysOnly)
{
    const bool server = raw->server();
    const QString cols = keysOnly ? QStringLiteral("o.ID")
                                  : QStringLiteral(
                                        "o.ID, o.OPERDATE, o.DATETO, o.DESCRIPTION, o.SUMFROM, o.SUMTO, o.RETURNDATE, "
                                        "o.EDITDATE, o.CURRTOID, o.CURRFROMID, o.RATEFROM, o.RATETO, o.PERCENTDEBT, "
                                        "o.INPERIOD, o.FINESUM, o.PAYSUM, o.DEBTSTATE, o.OPERID, f.OPERDATE, "
                                        "a.DESCRIPTION, ar.DESCRIPTION, p.DESCRIPTION, c.DESCRIPTION, cu.DESCRIPTION, "
                                        "u1.DESCRIPTION, u2.DESCRIPTION");
    QString joins;
    if (!keysOnly)
        joins = QStringLiteral(
                    " LEFT JOIN OPERATION f ON f.ID = o.OPERID LEFT JOIN ACCOUNT a ON a.ID = o.ACCOUNTID"
                    " LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT p ON p.ID = o.PROJECTID"
                    " LEFT JOIN CONTRAGENT c ON c.ID = o.CONTRAGENTID LEFT JOIN OCURRENCY cu ON cu.ID = o.%1"
                    " LEFT JOIN OUSER u1 ON u1.ID = o.OUSERID LEFT JOIN OUSER u2 ON u2.ID = o.EDITOUSERID")
                    .arg(ours ? "CURRTOID" : "CURRFROMID");
    else if (!orderColumn.startsWith(QLatin1String("o.")))
        joins = QStringLiteral(" LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT p ON p.ID = o.PROJECTID"
                               " LEFT JOIN CONTRAGENT c ON c.ID = o.CONTRAGENTID LEFT JOIN OCURRENCY cu ON cu.ID = o.%1"
                               " LEFT JOIN OUSER u1 ON u1.ID = o.OUSERID LEFT JOIN OUSER u2 ON u2.ID = o.EDITOUSERID")
                    .arg(ours ? "CURRTOID" : "CURRFROMID");
    const QString dir = descending ? QStringLiteral(" DESC") : QString();
    QString order = orderColumn;
    QString kind = QStringLiteral("o.OPERTYPE = %1").arg(ours ? 7 : 6);
    if (scan && server) {
        kind = QStringLiteral("o.OPERTYPE + 0 = %1").arg(ours ? 7 : 6);
        if (order == QLatin1String("o.OPERDATE"))
            order += QStringLiteral(" + 0");
    }
    QString sql = QStringLiteral("SELECT %1 FROM OPERATION o%2%3 WHERE %4")
                      .arg(cols, scan && !server ? QStringLiteral(" NOT INDEXED") : QString(), joins, kind);
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY %1%2, o.ID%2").arg(order, dir);
    if (limit > 0)
        sql += (server ? QStringLiteral(" ROWS %1") : QStringLiteral(" LIMIT %1")).arg(limit);
    return sql;
}

// The column of the plain statement a sort name orders by.
QString PlainOrderColumn(const QString &field)
{
    static const QHash<QString, QString> names = {
        {"ARTICLEDESC", "ar.DESCRIPTION"}, {"PROJECTDESC", "p.DESCRIPTION"}, {"CONTRAGENTDESC", "c.DESCRIPTION"},
        {"OUSERDESC", "u1.DESCRIPTION"},   {"EDITOUSERDESC", "u2.DESCRIPTION"}, {"CURRFROMDESC", "cu.DESCRIPTION"},
        {"CURRTODESC", "cu.DESCRIPTION"}};
    return names.value(field, QStringLiteral("o.") + field);
}

double Ms(const std::function<void()> &step) { return TimeMs(step); }

// Times the program's step and the least SQL's two forms alternately, the
// best of a few runs each; prints program, least, the least's form and
// the ratio, and whether the keys agree.
void Row(const QString &work, const std::function<std::vector<qint64>()> &program,
         const std::function<std::vector<qint64>(bool scan)> &least)
{
    if (!only.isEmpty() && !work.contains(only))
        return;
    const std::vector<qint64> mine = program(); // also warms the file cache
    const std::vector<qint64> theirs = least(false), scanned = least(true);
    const bool same = mine == theirs && theirs == scanned;
    double p = 1e300, lp = 1e300, ls = 1e300, spent = 0;
    // Many short runs: on a shared machine the best of a few says little.
    for (int run = 0; run < 60 && (run < 5 || spent < 2000); ++run) {
        const double a = Ms([&] { program(); });
        const double b = Ms([&] { least(false); });
        const double c = Ms([&] { least(true); });
        p = std::min(p, a);
        lp = std::min(lp, b);
        ls = std::min(ls, c);
        spent += a + b + c;
    }
    const double l = std::min(lp, ls);
    std::printf("| %-40s | %8lld | %7zu | %9.2f | %9.2f | %s | %6.2fx | %s |\n", qPrintable(work), rows, mine.size(),
                p, l, lp <= ls ? "p" : "s", l > 0 ? p / l : 0.0, same ? "same" : "DIFFERENT");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    only = TakeBenchOption(b, QStringLiteral("--only")).value_or(QString());
    if (BenchUsageWanted(b, "debtbench", "[--only TEXT]"))
        return 2;
    QApplication app(argc, argv);
    InstallConsoleUi();
    rows = OpenBenchDatabase(b);
    if (rows < 0)
        return 1;
    raw = RawBenchConnection(b);
    state().CurrentLanguageID = 1;

    std::printf("| %-40s | %8s | %7s | %9s | %9s | %s | %7s | %s |\n", "work", "N", "rows", "ms", "least ms", "f",
                "ratio", "keys");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (bool ours : {false, true}) {
        const QString page = ours ? QStringLiteral("ours") : QStringLiteral("owed");
        std::vector<std::pair<QString, bool>> sorts;
        for (const QString &f : DebtSortFields(ours))
            sorts.emplace_back(f, false);
        sorts.emplace_back(QStringLiteral("OPERDATE"), true);
        for (const auto &[field, descending] : sorts) {
            const QString order = descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
            const QString work = QStringLiteral("%1, first rows, %2 %3").arg(page, field, order);
            // The page opened or sorted: the load and the records of the
            // rows it holds (their texts are painting's work, which the
            // least SQL does not do either; it reads each value as bytes).
            auto program = [&, ours = ours, field = field, order] {
                TDebtModel m(ours, kDebtListSteps);
                m.Load(conn(), {}, field, order);
                std::vector<qint64> keys;
                for (int r = 0; r < std::min(m.rowCount(), kFirstRows); ++r)
                    if (const TDebtRecord *rec = m.Record(r))
                        keys.push_back(rec->Row.ID);
                return keys;
            };
            if (field == QLatin1String("DESCRIPTION")) {
                // The readable text's order is no SQL order: the least is the
                // reading of every key and stored text, sorted here the
                // plainest way, then the first rows by key (the page's
                // columns and names, one statement).
                Row(work, program, [&, ours = ours, descending = descending](bool scan) {
                    std::vector<std::pair<QString, qint64>> all;
                    RawQuery &q = raw->query(PlainPage(ours, QString(), false, 0, scan, true)
                                                 .replace(QStringLiteral("SELECT o.ID"),
                                                          QStringLiteral("SELECT o.ID, o.DESCRIPTION")));
                    q.exec();
                    while (q.next()) {
                        QString text;
                        DecodeStoredText(q.value(1).toString(), text);
                        qsizetype lead = 0;
                        while (lead < text.size() && text.at(lead).isSpace())
                            ++lead;
                        all.emplace_back(text.mid(lead), q.toInt(0));
                    }
                    std::sort(all.begin(), all.end(), [descending](const auto &x, const auto &y) {
                        const int c = x.first.compare(y.first);
                        const bool less = c ? c < 0 : x.second < y.second;
                        const bool more = c ? c > 0 : x.second > y.second;
                        return descending ? more : less;
                    });
                    std::vector<qint64> keys;
                    for (size_t i = 0; i < all.size() && i < size_t(kFirstRows); ++i)
                        keys.push_back(all[i].second);
                    // Their rows, as the other sorts' least reads them.
                    QString sql = PlainPage(ours, QString(), false, 0, false, false);
                    sql += QStringLiteral(" AND o.ID IN (");
                    for (size_t i = 0; i < keys.size(); ++i)
                        sql += i ? QStringLiteral(",?") : QStringLiteral("?");
                    sql += u')';
                    RawQuery &rows = raw->query(sql);
                    for (size_t i = 0; i < keys.size(); ++i)
                        rows.bind(int(i), keys[i]);
                    rows.exec();
                    if (RawRows(rows).size() != keys.size())
                        keys.clear(); // shows as DIFFERENT
                    return keys;
                });
                continue;
            }
            Row(work, program, [&, ours = ours, field = field, descending = descending](bool scan) {
                RawQuery &q = raw->query(PlainPage(ours, PlainOrderColumn(field), descending, kFirstRows, scan, false));
                q.exec();
                return RawRows(q);
            });
        }
        // What the page reads after its first rows, on a thread of its own.
        Row(QStringLiteral("%1, whole order after, OPERDATE ASC").arg(page),
            [ours = ours] {
                CountDebtRows(conn(), ours, {});
                std::vector<qint32> k = ReadDebtOrder(conn(), ours, {}, QStringLiteral("OPERDATE"), QStringLiteral("ASC"));
                return std::vector<qint64>(k.begin(), k.end());
            },
            [ours = ours](bool scan) {
                RawWalk(QStringLiteral("SELECT COUNT(*) FROM OPERATION o WHERE o.OPERTYPE = %1").arg(ours ? 7 : 6));
                return RawKeys(PlainPage(ours, QStringLiteral("o.OPERDATE"), false, 0, scan, true));
            });
        // The whole list as the export walks it: the list statement's
        // records one at a time.
        Row(QStringLiteral("%1, whole list walked, OPERDATE ASC").arg(page),
            [ours = ours] {
                std::vector<qint64> keys;
                TDebtRecordReader r(conn(), DebtListQuery(ours, {}, QStringLiteral("OPERDATE"), QStringLiteral("ASC")),
                                    ours);
                TDebtRecord rec;
                while (r.Next(rec))
                    keys.push_back(rec.Row.ID);
                return keys;
            },
            [ours = ours](bool scan) {
                RawQuery &q = raw->query(PlainPage(ours, QStringLiteral("o.OPERDATE"), false, 0, scan, false));
                q.exec();
                return RawRows(q);
            });
    }
    raw.reset();
    FreeDataModule();
    return 0;
}
