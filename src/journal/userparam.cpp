/*
 * Keeps one user's journal filter for one account in an OUSERPARAM row, which is found by user and
 * account alone. Reading fills the shared part through ReadSavedFilter and then the journal-only
 * switches. Writing sets the shared part, then the journal's own columns. It then either updates
 * the row by its two keys or inserts it with those keys added. Counting runs the select and steps
 * through every row.
 */
#include "userparam.h"
#include "errormessage.h"
#include "dmunit.h"
#include "statement.h"
#include "storedread.h"

namespace {

const QString kSelect =
    QStringLiteral("SELECT * FROM OUSERPARAM WHERE (OUSERID=:OUSERID) AND (ACCOUNTID=:ACCOUNTID)");

// The row has no key of its own: the user and the account name it.
StoredKeys RowOf(int userId, qint64 accountId)
{
    return {{QStringLiteral("OUSERID"), userId}, {QStringLiteral("ACCOUNTID"), accountId}};
}

const QString kInterval = QStringLiteral("ISINTERVAL");

} // namespace

bool TJournalFilter::AnyActive() const
{
    return AnySharedOn() || ISCURRENCY == 1 || ISOPERTYPE == 1 || ISOPERKIND == 1;
}

std::optional<int> TryGetUserParamCount(int userId, qint64 accountId)
{
    try {
        Statement st(conn(), kSelect);
        // The rows are counted by stepping through them, not by a COUNT query.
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
    // The column is checked upper-cased against the table description; an unknown column gives
    // empty text without querying.
    if (!UserParamTable().has(column.toUpper()))
        return {};
    return StoredColumnText(UserParamTable(), column, RowOf(userId, accountId));
}

TJournalFilter ReadJournalFilter(int userId, qint64 accountId, bool *found)
{
    TJournalFilter f;
    const StoredRowRead row(UserParamTable(), RowOf(userId, accountId));
    // found is written before the early return, so a caller learns of a missing row as well.
    if (found)
        *found = row.found();
    if (!row.found())
        return f;
    ReadSavedFilter(row, kInterval, f);
    f.ISCURRENCY = int(row.integer(QStringLiteral("ISCURRENCY")));
    f.CURRENCYID = row.integer(QStringLiteral("CURRENCYID"));
    // Rows saved before these columns existed hold them empty: 0.
    f.ISOPERTYPE = int(row.integer(QStringLiteral("ISOPERTYPE")));
    f.OPERTYPE = int(row.integer(QStringLiteral("OPERTYPE")));
    f.ISOPERKIND = int(row.integer(QStringLiteral("ISOPERKIND")));
    f.OPERKIND = int(row.integer(QStringLiteral("OPERKIND")));
    return f;
}

void StoreJournalFilter(int userId, qint64 accountId, const TJournalFilter &f, bool exists)
{
    StoredRow row(UserParamTable());
    // Run first because it can throw on a bad date, before any journal column is set or anything
    // is written.
    SetSavedFilter(row, kInterval, f);
    row.setInt("ISCURRENCY", f.ISCURRENCY)
        .setInt("CURRENCYID", f.CURRENCYID)
        .setInt("ISOPERTYPE", f.ISOPERTYPE)
        .setInt("OPERTYPE", f.OPERTYPE)
        .setInt("ISOPERKIND", f.ISOPERKIND)
        .setInt("OPERKIND", f.OPERKIND);
    // With exists set, a missing row is not inserted; only the update by user and account runs.
    if (exists) {
        row.updateWhere(RowOf(userId, accountId));
        return;
    }
    // Only an insert needs the key columns set; an update finds the row by them instead.
    row.setInt("OUSERID", userId).setInt("ACCOUNTID", accountId).insert();
}
