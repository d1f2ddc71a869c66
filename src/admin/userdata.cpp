#include "userdata.h"

#include "dmunit.h"
#include "dialect.h"
#include "encoding.h"
#include "login.h"
#include "serveraccounts.h"
#include "transaction.h"
#include "language.h"
#include "programsettings.h"
#include "programstate.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"

namespace {

QByteArray storedLogin(const QString &typed)
{
    return ScrambledLogin(CutLogin(typed));
}

bool serverAccounts()
{
    return conn().dialect().usersAreServerAccounts();
}

// The server kind keeps no password of its own: the account holds it.
QByteArray storedPasswordOfKind(const QString &typed)
{
    return serverAccounts() ? QByteArray("") : StoredPassword(typed);
}

// The account a login and password give, or an empty name for a user who
// cannot log in (no login or no password).
QString accountOf(const QString &login, const QString &password)
{
    const QString cut = CutLogin(login);
    if (cut.isEmpty() || CutPassword(password).isEmpty())
        return {};
    return ServerAccountName(cut);
}

// Two users of one login would share one account.
void refuseTakenAccount(const QString &account, qint64 except)
{
    Statement st(conn(), QStringLiteral("SELECT OUSER.ID FROM OUSER WHERE OUSER.SRVUSER = :SRVUSER AND OUSER.ID <> :ID"));
    st.bindText("SRVUSER", account).bindInt("ID", except).exec();
    if (st.next())
        throw DbError(UiText(QStringLiteral("Этот логин уже есть у другого пользователя."),
                             QStringLiteral("Another user has this login already.")));
}

QString readAccount(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT OUSER.SRVUSER FROM OUSER WHERE OUSER.ID = :ID"));
    st.bindInt("ID", id).exec();
    return st.next() ? st.toText("SRVUSER").trimmed() : QString();
}

} // namespace

const RefBookDef &UserBook()
{
    static const RefBookDef b = [] {
        RefBookDef s;
        s.objectName = QStringLiteral("UserListForm");
        // Only the administrator reaches the list; it tests no rights.
        s.checkRights = false;
        s.table = QStringLiteral("OUSER");
        s.caption = QStringLiteral("Пользователи");
        s.captionEn = QStringLiteral("Users");
        s.columns = {
            {QStringLiteral("PIC"), 34, QStringLiteral(" "), QString()},
            {QStringLiteral("DESCRIPTION"), 200, QStringLiteral("ФИО"), QStringLiteral("User")},
            {QStringLiteral("OUSERDESC"), 150, QStringLiteral("Автор записи"), QStringLiteral("Record author")},
            {QStringLiteral("EDITOUSERDESC"), 150, QStringLiteral("Изменил запись"),
             QStringLiteral("Record editor")},
            {QStringLiteral("EDITDATE"), 150, QStringLiteral("Дата и время записи"),
             QStringLiteral("Record date and time")},
        };
        s.editHint = QStringLiteral("Исправить запись");
        s.toolBarName = QStringLiteral("ToolBarBanks");
        s.buttonNames = {QStringLiteral("btnNewBank"), QStringLiteral("btnEditBank"),
                         QStringLiteral("btnDeleteBank"), QStringLiteral("btnRefresh")};
        // A user who created operations stays; one who only edited them goes.
        s.usage = {{QStringLiteral("OPERATION"), QStringLiteral("OUSERID")}};
        s.deletes = {{QStringLiteral("OUSERPARAM"), QStringLiteral("OUSERID")},
                     {QStringLiteral("OUSER"), QStringLiteral("ID")}};
        return s;
    }();
    return b;
}

int LoginBytes()
{
    static const int bytes = UserTable().column(QStringLiteral("LOGIN")).length;
    return bytes;
}

QString CutLogin(const QString &typed)
{
    return CutUtf8(typed, LoginBytes());
}

QString CutPassword(const QString &typed)
{
    return CutUtf8(typed, kPasswordBytes);
}

QByteArray StoredPassword(const QString &typed)
{
    const QString cut = CutPassword(typed);
    return cut.isEmpty() ? QByteArray("") : HashPassword(cut, PasswordHashIterations);
}

