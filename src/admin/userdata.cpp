#include "userdata.h"

#include "dmunit.h"
#include "dialect.h"
#include "encoding.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"

namespace {

QByteArray storedLogin(const QString &typed)
{
    return ScrambledLogin(CutLogin(typed));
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

QString CutLogin(const QString &typed)
{
    return CutUtf8(typed, kLoginBytes);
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
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID, EDITDATE) "
                                "VALUES (:DESCRIPTION, :LOGIN, :PWD, :OUSERID, :EDITOUSERID, :EDITDATE)"));
    st.bindText("DESCRIPTION", StoredName(typed.name))
        .bindBytes("LOGIN", storedLogin(typed.login))
        .bindBytes("PWD", StoredPassword(typed.password))
        .bindInt("OUSERID", state().CurrentUserID)
        .bindInt("EDITOUSERID", state().CurrentUserID)
        .bindText("EDITDATE", EditDateNow());
    return st.execInsert(QStringLiteral("OUSER"));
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
    QString set = QStringLiteral("EDITOUSERID = :EDITOUSERID, EDITDATE = :EDITDATE");
    if (writeName)
        set += QStringLiteral(", DESCRIPTION = :DESCRIPTION");
    if (writeLogin)
        set += QStringLiteral(", LOGIN = :LOGIN");
    if (writePassword)
        set += QStringLiteral(", PWD = :PWD");
    Statement st(conn(), QStringLiteral("UPDATE OUSER SET %1 WHERE ID = :ID").arg(set));
    if (writeName)
        st.bindText("DESCRIPTION", StoredName(typed.name));
    if (writeLogin)
        st.bindBytes("LOGIN", storedLogin(typed.login));
    if (writePassword)
        st.bindBytes("PWD", StoredPassword(typed.password));
    st.bindInt("EDITOUSERID", state().CurrentUserID).bindText("EDITDATE", EditDateNow()).bindInt("ID", id);
    st.exec();
}

void DeleteUser(qint64 id)
{
    DeleteRefRow(UserBook(), id);
}
