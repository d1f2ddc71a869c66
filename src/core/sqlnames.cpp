/*
 * Holds fixed whitelists of table names and OPERATION columns. The Checked functions return the
 * name unchanged when it is listed and throw DbError otherwise, so callers can paste the returned
 * reference straight into SQL text.
 */
#include "sqlnames.h"
#include "dberror.h"

#include <QSet>

namespace {

// Built once on first call; matching is exact and case-sensitive, so "account" is not known.
const QSet<QString> &knownTables()
{
    static const QSet<QString> t = {
        "OPERATION", "ACCOUNT", "OCURRENCY", "ARTICLE", "PROJECT", "CONTRAGENT", "OUSER",
        "OUSERPARAM", "DEBT", "REPORT", "ARTICLEPARAM", "PROJECTPARAM", "CONTRAGENTPARAM",
        "CURRENCYPARAM", "ACCOUNTPARAM", "FORM", "ACTION", "FORMRIGHT", "ACTIONRIGHT",
        "OLANGUAGE", "VERSION"};
    return t;
}

const QSet<QString> &operationColumns()
{
    static const QSet<QString> c = {
        "ID", "OPERTYPE", "OPERDATE", "OPERNUMBER", "DESCRIPTION", "ACCOUNTID", "TACCOUNTID",
        "ARTICLEID", "PROJECTID", "CONTRAGENTID", "CURRFROMID", "SUMFROM", "RATEFROM", "CURRTOID",
        "SUMTO", "RATETO", "PLAN", "OPLAN", "OPERID", "ISCOMMISSION", "COMMISSION", "COMMISSIONSUM",
        "ISSIGN", "COMMISSIONTO", "COMMISSIONSUMTO", "ISSIGNTO", "ISDEBT", "DEBTSTATE", "DATETO",
        "RETURNDATE", "PERCENTDEBT", "INPERIOD", "FINESUM", "PAYSUM", "OUSERID", "EDITOUSERID",
        "EDITDATE"};
    return c;
}

} // namespace

bool IsKnownTable(const QString &table)
{
    return knownTables().contains(table);
}

bool IsKnownOperationColumn(const QString &column)
{
    return operationColumns().contains(column);
}

// Returns the caller's own reference, so the argument must outlive the use of the result.
const QString &CheckedTable(const QString &table)
{
    if (!IsKnownTable(table))
        throw DbError(QStringLiteral("Unknown table \"%1\"").arg(table));
    return table;
}

// An unlisted column, for example "ID2", throws with the name in the message.
const QString &CheckedOperationColumn(const QString &column)
{
    if (!IsKnownOperationColumn(column))
        throw DbError(QStringLiteral("Unknown column \"%1\"").arg(column));
    return column;
}