qint64 InsertUser(const UserFields &typed)
{
    const QString account = serverAccounts() ? accountOf(typed.login, typed.password) : QString();
    Transaction tr(conn());
    if (!account.isEmpty()) {
        refuseTakenAccount(account, 0);
        SetServerAccount(conn(), account, CutPassword(typed.password), ServerAccountKind::User);
    }
    StoredRow row(UserTable());
    row.setText("DESCRIPTION", StoredName(typed.name))
        .set("LOGIN", storedLogin(typed.login))
        .set("PWD", storedPasswordOfKind(typed.password))
        .stampCreated();
    if (!account.isEmpty())
        row.setText("SRVUSER", account);
    const qint64 id = row.insert();
    tr.commit();
    return id;
}

QString ReadUserLogin(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT %1 AS LOGIN FROM OUSER WHERE OUSER.ID = :ID")
                                      .arg(RawBytesColumn(QStringLiteral("OUSER.LOGIN"))));
    st.bindInt("ID", id).exec();
    if (!st.next())
        return {};
    QByteArray bytes = st.toBytes(QStringLiteral("LOGIN"));
    ShiftScramble(bytes, programSettings().credentialKey, false);
    return QString::fromUtf8(bytes);
}

bool UserChanged(const UserFields &old, const UserFields &typed)
{
    // A stored name or login longer than the field lets anyone type, shown
    // and left as it was, is no change (NameChanged).
    return NameChanged(old.name, typed.name) ||
           (typed.login.trimmed() != old.login.trimmed() && CutLogin(typed.login).trimmed() != old.login.trimmed()) ||
           !typed.password.isEmpty();
}

void UpdateUser(qint64 id, const UserFields &old, const UserFields &typed)
{
    // What the user left as it was is not written back: the cut to what may
    // be typed would change a longer stored value.
    const bool writeName = NameChanged(old.name, typed.name);
    const bool writeLogin = typed.login != old.login && CutLogin(typed.login) != old.login;
    const bool writePassword = !typed.password.isEmpty();
    StoredRow row(UserTable());
    row.stampEdited();
    if (writeName)
        row.setText("DESCRIPTION", StoredName(typed.name));
    if (writeLogin)
        row.set("LOGIN", storedLogin(typed.login));
    if (writePassword)
        row.set("PWD", storedPasswordOfKind(typed.password));
    Transaction tr(conn());
    // The server kind: the account follows the login and the password in
    // the same commit. The server cannot rename an account, so a new login
    // is a new account, which needs its password typed.
    QString endedAccount;
    if (serverAccounts() && (writeLogin || writePassword)) {
        const QString oldAccount = readAccount(id);
        endedAccount = oldAccount;
        if (writeLogin && !writePassword && !oldAccount.isEmpty() && !CutLogin(typed.login).isEmpty())
            throw DbError(UiText(QStringLiteral("Новому логину нужен новый пароль: введите его."),
                                 QStringLiteral("A new login needs a new password: type it.")));
        // Named from the login alone: an account that an earlier release
        // named otherwise gives way to it with the next password.
        const QString account = accountOf(writeLogin ? typed.login : old.login, typed.password);
        if (account != oldAccount && !oldAccount.isEmpty())
            DropServerAccount(conn(), oldAccount);
        if (!account.isEmpty()) {
            refuseTakenAccount(account, id);
            SetServerAccount(conn(), account, CutPassword(typed.password), ServerAccountKind::User);
        }
        if (account != oldAccount)
            row.set("SRVUSER", account.isEmpty() ? QVariant() : QVariant(account));
    }
    row.update(id);
    tr.commit();
    // The sessions opened with the old login or password end with them.
    if (!endedAccount.isEmpty())
        EndServerAccountSessions(conn(), endedAccount);
}

void DeleteUser(qint64 id)
{
    Transaction tr(conn());
    const QString account = serverAccounts() ? readAccount(id) : QString();
    DeleteRefRow(UserBook(), id);
    if (!account.isEmpty())
        DropServerAccount(conn(), account);
    tr.commit();
    // A removed user's open sessions stop reading now.
    if (!account.isEmpty())
        EndServerAccountSessions(conn(), account);
}
