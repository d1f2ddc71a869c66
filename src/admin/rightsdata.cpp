/*
 * Reads the rights editor's lists and a user's stored rights through SQL statements, and writes
 * rights through SetFormRight and SetActionRight. The registry readers share readRegistry, which
 * turns ID, a name column and DESCRIPTION into RegistryRow values. The two rights readers share
 * readRights, which keys each row's R by TARGET. DetailState sums up command rights as one form
 * state, and both Store functions wrap their writes in inOneTransaction, so the rows of one click
 * commit together or not at all.
 */
#include "rightsdata.h"

#include "dialect.h"
#include "errormessage.h"
#include "dmunit.h"
#include "rights.h"
#include "statement.h"
#include "storedread.h"
#include "transaction.h"


namespace {

std::vector<RegistryRow> readRegistry(Statement &st, const QString &nameColumn)
{
    std::vector<RegistryRow> rows;
    while (st.next())
        rows.push_back({st.toInt(QStringLiteral("ID")), st.toText(nameColumn), st.toText(QStringLiteral("DESCRIPTION"))});
    return rows;
}

// Runs the writes in one transaction. SetFormRight and SetActionRight show
// their own errors and answer false; any false leaves the transaction to
// roll back, so a click never stores half of its rights.
template <class Writes>
bool inOneTransaction(Writes writes)
{
    try {
        Transaction tr(conn());
        if (!writes())
            return false;
        tr.commit();
        return true;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return false;
    }
}

QHash<qint64, int> readRights(Statement &st)
{
    QHash<qint64, int> rights;
    // QHash::insert replaces an existing key, so among repeated TARGET rows the one read last
    // stays; the callers' descending ID order makes that the lowest ID.
    while (st.next())
        rights.insert(st.toInt(QStringLiteral("TARGET")), int(st.toInt(QStringLiteral("R"))));
    return rights;
}

} // namespace

std::vector<std::pair<qint64, QString>> UserChoices()
{
    // Users are sorted by DESCRIPTION, which is also the name paired with each ID.
    StoredSelect st(UserTable(), {QStringLiteral("ID"), QStringLiteral("DESCRIPTION")}, {},
                    {QStringLiteral("DESCRIPTION")});
    std::vector<std::pair<qint64, QString>> users;
    while (st.next())
        users.emplace_back(st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION")));
    return users;
}

std::vector<RegistryRow> RegistryForms()
{
    Statement st(conn(), QStringLiteral("SELECT * FROM FORM ORDER BY DESCRIPTION"));
    st.exec();
    return readRegistry(st, QStringLiteral("FORMNAME"));
}

std::vector<RegistryRow> RegistryActions(qint64 formId)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM ACTION WHERE ACTION.FORMID=:FORMID ORDER BY ACTION.ID"));
    st.bindInt("FORMID", formId).exec();
    return readRegistry(st, QStringLiteral("ACTIONNAME"));
}

QHash<qint64, int> UserFormRights(int userId)
{
    // Newest first, so the first stored row is the one left in the hash.
    Statement st(conn(), QStringLiteral("SELECT FORMID AS TARGET, %1 AS R FROM FORMRIGHT "
                                        "WHERE OUSERID=:USERID ORDER BY ID DESC")
                             .arg(FormRightColumn()));
    st.bindInt("USERID", userId).exec();
    return readRights(st);
}

QHash<qint64, int> UserCommandRights(int userId, qint64 formId)
{
    // The join on ACTION keeps only the commands of formId; the right column's name comes from
    // ActionRightColumn.
    Statement st(conn(), QStringLiteral("SELECT R.ACTIONID AS TARGET, R.%1 AS R FROM ACTIONRIGHT R "
                                        "JOIN ACTION A ON A.ID = R.ACTIONID "
                                        "WHERE R.OUSERID=:USERID AND A.FORMID=:FORMID ORDER BY R.ID DESC")
                             .arg(ActionRightColumn()));
    st.bindInt("USERID", userId).bindInt("FORMID", formId).exec();
    return readRights(st);
}

QString ShownFormName(const RegistryRow &form, Language language)
{
    return RegistryFormName(form.name, form.description, language);
}

QString ShownActionName(const RegistryRow &action, Language language)
{
    return RegistryActionName(action.name, action.description, language);
}

int DetailState(const std::vector<int> &commandRights)
{
    size_t allowed = 0;
    for (int r : commandRights)
        if (r == 1 || r == 2)
            ++allowed;
    if (allowed == 0)
        return 0;
    // Example: rights {1, 2, 0} give 2 allowed out of 3, so 2; rights {1, 1} give 1; an empty list
    // returns 0 at the test above.
    return allowed == commandRights.size() ? 1 : 2;
}

bool StoreFormRight(int userId, int formId, int right)
{
    return inOneTransaction([&] {
        if (!SetFormRight(userId, formId, right))
            return false;
        // The commands are read inside the transaction, and each one gets the same right as the
        // form; the first failing write ends the loop.
        for (const RegistryRow &a : RegistryActions(formId))
            if (!SetActionRight(userId, int(a.id), right))
                return false;
        return true;
    });
}

bool StoreCommandRight(int userId, int actionId, int right, int formId, int formRight)
{
    return inOneTransaction([&] {
        // The && stops at a failed command write, so the form right is then never attempted.
        return SetActionRight(userId, actionId, right) && SetFormRight(userId, formId, formRight);
    });
}
