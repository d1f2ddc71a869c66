#include "debtquery.h"
#include "bookingrows.h"
#include "programstate.h"

#include "errormessage.h"
#include "dberror.h"
#include "dmunit.h"
#include "numbers.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"
#include "transaction.h"
#include "connection.h"

#include <QDate>
#include <algorithm>

namespace {

StoredKeys DebtRow(qint64 id)
{
    return {{QStringLiteral("ID"), id}};
}

const QString kInterval = QStringLiteral("INTERVAL");

} // namespace

QString GetDebtField(const QString &column, qint64 id)
{
    return StoredColumnText(DebtFilterTable(), column, DebtRow(id));
}

bool TDebtFilter::AnyOn() const
{
    return AnySharedOn() || ISACCOUNT == 1;
}

TDebtFilter ReadDebtFilter(int debtRow)
{
    TDebtFilter f;
    const StoredRowRead row(DebtFilterTable(), DebtRow(debtRow));
    if (!row.found())
        return f;
    ReadSavedFilter(row, kInterval, f);
    f.ISACCOUNT = int(row.integer(QStringLiteral("ISACCOUNT")));
    f.ACCOUNTID = row.integer(QStringLiteral("ACCOUNTID"));
    return f;
}

void StoreDebtFilter(int debtRow, const TDebtFilter &f)
{
    StoredRow row(DebtFilterTable());
    SetSavedFilter(row, kInterval, f);
    row.setInt("ISACCOUNT", f.ISACCOUNT).setInt("ACCOUNTID", f.ACCOUNTID).update(debtRow);
}

TSqlText DebtFilterLines(const Dialect &dialect, const TDebtFilter &f, IntervalDay day)
{
    return OperationFilterLines(dialect, f.ISINTERVAL == 1, f.DATEFROM, f.DATETO, day, f.ISDESCRIPTION == 1,
                                f.OPERDESC,
                                {{f.ISARTICLE, "ARTICLEID", f.ARTICLEID},
                                 {f.ISPROJECT, "PROJECTID", f.PROJECTID},
                                 {f.ISCONTRAGENT, "CONTRAGENTID", f.CONTRAGENTID},
                                 {f.ISACCOUNT, "ACCOUNTID", f.ACCOUNTID}});
}

const QStringList &DebtSortFields(bool ours)
{
    static const QStringList from = {"OPERDATE",   "DEBTSTATE",      "DESCRIPTION",   "SUMFROM",       "PERCENTDEBT",
                                     "INPERIOD",   "FINESUM",        "PAYSUM",        "DATETO",        "RETURNDATE",
                                     "ARTICLEDESC", "PROJECTDESC",   "CONTRAGENTDESC", "OUSERDESC",    "EDITOUSERDESC",
                                     "EDITDATE",   "CURRFROMDESC"};
    static const QStringList to = [] {
        QStringList l = from;
        l.replace(l.indexOf("SUMFROM"), "SUMTO");
        l.replace(l.indexOf("CURRFROMDESC"), "CURRTODESC");
        return l;
    }();
    return ours ? to : from;
}

QString DebtSortExpression(bool ours, const QString &sortField)
{
    if (!DebtSortFields(ours).contains(sortField))
        throw DbError(QStringLiteral("Unknown sort column \"%1\"").arg(sortField));
    // The joined names are qualified: a bare DESCRIPTION would be ambiguous
    // on the server kind.
    static const QHash<QString, QString> joined = {
        {"ARTICLEDESC", "ATD.DESCRIPTION"}, {"PROJECTDESC", "PR.DESCRIPTION"},
        {"CONTRAGENTDESC", "CL.DESCRIPTION"}, {"OUSERDESC", "OU_1.DESCRIPTION"},
        {"EDITOUSERDESC", "OU_2.DESCRIPTION"}, {"CURRFROMDESC", "OC_2.DESCRIPTION"},
        {"CURRTODESC", "OC_2.DESCRIPTION"}};
    const auto it = joined.constFind(sortField);
    return it != joined.constEnd() ? *it : QStringLiteral("OPERATION.") + sortField;
}

