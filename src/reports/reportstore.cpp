/*
 * Reads and writes saved report definitions: the REPORT row and, for each item kind, its
 * param-table rows, where a flag of 1 marks an excluded item. SaveReportDefinition pairs
 * IntColumns with IntValues by position, so the two lists must keep the same order. SetIntValues
 * reads the same columns back by name. Saving and deleting each run in a single transaction. Also
 * loads the sorted report list for the page and builds each kind's item choices marked included or
 * not.
 */
#include "reportstore.h"

#include "dberror.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "storedtable.h"
#include "textutil.h"
#include "transaction.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <cmath>

namespace {

struct KindNames {
    QString paramTable, itemColumn, flagColumn;
};

const KindNames &Names(TReportItemKind kind)
{
    // The tables are described by these names (StoredTableNamed).
    static const KindNames names[ReportItemKindCount] = {
        {"ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"},
        {"PROJECTPARAM", "PROJECTID", "PROJECTFLAG"},
        {"CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"},
        {"CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"},
        {"ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG"},
    };
    const int i = static_cast<int>(kind);
    if (i < 0 || i >= ReportItemKindCount)
        throw DbError(QStringLiteral("Unknown report item kind"));
    return names[i];
}

// Columns of REPORT written by the insert and update, in a fixed order.
const QStringList &IntColumns()
{
    static const QStringList cols = {
        "PERIODFLAG",       "LASTDAYS",        "INCOMEFLAG",     "OUTCOMEFLAG",
        "OPERINCOMEFLAG",   "OPEROUTCOMEFLAG", "OPERCONVERTFLAG", "OPERTRANSFERFLAG",
        "OPERDEBTFROMFLAG", "OPERDEBTTOFLAG",  "SHOWPROJECTS",   "SHOWARTICLES",
        "SHOWCONTRAGENTS",  "SHOWOPERATIONS",  "DEVIDEINCOME",   "PLANFLAG",
        "TOCURR",           "REPORTCURRID",    "RATEFLAG",       "ARTICLEFLAG",
        "PROJECTFLAG",      "CONTRAGENTFLAG",  "CURRENCYFLAG",   "ACCOUNTFLAG"};
    return cols;
}


// The int columns' values of a definition, in IntColumns() order.
std::vector<qint64> IntValues(const TReportDefinition &d)
{
    // ItemFlags[0..4] line up with ARTICLEFLAG..ACCOUNTFLAG, in the same kind order as Names.
    return {d.PeriodFlag,       d.LastDays,        d.IncomeFlag,      d.OutcomeFlag,
            d.OperIncomeFlag,   d.OperOutcomeFlag, d.OperConvertFlag, d.OperTransferFlag,
            d.OperDebtFromFlag, d.OperDebtToFlag,  d.ShowProjects,    d.ShowArticles,
            d.ShowContragents,  d.ShowOperations,  d.DevideIncome,    d.PlanFlag,
            d.ToCurr,           d.ReportCurrID,    d.RateFlag,        d.ItemFlags[0],
            d.ItemFlags[1],     d.ItemFlags[2],    d.ItemFlags[3],    d.ItemFlags[4]};
}

void SetIntValues(TReportDefinition &d, const Statement &st)
{
    // Every flag is narrowed to int. REPORTCURRID alone is read at full width below.
    auto v = [&](const char *c) { return static_cast<int>(st.toInt(QLatin1String(c))); };
    d.PeriodFlag = v("PERIODFLAG");
    d.LastDays = v("LASTDAYS");
    d.IncomeFlag = v("INCOMEFLAG");
    d.OutcomeFlag = v("OUTCOMEFLAG");
    d.OperIncomeFlag = v("OPERINCOMEFLAG");
    d.OperOutcomeFlag = v("OPEROUTCOMEFLAG");
    d.OperConvertFlag = v("OPERCONVERTFLAG");
    d.OperTransferFlag = v("OPERTRANSFERFLAG");
    d.OperDebtFromFlag = v("OPERDEBTFROMFLAG");
    d.OperDebtToFlag = v("OPERDEBTTOFLAG");
    d.ShowProjects = v("SHOWPROJECTS");
    d.ShowArticles = v("SHOWARTICLES");
    d.ShowContragents = v("SHOWCONTRAGENTS");
    d.ShowOperations = v("SHOWOPERATIONS");
    d.DevideIncome = v("DEVIDEINCOME");
    d.PlanFlag = v("PLANFLAG");
    d.ToCurr = v("TOCURR");
    d.ReportCurrID = st.toInt("REPORTCURRID");
    d.RateFlag = v("RATEFLAG");
    d.ItemFlags = {v("ARTICLEFLAG"), v("PROJECTFLAG"), v("CONTRAGENTFLAG"), v("CURRENCYFLAG"),
                   v("ACCOUNTFLAG")};
}

// First flag per item of the report's rows of a kind, in row order; only a
// first flag of 1 excludes.
std::vector<qint64> ExcludedIds(TReportItemKind kind, qint64 reportId)
{
    const KindNames &n = Names(kind);
    Statement st(conn(), QStringLiteral("SELECT %1, %2 FROM %3 WHERE REPORTID = :REPORTID")
                                      .arg(n.itemColumn, n.flagColumn, n.paramTable));
    st.bindInt("REPORTID", reportId).exec();
    // Only the first row seen for an item counts. Example: rows (5, 0) then (5, 1) leave item 5
    // included. A null flag never excludes.
    QSet<qint64> seen;
    std::vector<qint64> ids;
    while (st.next()) {
        const qint64 item = st.toInt(n.itemColumn);
        if (seen.contains(item))
            continue;
        seen.insert(item);
        if (!st.isNull(n.flagColumn) && st.toInt(n.flagColumn) == 1)
            ids.push_back(item);
    }
    return ids;
}

} // namespace

