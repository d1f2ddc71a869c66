/*
 * Reads and writes the per-user rights rows for forms and commands, and keeps the logged-in user's
 * session so that every write can be checked against the database as it stands now.
 * BeginUserSession stores the user's login and password bytes and installs GuardWrite on the
 * connection. Each RightScope pushes its rights onto a stack. Before a write, GuardWrite gathers
 * the rights of every live scope and calls CheckSessionRights. That runs ReadSessionRights, which
 * reads the user's row and granted commands in one statement, then RefuseUnlessGranted, which
 * throws RightRefused. The wording of server-side refusals is registered with
 * SetAccessRefusalWording when the program starts.
 */
#include "rights.h"
#include "errormessage.h"
#include "dbbackend.h"
#include "dialect.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "transaction.h"

#include <QHash>
#include <algorithm>

// Returns 0 when no FORM row has that name; statement errors propagate to the caller.
int FindFormIDByName(const QString &formName)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM FORM WHERE FORMNAME=:FORMNAME"));
    st.bindText("FORMNAME", formName).exec();
    return st.next() ? int(st.toInt("ID")) : 0;
}

// A failed lookup is shown and returns 0, the same value as a missing form, so callers cannot tell
// the two apart.
int GetFormIDByName(const QString &formName)
{
    try {
        return FindFormIDByName(formName);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0;
    }
}

namespace {

// id 0 means no row is stored; right then stays 0, which IsRightGranted treats as not granted.
struct RightRow {
    qint64 id = 0;
    int right = 0;
};

const StoredTable &rightTable(bool form)
{
    return form ? FormRightTable() : ActionRightTable();
}

// The second key column is FORMID or ACTIONID, chosen by the flag; a missing row gives the default
// RightRow.
RightRow readRight(bool form, int userId, int targetId)
{
    const StoredRowRead held(rightTable(form), {{"OUSERID", userId}, {form ? "FORMID" : "ACTIONID", targetId}});
    RightRow r;
    if (held.found()) {
        r.id = held.integer("ID");
        r.right = int(held.integer("RIGHT"));
    }
    return r;
}

// The read and the write run inside one transaction, and commit is reached only when both succeed;
// any exception is shown and reported as false.
bool writeRight(bool form, int userId, int targetId, int right)
{
    try {
        Transaction tr(conn());
        const RightRow held = readRight(form, userId, targetId);
        StoredRow row(rightTable(form));
        row.setInt("RIGHT", right);
        // An existing row is updated by its ID. A new row also needs its user and target key
        // columns, which an update leaves as stored.
        if (held.id > 0)
            row.update(held.id);
        else
            row.setInt("OUSERID", userId).setInt(form ? "FORMID" : "ACTIONID", targetId).insert();
        tr.commit();
        return true;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return false;
    }
}

} // namespace

// On failure the error is shown and right is set to 0, so the caller always gets a defined value.
void GetFormRight(int userId, int formId, int &right)
{
    try {
        right = readRight(true, userId, formId).right;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        right = 0;
    }
}

int GetFormRight(int userId, int formId)
{
    int r = 0;
    GetFormRight(userId, formId, r);
    return r;
}

// Only exactly 1 counts; 0, 2 or -1 are all refusals.
bool IsRightGranted(int right)
{
    return right == 1;
}

bool SetFormRight(int userId, int formId, int right)
{
    return writeRight(true, userId, formId, right);
}

bool SetActionRight(int userId, int actionId, int right)
{
    return writeRight(false, userId, actionId, right);
}

// ---- the logged-in user's rights ------------------------------------------

