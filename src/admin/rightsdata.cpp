#include "rightsdata.h"

#include "errormessage.h"
#include "dmunit.h"
#include "rights.h"
#include "statement.h"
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

} // namespace

std::vector<std::pair<qint64, QString>> UserChoices()
{
    Statement st(conn(), QStringLiteral("SELECT OUSER.ID, OUSER.DESCRIPTION FROM OUSER ORDER BY DESCRIPTION"));
    st.exec();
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

QString ShownFormName(const RegistryRow &form, bool english)
{
    return RegistryFormName(form.name, form.description, english ? Language::English : Language::Russian);
}

QString ShownActionName(const RegistryRow &action, bool english)
{
    return RegistryActionName(action.name, action.description, english ? Language::English : Language::Russian);
}

int DetailState(const std::vector<int> &commandRights)
{
    size_t allowed = 0;
    for (int r : commandRights)
        if (r == 1 || r == 2)
            ++allowed;
    if (allowed == 0)
        return 0;
    return allowed == commandRights.size() ? 1 : 2;
}

bool StoreFormRight(int userId, int formId, int right)
{
    return inOneTransaction([&] {
        if (!SetFormRight(userId, formId, right))
            return false;
        for (const RegistryRow &a : RegistryActions(formId))
            if (!SetActionRight(userId, int(a.id), right))
                return false;
        return true;
    });
}

bool StoreCommandRight(int userId, int actionId, int right, int formId, int formRight)
{
    return inOneTransaction([&] {
        return SetActionRight(userId, actionId, right) && SetFormRight(userId, formId, formRight);
    });
}