TReportDefinition NewReportDefinition()
{
    TReportDefinition d;
    // The name of a new definition follows the interface language.
    d.Description = UiText(QStringLiteral("Новый отчет"), QStringLiteral("New report"));
    return d;
}

std::optional<TReportDefinition> ReadReportRow(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM REPORT WHERE ID = :ID"));
    st.bindInt("ID", id).exec();
    if (!st.next())
        return std::nullopt;
    TReportDefinition d;
    d.ID = st.toInt("ID");
    d.Description = st.toText("DESCRIPTION");
    SetIntValues(d, st);
    // A null date becomes an invalid QDate, which the dialog shows as an empty field.
    d.DateFrom = st.isNull("DATEFROM") ? QDate() : st.toDate("DATEFROM");
    d.DateTo = st.isNull("DATETO") ? QDate() : st.toDate("DATETO");
    d.OUserID = st.toInt("OUSERID");
    d.EditOUserID = st.toInt("EDITOUSERID");
    d.EditDate = st.toText("EDITDATE");
    return d;
}

std::optional<TReportDefinition> ReadReportDefinition(qint64 id)
{
    // ReadReportRow alone leaves Excluded empty. This adds one query per kind to fill it.
    std::optional<TReportDefinition> d = ReadReportRow(id);
    if (d)
        for (TReportItemKind kind : AllReportItemKinds)
            d->Excluded[static_cast<int>(kind)] = ExcludedIds(kind, d->ID);
    return d;
}

void InsertReportParam(TReportItemKind kind, qint64 reportId, qint64 itemId)
{
    const KindNames &n = Names(kind);
    // Every inserted row carries flag 1, the only value ExcludedIds treats as excluded.
    StoredRow(StoredTableNamed(n.paramTable))
        .setInt("REPORTID", reportId)
        .setInt(n.itemColumn, itemId)
        .setInt(n.flagColumn, 1)
        .insert();
}

void DeleteReportParamsOf(TReportItemKind kind, qint64 reportId)
{
    DeleteStoredRows(StoredTableNamed(Names(kind).paramTable), {{QStringLiteral("REPORTID"), reportId}});
}

