#pragma once
// Helpers of the administration tests: raw reads of stored credentials and
// rights, and small row writers.
#include "refbooktest.h"

#include "dialect.h"
#include "login.h"
#include "rights.h"
#include "sessionusers.h"

#include <QByteArray>
#include <QStringList>


inline QByteArray RawColumn(qint64 userId, const QString &column)
{
    Statement st(conn(),
                 QStringLiteral("SELECT %1 AS V FROM OUSER WHERE ID = :ID").arg(RawBytesColumn(column)));
    st.bindInt("ID", userId).exec();
    return st.next() ? st.toBytes("V") : QByteArray("<none>");
}

// A user row with raw stored credentials.
inline qint64 InsertUserRow(const QString &name, const QByteArray &login = {}, const QByteArray &pwd = {})
{
    Statement st(conn(), QStringLiteral("INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID, "
                                                 "EDITDATE) VALUES (:D, :L, :P, 1, 1, '01.01.2020 10:00:00')"));
    st.bindText("D", name).bindBytes("L", login).bindBytes("P", pwd);
    return st.execInsert("OUSER");
}

// A form with commands named after the given names (description = name).
inline qint64 InsertFormWithActions(const QString &description, const QString &formName,
                                    const QStringList &actions, std::vector<qint64> *actionIds = nullptr)
{
    Statement f(conn(), "INSERT INTO FORM (DESCRIPTION, FORMNAME) VALUES (:D, :N)");
    f.bindText("D", description).bindText("N", formName);
    const qint64 form = f.execInsert("FORM");
    for (const QString &a : actions) {
        Statement st(conn(), "INSERT INTO ACTION (DESCRIPTION, ACTIONNAME, FORMID) VALUES (:D, :N, :F)");
        st.bindText("D", a).bindText("N", a).bindInt("F", form);
        const qint64 id = st.execInsert("ACTION");
        if (actionIds)
            actionIds->push_back(id);
    }
    return form;
}

// The stored rights of a user on a form's commands, in registry order.
inline QList<int> ActionRights(int userId, const std::vector<qint64> &actions)
{
    QList<int> r;
    for (qint64 a : actions)
        r << GetActionRight(userId, int(a));
    return r;
}

inline int RightRowCount(const QString &table, int userId)
{
    return int(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE OUSERID = %2").arg(table).arg(userId)));
}