namespace {

// login and pwd are the raw bytes read at login; ReadSessionRights compares them byte for byte
// with the stored row to detect a change.
struct UserSession {
    bool active = false;
    int userId = 0;
    QByteArray login, pwd;
};

UserSession &session()
{
    static UserSession s;
    return s;
}

// The scopes that live, outermost first.
std::vector<std::vector<CommandRight>> &scopes()
{
    // One entry per live RightScope, outermost first. The constructor pushes and the destructor
    // pops, so scopes must end in reverse order of creation.
    static std::vector<std::vector<CommandRight>> s;
    return s;
}

// The connection asks this before a write begins.
void GuardWrite()
{
    // With no one logged in, writes go unchecked.
    if (!session().active)
        return;
    // Rights of all scopes are merged without removing duplicates, so a right named by two nested
    // scopes is simply checked twice.
    std::vector<CommandRight> needed;
    for (const auto &scope : scopes())
        needed.insert(needed.end(), scope.begin(), scope.end());
    // Any RightRefused or DbError leaves the guard and stops the write before it begins.
    CheckSessionRights(needed);
}

// "«Удалить» («Операции по счетам»)", from the registry's rows.
QString ShownRight(const CommandRight &r)
{
    // The registry's raw names are the fallback when the lookup finds nothing or fails.
    QString form = r.form, action = r.action;
    try {
        // The LEFT JOIN still finds the form when the command has no ACTION row; ACTIONDESC is
        // then NULL and the command's raw name stays.
        Statement st(conn(), QStringLiteral("SELECT F.DESCRIPTION AS FORMDESC, A.DESCRIPTION AS ACTIONDESC FROM FORM F "
                                            "LEFT JOIN ACTION A ON A.FORMID = F.ID AND A.ACTIONNAME = :ACTIONNAME "
                                            "WHERE F.FORMNAME = :FORMNAME"));
        st.bindText("ACTIONNAME", r.action).bindText("FORMNAME", r.form).exec();
        if (st.next()) {
            form = st.toText("FORMDESC");
            if (!st.isNull("ACTIONDESC"))
                action = st.toText("ACTIONDESC");
        }
    } catch (const DbError &) {
        // The refusal stands without the registry's words.
    }
    const Language language = state().language();
    return UiText(QStringLiteral("«%1» («%2»)"), QStringLiteral("\"%1\" (%2)"))
        .arg(RegistryActionName(r.action, action, language), RegistryFormName(r.form, form, language));
}

// The refusal of a write for want of a right, the program's or the server's.
QString NoRightText(const QString &user, const CommandRight &r)
{
    return UiText(QStringLiteral("У пользователя «%1» нет права %2: ничего не записано."),
                  QStringLiteral("The user \"%1\" has no right %2: nothing was written."))
        .arg(user, ShownRight(r));
}

// A write the server refused: the right it names, or the server's refusal
// alone when it names none.
QString ServerRefusalText(const QString &form, const QString &action)
{
    const QString user = state().CurrentUserName;
    // When the server names no form or command, the refusal cannot point at a right and only names
    // the user.
    if (form.isEmpty() || action.isEmpty())
        return UiText(QStringLiteral("Сервер базы данных не разрешил пользователю «%1» эту запись: ничего не "
                                     "записано."),
                      QStringLiteral("The database server did not allow the user \"%1\" this write: nothing was "
                                     "written."))
            .arg(user);
    return NoRightText(user, {form, action});
}

// The comma expression lets the registration run during static initialisation, at namespace scope,
// where a bare call is not allowed.
[[maybe_unused]] const bool g_refusalWordingRegistered = (SetAccessRefusalWording(&ServerRefusalText), true);

} // namespace

// Throws DbError when the user has no row. The session is changed only after the read succeeds, so
// a failed call leaves the previous session as it was.
void BeginUserSession(int userId)
{
    Statement st(conn(), QStringLiteral("SELECT %1 AS LOGIN, %2 AS PWD FROM OUSER WHERE OUSER.ID = :ID")
                             .arg(RawBytesColumn(QStringLiteral("OUSER.LOGIN")),
                                  RawBytesColumn(QStringLiteral("OUSER.PWD"))));
    st.bindInt("ID", userId).exec();
    if (!st.next())
        throw DbError(UiText(QStringLiteral("Пользователя %1 нет в базе данных"), QStringLiteral("The user %1 is not in the database"))
                          .arg(userId));
    UserSession &s = session();
    s.userId = userId;
    s.login = st.toBytes("LOGIN");
    s.pwd = st.toBytes("PWD");
    // active is set last, after the credentials it guards are stored.
    s.active = true;
    conn().setWriteGuard(&GuardWrite);
}

void EndUserSession()
{
    // Resets every field, which makes active false and stops all checks.
    session() = UserSession{};
    // The write guard is cleared only while dm is non-null; the session itself is reset either
    // way.
    if (dm)
        conn().setWriteGuard({});
}

void GrantedCommands::add(const QString &form, const QString &action)
{
    // Form and command are joined with a newline, for example ("MainForm", "Delete") becomes
    // "MainForm\nDelete"; has builds the same key.
    keys.insert(form + QLatin1Char('\n') + action);
}

bool GrantedCommands::has(const QString &form, const QString &action) const
{
    return keys.contains(form + QLatin1Char('\n') + action);
}

GrantedCommands ReadGrantedCommands(int userId)
{
    Statement st(conn(), QStringLiteral("SELECT F.FORMNAME, A.ACTIONNAME, R.%1 AS R FROM ACTIONRIGHT R "
                                        "JOIN ACTION A ON A.ID = R.ACTIONID "
                                        "JOIN FORM F ON F.ID = A.FORMID "
                                        "WHERE R.OUSERID = :USERID")
                             .arg(ActionRightColumn()));
    st.bindInt("USERID", userId).exec();
    GrantedCommands granted;
    // Rows whose right is anything but 1 are skipped.
    while (st.next())
        if (IsRightGranted(int(st.toInt("R"))))
            granted.add(st.toText("FORMNAME"), st.toText("ACTIONNAME"));
    return granted;
}

