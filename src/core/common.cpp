#include "common.h"
#include "connectionlost.h"
#include "dberror.h"
#include "filewrite.h"
#include "dmunit.h"
#include "numbers.h"
#include "statement.h"
#include "textutil.h"
#include "uiseam.h"

#include <QSet>
#include <cmath>

namespace {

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

const QString &CheckedTable(const QString &table)
{
    if (!IsKnownTable(table))
        throw DbError(QStringLiteral("Unknown table \"%1\"").arg(table));
    return table;
}

const QString &CheckedOperationColumn(const QString &column)
{
    if (!IsKnownOperationColumn(column))
        throw DbError(QStringLiteral("Unknown column \"%1\"").arg(column));
    return column;
}

qint64 GetLastID(const QString &table)
{
    CheckedTable(table);
    return conn().lastInsertId(table);
}

int GetRecordCount(const QString &table)
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + CheckedTable(table));
    st.exec();
    return st.next() ? int(st.toInt("CNT")) : 0;
}

qint64 LastKeyEverGiven(const QString &table)
{
    CheckedTable(table);
    if (conn().isServer()) {
        // GEN_ID with step 0 reads the generator outside any transaction:
        // what every writer has taken so far, committed or not.
        Statement st(conn(), QStringLiteral("SELECT GEN_ID(GEN_%1_ID, 0) AS K FROM RDB$DATABASE").arg(table));
        st.exec();
        return st.next() ? st.toInt("K") : 0;
    }
    // Both lookups are single index reads; MAX(ID) stands in for a table
    // without AUTOINCREMENT, whose mark sqlite_sequence does not keep.
    Statement st(conn(), QStringLiteral("SELECT MAX(K) AS K FROM (SELECT seq AS K FROM sqlite_sequence "
                                        "WHERE name = :T UNION ALL SELECT MAX(ID) AS K FROM ") +
                             table + QStringLiteral(")"));
    st.bindText("T", table);
    st.exec();
    return st.next() ? st.toInt("K") : 0;
}

qint64 ReserveNextKey(const QString &table)
{
    CheckedTable(table);
    if (conn().isServer()) {
        Statement st(conn(), QStringLiteral("SELECT GEN_ID(GEN_%1_ID, 1) AS K FROM RDB$DATABASE").arg(table));
        st.exec();
        if (!st.next())
            throw DbError(QStringLiteral("No key from the generator of %1").arg(table));
        return st.toInt("K");
    }
    return LastKeyEverGiven(table) + 1;
}

QString ProposedOperationNumber()
{
    return QString::number(LastKeyEverGiven(QStringLiteral("OPERATION")) + 1);
}

void DescriptionExists(const QString &table, const QString &name, bool &exists)
{
    exists = false;
    try {
        // The server compares text with trailing blanks padded away; the
        // length test keeps "exactly as passed" on both kinds.
        const QString sameLength = conn().isServer()
            ? QStringLiteral(" AND CHAR_LENGTH(DESCRIPTION) = CHAR_LENGTH(CAST(:DESCRIPTION AS VARCHAR(1024) CHARACTER SET UTF8))")
            : QString();
        Statement st(conn(), QStringLiteral("SELECT ID FROM ") + CheckedTable(table) +
                                 QStringLiteral(" WHERE DESCRIPTION = :DESCRIPTION") + sameLength);
        st.bindText("DESCRIPTION", name);
        st.exec();
        exists = st.next();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        exists = false;
    }
}

bool DescriptionExists(const QString &table, const QString &name)
{
    bool r = false;
    DescriptionExists(table, name, r);
    return r;
}

void ShowErrorMessage(const std::exception &e, const QString &command)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        if (db->connectionLost())
            ShowConnectionLostMessage(*db, command);
        else
            ShowErrorMessage(db->text());
    } else if (const auto *file = dynamic_cast<const FileError *>(&e)) {
        ShowErrorMessage(file->text());
    } else {
        ShowErrorMessage(QString::fromUtf8(e.what()));
    }
}

void ShowErrorMessage(const QString &text)
{
    if (hasUi())
        ui().message(nullptr, text, UiSeam::Icon::Error);
}

void GetDescriptionByID(const QString &table, qint64 id, QString &description)
{
    try {
        Statement st(conn(), QStringLiteral("SELECT DESCRIPTION FROM ") + CheckedTable(table) +
                                 QStringLiteral(" WHERE ID = :ID"));
        st.bindInt("ID", id);
        st.exec();
        description = st.next() ? st.toText("DESCRIPTION") : QString();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

QString GetDescriptionByID(const QString &table, qint64 id)
{
    QString s;
    GetDescriptionByID(table, id, s);
    return s;
}

void GetOperationField(const QString &column, qint64 id, QString &value)
{
    try {
        CheckedOperationColumn(column);
        Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE OPERATION.ID = :ID"));
        st.bindInt("ID", id);
        st.exec();
        if (!st.next()) {
            value.clear();
            return;
        }
        const QVariant v = st.value(column);
        if (v.isNull()) {
            value.clear();
            return;
        }
        static const QSet<QString> dateColumns = {"OPERDATE", "DATETO", "RETURNDATE"};
        if (dateColumns.contains(column)) {
            value = DateText(dateFromVariant(v));
            return;
        }
        switch (v.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            QString s = QString::number(v.toDouble(), 'f', 8);
            while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
                s.chop(1);
            value = s;
            break;
        }
        default:
            value = v.toString();
        }
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

QString GetOperationField(const QString &column, qint64 id)
{
    QString s;
    GetOperationField(column, id, s);
    return s;
}

QString GetCurrencyUnit(qint64 currencyId)
{
    try {
        Statement st(conn(), QStringLiteral("SELECT CURRUNIT FROM OCURRENCY WHERE OCURRENCY.ID = :ID"));
        st.bindInt("ID", currencyId);
        st.exec();
        return st.next() ? st.toText("CURRUNIT") : QString();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return {};
    }
}

double GetCurrencyRate(qint64 currencyId)
{
    try {
        Statement st(conn(), QStringLiteral("SELECT RATE FROM OCURRENCY WHERE OCURRENCY.ID = :ID"));
        st.bindInt("ID", currencyId);
        st.exec();
        return st.next() ? st.toDouble("RATE") : 0.0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0.0;
    }
}

double ConvertAmountOrThrow(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom,
                            double rateTo)
{
    if (fromCurrency == toCurrency)
        return amount;
    const double rf = fromCurrency == 1 ? 1.0 : rateFrom;
    const double rt = toCurrency == 1 ? 1.0 : rateTo;
    if (rt == 0.0 || !std::isfinite(rt) || !std::isfinite(rf))
        throw DbError(QStringLiteral("Division by zero: the rate of the target currency is 0"));
    const double r = amount * rf / rt;
    if (!std::isfinite(r))
        throw DbError(QStringLiteral("The converted amount is out of range"));
    return r;
}

double ConvertAmount(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom, double rateTo)
{
    try {
        return ConvertAmountOrThrow(fromCurrency, toCurrency, amount, rateFrom, rateTo);
    } catch (const DbError &e) {
        ShowErrorMessage(e);
        return 0.0;
    }
}

int IsUsedInOperations(const QString &column, qint64 id)
{
    try {
        Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION WHERE OPERATION.") +
                                 CheckedOperationColumn(column) + QStringLiteral("=:FID"));
        st.bindInt("FID", id);
        st.exec();
        return st.next() ? int(st.toInt("CNT")) : 0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 1;
    }
}
