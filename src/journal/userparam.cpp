#include "userparam.h"
#include "bookingrows.h"
#include "errormessage.h"
#include "dberror.h"
#include "dmunit.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"

#include <QDate>

namespace {

const QString kSelect =
    QStringLiteral("SELECT * FROM OUSERPARAM WHERE (OUSERID=:OUSERID) AND (ACCOUNTID=:ACCOUNTID)");

const QStringList kDateColumns = {QStringLiteral("DATEFROM"), QStringLiteral("DATETO")};

QString fieldText(const Statement &st, const QString &column)
{
    if (kDateColumns.contains(column)) {
        const QDate d = st.toDate(column);
        return d.isValid() ? DateText(d) : QString();
    }
    const QVariant v = st.value(column);
    if (v.isNull())
        return {};
    if (column == QLatin1String("OPERDESC"))
        return st.toText(column);
    return QString::number(st.toInt(column));
}

int intOf(const Statement &st, const QString &column)
{
    return int(st.toInt(column));
}

} // namespace

QDate FilterDate(const QString &text)
{
    const QDate d = DateFromText(text.trimmed());
    if (!d.isValid())
        throw DbError(QStringLiteral("\"%1\" is not a valid date").arg(text));
    return d;
}

QDate StoredFilterDate(const QString &text)
{
    return text.trimmed().isEmpty() ? QDate() : FilterDate(text);
}

bool TJournalFilter::AnyActive() const
{
    return ISINTERVAL == 1 || ISDESCRIPTION == 1 || ISARTICLE == 1 || ISPROJECT == 1 || ISCONTRAGENT == 1 ||
           ISCURRENCY == 1 || ISOPERTYPE == 1 || ISOPERKIND == 1;
}

const QStringList &UserParamColumns()
{
    static const QStringList cols = {
        "OUSERID",   "ACCOUNTID", "ISINTERVAL",   "DATEFROM",     "DATETO",     "ISDESCRIPTION", "OPERDESC",
        "ISARTICLE", "ARTICLEID", "ISPROJECT",    "PROJECTID",    "ISCONTRAGENT", "CONTRAGENTID", "ISCURRENCY",
        "CURRENCYID", "ISOPERTYPE", "OPERTYPE",   "ISOPERKIND",   "OPERKIND"};
    return cols;
}

std::optional<int> TryGetUserParamCount(int userId, qint64 accountId)
{
    try {
        Statement st(conn(), kSelect);
        st.bindInt("OUSERID", userId).bindInt("ACCOUNTID", accountId).exec();
        int n = 0;
        while (st.next())
            ++n;
        return n;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return std::nullopt;
    }
}

int GetUserParamCount(int userId, qint64 accountId)
{
    return TryGetUserParamCount(userId, accountId).value_or(0);
}

QString GetUserParamField(const QString &column, int userId, qint64 accountId)
{
    const QString col = column.toUpper();
    if (!UserParamColumns().contains(col))
        return {};
    try {
        Statement st(conn(), kSelect);
        st.bindInt("OUSERID", userId).bindInt("ACCOUNTID", accountId).exec();
        if (!st.next())
            return {};
        return fieldText(st, col);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return {};
    }
}

TJournalFilter ReadJournalFilter(int userId, qint64 accountId, bool *found)
{
    TJournalFilter f;
    Statement st(conn(), kSelect);
    st.bindInt("OUSERID", userId).bindInt("ACCOUNTID", accountId).exec();
    const bool has = st.next();
    if (found)
        *found = has;
    if (!has)
        return f;
    f.ISINTERVAL = intOf(st, "ISINTERVAL");
    f.DATEFROM = fieldText(st, "DATEFROM");
    f.DATETO = fieldText(st, "DATETO");
    f.ISDESCRIPTION = intOf(st, "ISDESCRIPTION");
    f.OPERDESC = st.toText("OPERDESC");
    f.ISARTICLE = intOf(st, "ISARTICLE");
    f.ARTICLEID = intOf(st, "ARTICLEID");
    f.ISPROJECT = intOf(st, "ISPROJECT");
    f.PROJECTID = intOf(st, "PROJECTID");
    f.ISCONTRAGENT = intOf(st, "ISCONTRAGENT");
    f.CONTRAGENTID = intOf(st, "CONTRAGENTID");
    f.ISCURRENCY = intOf(st, "ISCURRENCY");
    f.CURRENCYID = intOf(st, "CURRENCYID");
    // Rows saved before these columns existed hold them empty: 0.
    f.ISOPERTYPE = intOf(st, "ISOPERTYPE");
    f.OPERTYPE = intOf(st, "OPERTYPE");
    f.ISOPERKIND = intOf(st, "ISOPERKIND");
    f.OPERKIND = intOf(st, "OPERKIND");
    return f;
}

void StoreJournalFilter(int userId, qint64 accountId, const TJournalFilter &f, bool exists)
{
    const QDate from = StoredFilterDate(f.DATEFROM);
    const QDate to = StoredFilterDate(f.DATETO);
    StoredRow row(UserParamTable());
    row.setInt("ISINTERVAL", f.ISINTERVAL)
        .setInt("ISDESCRIPTION", f.ISDESCRIPTION)
        .setInt("ISARTICLE", f.ISARTICLE)
        .setInt("ISPROJECT", f.ISPROJECT)
        .setInt("ISCONTRAGENT", f.ISCONTRAGENT)
        .setInt("ARTICLEID", f.ARTICLEID)
        .setInt("PROJECTID", f.PROJECTID)
        .setInt("CONTRAGENTID", f.CONTRAGENTID)
        .setText("OPERDESC", CutStoredDescription(f.OPERDESC))
        .setDate("DATEFROM", from)
        .setDate("DATETO", to)
        .setInt("ISCURRENCY", f.ISCURRENCY)
        .setInt("CURRENCYID", f.CURRENCYID)
        .setInt("ISOPERTYPE", f.ISOPERTYPE)
        .setInt("ISOPERKIND", f.ISOPERKIND)
        .setInt("OPERTYPE", f.OPERTYPE)
        .setInt("OPERKIND", f.OPERKIND);
    // The row has no key of its own: the user and the account name it.
    if (exists) {
        row.updateWhere({{QStringLiteral("OUSERID"), userId}, {QStringLiteral("ACCOUNTID"), accountId}});
        return;
    }
    row.setInt("OUSERID", userId).setInt("ACCOUNTID", accountId).insert();
}