std::vector<TReportListRow> LoadReportList(const QString &sortField, const QString &sortOrder)
{
    // Sort fields are mapped through this fixed list, and an unknown field sorts by name. Any
    // order other than "ASC" sorts descending.
    static const QHash<QString, QString> exprs = {
        {"DESCRIPTION", "REPORT.DESCRIPTION"}, {"OUSERDESC", "OU_1.DESCRIPTION"},
        {"EDITOUSERDESC", "OU_2.DESCRIPTION"}, {"EDITDATE", "REPORT.EDITDATE"}, {"ID", "REPORT.ID"}};
    const QString field = exprs.value(sortField, QStringLiteral("REPORT.DESCRIPTION"));
    const QString order = sortOrder == QLatin1String("ASC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    // The key after the sort column keeps equal names in a stable order.
    const QString sql = QStringLiteral(
        "SELECT REPORT.ID AS ID, REPORT.DESCRIPTION AS DESCRIPTION, REPORT.EDITDATE AS EDITDATE, "
        "OU_1.DESCRIPTION AS OUSERDESC, OU_2.DESCRIPTION AS EDITOUSERDESC "
        "FROM REPORT "
        "LEFT OUTER JOIN OUSER OU_1 ON REPORT.OUSERID=OU_1.ID "
        "LEFT OUTER JOIN OUSER OU_2 ON REPORT.EDITOUSERID=OU_2.ID "
        "ORDER BY %1%2, REPORT.ID%2").arg(field, order);
    Statement st(conn(), sql);
    st.exec();
    std::vector<TReportListRow> rows;
    while (st.next()) {
        TReportListRow r;
        r.ID = st.toInt("ID");
        r.Description = st.toText("DESCRIPTION");
        r.OUserDesc = st.toText("OUSERDESC");
        r.EditOUserDesc = st.toText("EDITOUSERDESC");
        r.EditDate = st.toText("EDITDATE");
        rows.push_back(r);
    }
    return rows;
}

int ReportNameBytes()
{
    // The column length is looked up once and kept for the rest of the process.
    static const int bytes = ReportDefinitionTable().column(QStringLiteral("DESCRIPTION")).length;
    return bytes;
}

qint64 SaveReportDefinition(const TReportDefinition &def, const TReportExclusions *exclusions,
                            const TProgressFn &progress)
{
    Transaction tr(conn());
    const QStringList &cols = IntColumns();
    const std::vector<qint64> values = IntValues(def);
    // An id of 0 or below means the definition has not been saved yet and is inserted.
    const bool isNew = def.ID <= 0;
    StoredRow row(ReportDefinitionTable());
    // Names are stored cut to 255 bytes, as every reference name is; a
    // stored name the user left as it was stays whole.
    bool writeName = true;
    // An unchanged stored name is not written at all, so it is never cut. If the row is gone the
    // name is written, and the update below finds no row.
    if (!isNew) {
        StoredSelect old(ReportDefinitionTable(), {QStringLiteral("DESCRIPTION")}, {{QStringLiteral("ID"), def.ID}});
        writeName = !old.next() || old.toText("DESCRIPTION") != def.Description;
    }
    if (writeName)
        row.setText("DESCRIPTION", CutUtf8(def.Description, ReportNameBytes()));
    row.setDate("DATEFROM", def.DateFrom).setDate("DATETO", def.DateTo);
    for (int i = 0; i < cols.size(); ++i)
        row.setInt(cols[i], values[static_cast<size_t>(i)]);
    qint64 id = def.ID;
    if (isNew) {
        id = row.stampCreated().insert();
    } else if (row.stampEdited().update(def.ID) == 0) {
        throw DbError(UiText(QStringLiteral("Описания отчета больше нет в базе данных."),
                             QStringLiteral("The report definition no longer exists.")));
    }
    // Given exclusions replace each kind's stored rows completely. Example: 3 ids in total report
    // 33, 67 and 100, then a final 100. With none, the loop never divides by the zero total and
    // only 100 is reported.
    if (exclusions) {
        size_t total = 0;
        for (const auto &ids : *exclusions)
            total += ids.size();
        size_t written = 0;
        for (TReportItemKind kind : AllReportItemKinds) {
            DeleteReportParamsOf(kind, id);
            for (qint64 item : (*exclusions)[static_cast<int>(kind)]) {
                InsertReportParam(kind, id, item);
                ++written;
                if (progress)
                    progress(static_cast<int>(std::lround(100.0 * double(written) / double(total))));
            }
        }
        if (progress)
            progress(100);
    }
    // Nothing is committed until the row and every exclusion row have been written.
    tr.commit();
    return id;
}

void DeleteReportDefinition(qint64 id)
{
    Transaction tr(conn());
    // The report goes first: the server lets its items go under Delete once
    // it is gone, as it lets those of a kept report go under Edit only.
    DeleteStoredRows(ReportDefinitionTable(), {{QStringLiteral("ID"), id}});
    for (TReportItemKind kind : AllReportItemKinds)
        DeleteReportParamsOf(kind, id);
    tr.commit();
}

std::vector<TReportItemChoice> ReportItemChoices(TReportItemKind kind, qint64 reportId)
{
    // Each kind's book, with its order; contragents without their groups.
    struct Book {
        const StoredTable &table;
        const char *order;
        StoredKeys keys;
    };
    // Indexed by kind in the same order as Names. Contragent groups are left out, and currencies
    // and accounts are listed by id.
    const Book books[ReportItemKindCount] = {{ArticleTable(), "DESCRIPTION", {}},
                                             {ProjectTable(), "DESCRIPTION", {}},
                                             {ContragentTable(), "DESCRIPTION", {{QStringLiteral("ISGROUP"), 0}}},
                                             {CurrencyTable(), "ID", {}},
                                             {AccountTable(), "ID", {}}};
    const Book &book = books[static_cast<int>(kind)];
    const std::vector<qint64> excluded = ExcludedIds(kind, reportId);
    const QSet<qint64> out(excluded.begin(), excluded.end());
    StoredSelect st(book.table, {QStringLiteral("ID"), QStringLiteral("DESCRIPTION")}, book.keys,
                    {QString::fromLatin1(book.order)});
    std::vector<TReportItemChoice> rows;
    while (st.next()) {
        TReportItemChoice c;
        c.ID = st.toInt("ID");
        c.Description = st.toText("DESCRIPTION");
        // An item is included unless its first param row carries flag 1.
        c.Included = !out.contains(c.ID);
        rows.push_back(c);
    }
    return rows;
}