namespace {

// The list statement's columns and the joins of their names over `from`,
// which gives the rows as OPERATION: with `chainDate` also the day of the
// chain's first row (CHAINDATE), for the description of a remainder.
QString DebtColumnsFrom(bool ours, bool chainDate, const QString &from)
{
    QStringList l = {"SELECT",
                     "OPERATION.ID,",
                     "OPERATION.OPERDATE,",
                     "OPERATION.DATETO,",
                     "OPERATION.DESCRIPTION AS DESCRIPTION,",
                     "OPERATION.SUMFROM,",
                     "OPERATION.SUMTO,",
                     "OPERATION.RETURNDATE,",
                     "OPERATION.OUSERID,",
                     "OPERATION.EDITOUSERID,",
                     "OPERATION.EDITDATE AS EDITDATE,",
                     "OPERATION.CURRTOID,",
                     "OPERATION.CURRFROMID,",
                     "OPERATION.RATEFROM,",
                     "OPERATION.RATETO,",
                     "OPERATION.PERCENTDEBT,",
                     "OPERATION.INPERIOD,",
                     "OPERATION.FINESUM,",
                     "OPERATION.PAYSUM,",
                     "OPERATION.ARTICLEID,",
                     "OPERATION.PROJECTID,",
                     "OPERATION.CONTRAGENTID,",
                     "OPERATION.ACCOUNTID,",
                     "OPERATION.DEBTSTATE,",
                     "OPERATION.OPERID,"};
    if (ours)
        l << "OPERATION.TACCOUNTID,";
    if (chainDate)
        l << "FD.OPERDATE AS CHAINDATE,";
    l << "AC.DESCRIPTION AS ACCOUNTDESC,"
      << "ATD.DESCRIPTION AS ARTICLEDESC,"
      << "PR.DESCRIPTION AS PROJECTDESC,"
      << "CL.DESCRIPTION AS CONTRAGENTDESC,"
      << (ours ? "OC_2.DESCRIPTION AS CURRTODESC," : "OC_2.DESCRIPTION AS CURRFROMDESC,")
      << "OU_1.DESCRIPTION AS OUSERDESC,"
      << "OU_2.DESCRIPTION AS EDITOUSERDESC"
      << "FROM " + from
      << "LEFT OUTER JOIN ACCOUNT AS AC ON OPERATION.ACCOUNTID=AC.ID"
      << "LEFT OUTER JOIN ARTICLE AS ATD ON OPERATION.ARTICLEID=ATD.ID"
      << "LEFT OUTER JOIN PROJECT AS PR ON OPERATION.PROJECTID=PR.ID"
      << "LEFT OUTER JOIN CONTRAGENT AS CL ON OPERATION.CONTRAGENTID=CL.ID"
      << (ours ? "LEFT OUTER JOIN OCURRENCY OC_2 ON OPERATION.CURRTOID = OC_2.ID"
               : "LEFT OUTER JOIN OCURRENCY OC_2 ON OPERATION.CURRFROMID = OC_2.ID")
      << "LEFT OUTER JOIN OUSER AS OU_1 ON OPERATION.OUSERID=OU_1.ID";
    if (chainDate)
        l << "LEFT OUTER JOIN OPERATION FD ON FD.ID = OPERATION.OPERID";
    l << "LEFT OUTER JOIN OUSER AS OU_2 ON OPERATION.EDITOUSERID=OU_2.ID";
    return l.join(u'\n');
}

// The list statement's columns and joins, up to and with the page's kind.
QString DebtSelectFrom(bool ours, bool chainDate)
{
    return DebtColumnsFrom(ours, chainDate, QStringLiteral("OPERATION")) +
           QStringLiteral("\nWHERE OPERATION.OPERTYPE=%1").arg(DebtOperType(ours));
}

QString DebtOrderBy(bool ours, const QString &sortField, const QString &sortOrder)
{
    const QString order = sortOrder == QLatin1String("ASC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    return QStringLiteral("\nORDER BY ") + DebtSortExpression(ours, sortField) + order + QStringLiteral(", OPERATION.ID") +
           order;
}

// The join a sort by a name needs, for a statement that reads no other.
QString DebtSortJoin(bool ours, const QString &sortField)
{
    static const QHash<QString, QString> joins = {
        {"ARTICLEDESC", "LEFT OUTER JOIN ARTICLE AS ATD ON OPERATION.ARTICLEID=ATD.ID"},
        {"PROJECTDESC", "LEFT OUTER JOIN PROJECT AS PR ON OPERATION.PROJECTID=PR.ID"},
        {"CONTRAGENTDESC", "LEFT OUTER JOIN CONTRAGENT AS CL ON OPERATION.CONTRAGENTID=CL.ID"},
        {"OUSERDESC", "LEFT OUTER JOIN OUSER AS OU_1 ON OPERATION.OUSERID=OU_1.ID"},
        {"EDITOUSERDESC", "LEFT OUTER JOIN OUSER AS OU_2 ON OPERATION.EDITOUSERID=OU_2.ID"},
        {"CURRFROMDESC", "LEFT OUTER JOIN OCURRENCY OC_2 ON OPERATION.CURRFROMID = OC_2.ID"},
        {"CURRTODESC", "LEFT OUTER JOIN OCURRENCY OC_2 ON OPERATION.CURRTOID = OC_2.ID"}};
    Q_UNUSED(ours);
    return joins.value(sortField);
}

// The keys of the page's rows under the filter's lines, with the join its
// sort needs and nothing else.
QString DebtKeysOf(bool ours, const QString &sortField, const QString &filterLines)
{
    QString join = DebtSortJoin(ours, sortField);
    if (!join.isEmpty())
        join.prepend(u' ');
    return QStringLiteral("SELECT OPERATION.ID FROM OPERATION%1 WHERE OPERATION.OPERTYPE=%2")
               .arg(join)
               .arg(DebtOperType(ours)) +
           filterLines;
}

} // namespace

TSqlText DebtListQuery(bool ours, const TDebtFilter &filter, const QString &sortField, const QString &sortOrder,
                       qint64 onlyId)
{
    const QString orderBy = DebtOrderBy(ours, sortField, sortOrder); // an unknown name fails first
    TSqlText t;
    const TSqlText lines = DebtFilterLines(conn().dialect(), filter);
    t.Sql = DebtSelectFrom(ours, false) + lines.Sql;
    t.Binds = lines.Binds;
    if (onlyId > 0) {
        t.Sql += QStringLiteral("\nAND (OPERATION.ID=:ONLYID)");
        t.Binds.emplace_back(QStringLiteral("ONLYID"), QVariant(onlyId));
    }
    t.Sql += orderBy;
    return t;
}

TSqlText DebtHeadQuery(Connection &conn, bool ours, const TDebtFilter &filter, const QString &sortField,
                       const QString &sortOrder, int rows, int dayWindow)
{
    const QString orderBy = DebtOrderBy(ours, sortField, sortOrder);
    const Dialect &dialect = conn.dialect();
    TSqlText t = DebtFilterLines(dialect, filter);
    const bool dateSort = sortField == QLatin1String("OPERDATE");
    if (dateSort && !dialect.readsFirstRowsThroughDateWindow()) {
        // The server walks the date index and joins each row as it comes,
        // stopping at the limit: nothing is sorted, and the keys-first form
        // below would only add a sort of the joined rows.
        t.Sql = DebtSelectFrom(ours, true) + t.Sql + orderBy + dialect.rowLimit(rows);
        return t;
    }
    // The keys of the first rows are found first, and only their rows are
    // joined to their names: both engines otherwise join every row of the
    // page before sorting, and the server sorts the joined rows whole, each
    // name at its declared width (a sort of ~1 KB records instead of keys).
    QString keys = DebtKeysOf(ours, sortField, t.Sql);
    if (dayWindow > 0 && dateSort) {
        // The page's rows among the first operations of the date index: the
        // window is a walk of the index's entries alone, and the kind's
        // keys are only tested against it, so that just the rows in it are
        // read and sorted instead of every row of the page. The key is kept
        // off its own index: looking each key of the window up reads a row
        // of every kind to find the few of the page's. The window's size is
        // bound, not written: it follows the journal (one text, one plan);
        // only the desktop kind comes here (above).
        const QString dir = sortOrder == QLatin1String("ASC") ? QStringLiteral("ASC") : QStringLiteral("DESC");
        keys += QStringLiteral("\nAND %1 IN (SELECT W.ID FROM OPERATION W ORDER BY W.OPERDATE %2, W.ID %2%3)")
                    .arg(dialect.noIndexColumn(QStringLiteral("OPERATION.ID")), dir,
                         dialect.boundRowLimit(QStringLiteral("DAYWINDOW")));
        t.Binds.emplace_back(QStringLiteral("DAYWINDOW"), QVariant(dayWindow));
    }
    // The number written out: a planner that sees a small limit walks an
    // index that gives the order instead of sorting every row of the page.
    keys += orderBy + dialect.rowLimit(rows);
    t.Sql = DebtColumnsFrom(ours, true, QStringLiteral("(") + keys +
                                            QStringLiteral(") FIRSTROWS\nJOIN OPERATION ON OPERATION.ID = FIRSTROWS.ID")) +
            orderBy;
    return t;
}

TSqlText DebtKeysQuery(const Dialect &dialect, bool ours, const TDebtFilter &filter, const QString &sortField,
                       const QString &sortOrder)
{
    TSqlText t = DebtFilterLines(dialect, filter);
    if (sortField == QLatin1String("DESCRIPTION")) {
        // Sorted by the readable text by the reader (DebtSortsByReadableText).
        t.Sql = QStringLiteral("SELECT OPERATION.ID, OPERATION.DESCRIPTION FROM OPERATION WHERE OPERATION.OPERTYPE=%1")
                    .arg(DebtOperType(ours)) +
                t.Sql;
        return t;
    }
    t.Sql = DebtKeysOf(ours, sortField, t.Sql) + DebtOrderBy(ours, sortField, sortOrder);
    return t;
}

TSqlText DebtCountQuery(const Dialect &dialect, bool ours, const TDebtFilter &filter)
{
    TSqlText t = DebtFilterLines(dialect, filter);
    t.Sql = QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION WHERE OPERATION.OPERTYPE=%1").arg(DebtOperType(ours)) +
            t.Sql;
    return t;
}

TSqlText DebtListRowsOf(bool ours, const std::vector<qint64> &ids)
{
    TSqlText t;
    QStringList marks;
    for (size_t i = 0; i < ids.size(); ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        marks << u':' + name;
        t.Binds.emplace_back(name, QVariant(ids[i]));
    }
    t.Sql = DebtSelectFrom(ours, true) + QStringLiteral("\nAND OPERATION.ID IN (") + marks.join(u',') + u')';
    return t;
}

std::vector<TCurrencyTotal> DebtTotals(const TSumFunction &sum)
{
    std::vector<TCurrencyTotal> out;
    Statement st(conn(), QStringLiteral("SELECT * FROM OCURRENCY ORDER BY ID"));
    st.exec();
    while (st.next()) {
        TCurrencyTotal t;
        t.CurrencyID = st.toInt(QStringLiteral("ID"));
        t.Description = st.toText(QStringLiteral("DESCRIPTION"));
        out.push_back(t);
    }
    for (TCurrencyTotal &t : out)
        t.Balance = RoundTo(sum(t.CurrencyID, true) - sum(t.CurrencyID, false), 2);
    return out;
}

TSumFunction DebtTotalSums(int debtRow, int operType)
{
    ReadSnapshot snapshot(conn());
    // A failing read throws: totals of 0 would look computed.
    {
        const TDebtFilter filter = ReadDebtFilter(debtRow);
        // The page lists its rows by OPERDATE; the totals count each side on
        // the day its money moved, as the account states do.
        TDebtFilter rest = filter;
        rest.ISINTERVAL = 0;
        TSqlText common = DebtFilterLines(conn().dialect(), rest);
        common.Sql.prepend(QStringLiteral("\nAND (OPERATION.OPERTYPE=:OPERTYPE)"));
        common.Binds.emplace_back(QStringLiteral("OPERTYPE"), QVariant(operType));
        return GroupedSideSums(common, filter.ISINTERVAL == 1
                                           ? std::optional<TFilterInterval>({filter.DATEFROM, filter.DATETO})
                                           : std::nullopt);
    }
}