SessionRights ReadSessionRights()
{
    SessionRights r;
    const UserSession &s = session();
    // Without a session the result allows everything: the user counts as existing with unchanged
    // credentials, and granted stays empty.
    if (!s.active) {
        r.userExists = r.credentialsKept = true;
        return r;
    }
    // One statement: the user's row, once per right granted (or once alone).
    Statement st(conn(), QStringLiteral("SELECT %1 AS LOGIN, %2 AS PWD, F.FORMNAME, A.ACTIONNAME FROM OUSER U "
                                        "LEFT JOIN ACTIONRIGHT R ON R.OUSERID = U.ID AND R.%3 = 1 "
                                        "LEFT JOIN ACTION A ON A.ID = R.ACTIONID "
                                        "LEFT JOIN FORM F ON F.ID = A.FORMID "
                                        "WHERE U.ID = :USERID")
                             .arg(RawBytesColumn(QStringLiteral("U.LOGIN")), RawBytesColumn(QStringLiteral("U.PWD")),
                                  ActionRightColumn()));
    st.bindInt("USERID", s.userId).exec();
    while (st.next()) {
        // Every row repeats the user's columns, so only the first row is used to decide userExists
        // and credentialsKept.
        if (!r.userExists) {
            r.userExists = true;
            r.credentialsKept = st.toBytes("LOGIN") == s.login && st.toBytes("PWD") == s.pwd;
        }
        // A user with no granted rights still yields one row with NULL names from the LEFT JOINs;
        // that row only proves the user exists.
        if (!st.isNull("FORMNAME") && !st.isNull("ACTIONNAME"))
            r.granted.add(st.toText("FORMNAME"), st.toText("ACTIONNAME"));
    }
    // If the user's row is gone, no rows come back and userExists stays false.
    return r;
}

void RefuseUnlessGranted(const SessionRights &s, const std::vector<CommandRight> &needed)
{
    const QString user = state().CurrentUserName;
    // Checks run in this order: deleted user, changed credentials, then each right. The first
    // failure throws.
    if (!s.userExists)
        throw RightRefused(UiText(QStringLiteral("Пользователь «%1» удалён из базы данных: ничего не записано. "
                                                 "Войдите в программу снова под другим пользователем."),
                                  QStringLiteral("The user \"%1\" has been deleted from the database: nothing was "
                                                 "written. Log in again as another user."))
                               .arg(user));
    if (!s.credentialsKept)
        throw RightRefused(UiText(QStringLiteral("Логин или пароль пользователя «%1» изменён: ничего не записано. "
                                                 "Войдите в программу снова."),
                                  QStringLiteral("The login or password of the user \"%1\" has been changed: nothing "
                                                 "was written. Log in again."))
                               .arg(user));
    // ReadSessionRights without a session reports both flags true, so an inactive session passes
    // the checks above and ends here.
    if (!session().active)
        return;
    // The first missing right throws, and its form and command go with the exception.
    for (const CommandRight &r : needed)
        if (!s.has(r))
            throw RightRefused(NoRightText(user, r), QString(), r.form, r.action);
}

void CheckSessionRights(const std::vector<CommandRight> &needed)
{
    if (!session().active)
        return;
    RefuseUnlessGranted(ReadSessionRights(), needed);
}

// The check runs before the push, so a refused constructor throws with the stack unchanged, and
// the destructor does not run.
RightScope::RightScope(std::vector<CommandRight> rights)
{
    // A command that needs no right is answered for by its writes alone.
    if (!rights.empty())
        CheckSessionRights(rights);
    scopes().push_back(std::move(rights));
}

RightScope::~RightScope()
{
    // Pops the innermost entry, which is this scope's only if scopes end in reverse order of
    // creation.
    scopes().pop_back();
}

// Adds the right to the innermost scope once. Later writes in that scope and its inner scopes then
// require it.
void RightScope::claim(const CommandRight &right)
{
    if (scopes().empty())
        return;
    auto &innermost = scopes().back();
    if (std::find(innermost.begin(), innermost.end(), right) == innermost.end())
        innermost.push_back(right);
}

QString RegistryFormName(const QString &formName, const QString &description, Language language)
{
    static const QHash<QString, QString> en = {
        {"ProjectListForm", "Projects"},       {"ArticleListForm", "Items"},
        {"ContragentListForm", "Contractors"}, {"AccountListForm", "Accounts"},
        {"CurrencyListForm", "Currencies"},    {"MainForm", "Operations"},
        {"MainForm1", "Reports"},              {"MainForm2", "Give credit"},
        {"MainForm3", "Drawing up"},           {"UserListForm", "Users"},
        {"UserRightForm", "Access permissions"},
    };
    // In English, a name without an entry falls back to the stored description; other languages
    // always use the description.
    return language == Language::English ? en.value(formName, description) : description;
}

QString RegistryActionName(const QString &actionName, const QString &description, Language language)
{
    static const QHash<QString, QString> en = {
        {"Add", "Add"},             {"Edit", "Edit"},        {"Delete", "Delete"},
        {"Calculate", "Calculate"}, {"Income", "Income"},    {"Print", "Print"},
        {"Transfer", "Transfer"},   {"Copy", "Copy"},        {"Total", "Total"},
        {"Liquidate", "Liquidate"}, {"Export", "Export"},    {"State", "Balance"},
        {"Outcome", "Outlay"},      {"Convert", "Exchange"}, {"Select", "Filter"},
        {"PartialLiquidate", "Partial"},
    };
    // The same fallback applies: for example, "State" is shown as "Balance" in English, and a
    // command not in the map shows its description.
    return language == Language::English ? en.value(actionName, description) : description;
}
