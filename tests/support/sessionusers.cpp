#include "fasthash.h"
#include "sessionusers.h"
#include "dmunit.h"
#include "login.h"
#include "rights.h"
#include "statement.h"

#include <gtest/gtest.h>

qint64 AddLoginUser(const QString &name, const QString &login, const QString &password)
{
    Statement st(conn(), QStringLiteral("INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD) VALUES (:D, :L, :P)"));
    st.bindText("D", name).bindBytes("L", ScrambledLogin(login)).bindBytes("P", HashPassword(password, TestHashIterations));
    return st.execInsert(QStringLiteral("OUSER"));
}

void SetCommandRight(qint64 user, const char *form, const char *action, int right)
{
    const int formId = GetFormIDByName(QLatin1String(form));
    const int actionId = GetActionIDByName(QLatin1String(action), formId);
    ASSERT_GT(actionId, 0) << form << ' ' << action;
    ASSERT_TRUE(SetActionRight(int(user), actionId, right));
}
