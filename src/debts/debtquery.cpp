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

#include <QDate>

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

TSqlText DebtFilterLines(const TDebtFilter &f, IntervalDay day)
{
    return OperationFilterLines(conn().dialect(), f.ISINTERVAL == 1, f.DATEFROM, f.DATETO, day, f.ISDESCRIPTION == 1,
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

// The list statement up to its filter lines: the columns, the joins and the
// page's type.
QString DebtListSelect(bool ours)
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
    l << "AC.DESCRIPTION AS ACCOUNTDESC,"
      << "ATD.DESCRIPTION AS ARTICLEDESC,"
      << "PR.DESCRIPTION AS PROJECTDESC,"
      << "CL.DESCRIPTION AS CONTRAGENTDESC,"
      << (ours ? "OC_2.DESCRIPTION AS CURRTODESC," : "OC_2.DESCRIPTION AS CURRFROMDESC,")
      << "OU_1.DESCRIPTION AS OUSERDESC,"
      << "OU_2.DESCRIPTION AS EDITOUSERDESC"
      << "FROM OPERATION"
      << "LEFT OUTER JOIN ACCOUNT AS AC ON OPERATION.ACCOUNTID=AC.ID"
      << "LEFT OUTER JOIN ARTICLE AS ATD ON OPERATION.ARTICLEID=ATD.ID"
      << "LEFT OUTER JOIN PROJECT AS PR ON OPERATION.PROJECTID=PR.ID"
      << "LEFT OUTER JOIN CONTRAGENT AS CL ON OPERATION.CONTRAGENTID=CL.ID"
      << (ours ? "LEFT OUTER JOIN OCURRENCY OC_2 ON OPERATION.CURRTOID = OC_2.ID"
               : "LEFT OUTER JOIN OCURRENCY OC_2 ON OPERATION.CURRFROMID = OC_2.ID")
      << "LEFT OUTER JOIN OUSER AS OU_1 ON OPERATION.OUSERID=OU_1.ID"
      << (ours ? "LEFT OUTER JOIN OUSER AS OU_2 ON OPERATION.EDITOUSERID=OU_2.ID WHERE OPERATION.OPERTYPE=7"
               : "LEFT OUTER JOIN OUSER AS OU_2 ON OPERATION.EDITOUSERID=OU_2.ID WHERE OPERATION.OPERTYPE=6");
    return l.join(u'\n');
}

} // namespace

TSqlText DebtListQuery(bool ours, const TDebtFilter &filter, const QString &sortField, const QString &sortOrder,
                       qint64 onlyId)
{
    const QString order = sortOrder == QLatin1String("ASC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    const QString sortExpr = DebtSortExpression(ours, sortField);
    TSqlText t;
    const TSqlText lines = DebtFilterLines(filter);
    t.Sql = DebtListSelect(ours) + lines.Sql;
    t.Binds = lines.Binds;
    if (onlyId > 0) {
        t.Sql += QStringLiteral("\nAND (OPERATION.ID=:ONLYID)");
        t.Binds.emplace_back(QStringLiteral("ONLYID"), QVariant(onlyId));
    }
    t.Sql += QStringLiteral("\nORDER BY ") + sortExpr + order + QStringLiteral(", OPERATION.ID") + order;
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
    t.Sql = DebtListSelect(ours) + QStringLiteral("\nAND OPERATION.ID IN (") + marks.join(u',') + u')';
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
        TSqlText common = DebtFilterLines(rest);
        common.Sql.prepend(QStringLiteral("\nAND (OPERATION.OPERTYPE=:OPERTYPE)"));
        common.Binds.emplace_back(QStringLiteral("OPERTYPE"), QVariant(operType));
        return GroupedSideSums(common, filter.ISINTERVAL == 1
                                           ? std::optional<TFilterInterval>({filter.DATEFROM, filter.DATETO})
                                           : std::nullopt);
    }
}
