#include "rights.h"
#include "errormessage.h"
#include "dialect.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "transaction.h"

int FindFormIDByName(const QString &formName)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM FORM WHERE FORMNAME=:FORMNAME"));
    st.bindText("FORMNAME", formName).exec();
    return st.next() ? int(st.toInt("ID")) : 0;
}

int GetFormIDByName(const QString &formName)
{
    try {
        return FindFormIDByName(formName);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0;
    }
}

int GetActionIDByName(const QString &actionName, int formId)
{
    try {
        Statement st(conn(),
                     QStringLiteral("SELECT * FROM ACTION WHERE (ACTIONNAME=:ACTIONNAME) AND (FORMID=:FORMID)"));
        st.bindText("ACTIONNAME", actionName).bindInt("FORMID", formId).exec();
        return st.next() ? int(st.toInt("ID")) : 0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0;
    }
}

namespace {

struct RightRow {
    qint64 id = 0;
    int right = 0;
};

RightRow readRight(bool form, int userId, int targetId)
{
    const QString sql = form ? QStringLiteral("SELECT * FROM FORMRIGHT WHERE (OUSERID=:USERID) AND (FORMID=:FORMID)")
                             : QStringLiteral("SELECT * FROM ACTIONRIGHT WHERE (OUSERID=:USERID) AND (ACTIONID=:ACTIONID)");
    Statement st(conn(), sql);
    st.bindInt("USERID", userId).bindInt(form ? "FORMID" : "ACTIONID", targetId).exec();
    RightRow r;
    if (st.next()) {
        r.id = st.toInt("ID");
        r.right = int(st.toInt(form ? FormRightColumn() : ActionRightColumn()));
    }
    return r;
}

bool writeRight(bool form, int userId, int targetId, int right)
{
    try {
        Transaction tr(conn());
        const RightRow row = readRight(form, userId, targetId);
        const QString table = form ? QStringLiteral("FORMRIGHT") : QStringLiteral("ACTIONRIGHT");
        const QString col = form ? FormRightColumn() : ActionRightColumn();
        if (row.id > 0) {
            Statement up(conn(), QStringLiteral("UPDATE %1 SET %2=:RIGHT WHERE ID=:ID").arg(table, col));
            up.bindInt("RIGHT", right).bindInt("ID", row.id).exec();
        } else {
            const QString target = form ? QStringLiteral("FORMID") : QStringLiteral("ACTIONID");
            Statement ins(conn(), QStringLiteral("INSERT INTO %1 (OUSERID, %2, %3) VALUES (:USERID, :%2, :RIGHT)")
                                               .arg(table, target, col));
            ins.bindInt("USERID", userId).bindInt(target, targetId).bindInt("RIGHT", right);
            ins.execInsert(table);
        }
        tr.commit();
        return true;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return false;
    }
}

} // namespace

void GetFormRight(int userId, int formId, int &right)
{
    try {
        right = readRight(true, userId, formId).right;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        right = 0;
    }
}

void GetActionRight(int userId, int actionId, int &right)
{
    try {
        right = readRight(false, userId, actionId).right;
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

int GetActionRight(int userId, int actionId)
{
    int r = 0;
    GetActionRight(userId, actionId, r);
    return r;
}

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
