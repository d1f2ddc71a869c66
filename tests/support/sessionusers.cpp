/*
 * Creates test users and reads or sets their rights the way the program's windows would. Each
 * helper picks the server or desktop path by whether the dialect makes users server accounts.
 * Login users get a scrambled login; on the server they also get an engine account, made inside
 * ChangeServerAccounts. EngineRoleOf checks a login from outside the program by running isql-fb on
 * a temporary script.
 */
#include "fasthash.h"
#include "sessionusers.h"
#include "dialect.h"
#include "dmunit.h"
#include "login.h"
#include "rights.h"
#include "serveraccounts.h"
#include "transaction.h"
#include "programstate.h"
#include "testdb.h"
#include "statement.h"

#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

qint64 AddLoginUser(const QString &name, const QString &login, const QString &password)
{
    // The server kind: the user's own account, as the users window makes it.
    if (conn().dialect().usersAreServerAccounts()) {
        const QString account = ServerAccountName(login);
        qint64 id = 0;
        // The server account and the OUSER row are made in one transaction and committed together
        // at its end. PWD is stored empty because the password belongs to the server account.
        ChangeServerAccounts([&] {
            Transaction tr(conn());
            SetServerAccount(conn(), account, password, ServerAccountKind::User);
            Statement st(conn(), QStringLiteral("INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD, SRVUSER) VALUES (:D, :L, '', :S)"));
            st.bindText("D", name).bindBytes("L", ScrambledLogin(login)).bindText("S", account);
            id = st.execInsert(QStringLiteral("OUSER"));
            tr.commit();
        });
        return id;
    }
    Statement st(conn(), QStringLiteral("INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD) VALUES (:D, :L, :P)"));
    // The desktop keeps a hash of the password, computed with the tests' iteration count.
    st.bindText("D", name).bindBytes("L", ScrambledLogin(login)).bindBytes("P", HashPassword(password, TestHashIterations));
    return st.execInsert(QStringLiteral("OUSER"));
}

void ActAsAdministratorAgain()
{
    // On the server, the connection first logs back in as the administrator's account with the
    // admin role; only then does the user's session end.
    if (conn().dialect().usersAreServerAccounts())
        conn().logInAs(ServerAccountName(TestAdminLogin()), TestAdminPassword(),
                       {QString::fromLatin1(kServerAdminRole)});
    EndUserSession();
    state().CurrentUserID = 1;
}

int GetActionIDByName(const QString &actionName, int formId)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM ACTION WHERE (ACTIONNAME=:ACTIONNAME) AND (FORMID=:FORMID)"));
    st.bindText("ACTIONNAME", actionName).bindInt("FORMID", formId).exec();
    return st.next() ? int(st.toInt("ID")) : 0;
}

int GetActionRight(int userId, int actionId)
{
    // ACTIONRIGHT's column name comes from ActionRightColumn, since it differs between kinds.
    // ORDER BY ID makes the oldest row win when a user has several rows for one command.
    Statement st(conn(), QStringLiteral("SELECT %1 AS R FROM ACTIONRIGHT WHERE OUSERID=:USERID AND ACTIONID=:ACTIONID "
                                        "ORDER BY ID")
                             .arg(ActionRightColumn()));
    st.bindInt("USERID", userId).bindInt("ACTIONID", actionId).exec();
    return st.next() ? int(st.toInt("R")) : 0;
}

void SetCommandRight(qint64 user, const char *form, const char *action, int right)
{
    const int formId = GetFormIDByName(QLatin1String(form));
    const int actionId = GetActionIDByName(QLatin1String(action), formId);
    // ASSERT_* return from this void function on failure, so an unknown command stops before any
    // right is written.
    ASSERT_GT(actionId, 0) << form << ' ' << action;
    ASSERT_TRUE(SetActionRight(int(user), actionId, right));
}

QString EngineRoleOf(const QString &database, const QString &account, const QString &password, const QString &role)
{
    // Single quotes inside a value are doubled so each value stays one isql string literal.
    auto quoted = [](QString t) { return u'\'' + t.replace(u'\'', QStringLiteral("''")) + u'\''; };
    QTemporaryFile script;
    if (!script.open())
        return {};
    script.write(QStringLiteral("CONNECT %1 USER %2 PASSWORD %3 ROLE %4;\n"
                                "SELECT 'ROLE=' || TRIM(CURRENT_ROLE) FROM RDB$DATABASE;\n")
                     .arg(quoted(QStringLiteral("localhost:") + database), quoted(account), quoted(password), quoted(role))
                     .toUtf8());
    script.flush();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // Merging the channels lets the search below read connection errors and query output from one
    // stream. A run longer than 60 seconds counts as no answer.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script.fileName()});
    if (!isql.waitForFinished(60000))
        return {};
    const QString out = QString::fromUtf8(isql.readAll());
    // Searching after the ===== rule that isql prints under the column heading skips the "ROLE="
    // inside the query's own text.
    const qsizetype at = out.indexOf(QLatin1String("ROLE="), out.indexOf(QLatin1String("=====")));
    if (at < 0)
        return {};
    // The 5 skips "ROLE="; the rest of that line, trimmed, is the role name.
    return out.mid(at + 5).section(u'\n', 0, 0).trimmed();
}
