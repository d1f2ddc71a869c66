/*
 * Builds and runs the server's account statements for program users. checkedName lets only
 * pasteable names into a statement's text, and literal quotes the password. SetServerAccount picks
 * CREATE or ALTER by a SEC$USERS lookup, then grants the role of the account's kind.
 */
#include "serveraccounts.h"
#include "connection.h"
#include "dberror.h"
#include "statement.h"

#include <QCryptographicHash>

const char *const kServerUserRole = "TOBRIX_USER";
const char *const kServerAdminRole = "RDB$ADMIN";

namespace {

// A name of ours only: upper-case Latin letters, digits and '_', so it
// needs no quotes and can be pasted into a statement.
QString checkedName(const QString &account)
{
    static const QString allowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    // An empty name, or one over 31 characters, is refused before its characters are checked.
    if (account.isEmpty() || account.size() > kServerAccountNameLength)
        throw DbError(QStringLiteral("Not a server account name of this program: %1").arg(account));
    for (const QChar c : account)
        if (!allowed.contains(c))
            throw DbError(QStringLiteral("Not a server account name of this program: %1").arg(account));
    return account;
}

QString literal(const QString &text)
{
    QString quoted = text;
    // Each single quote is doubled, so it's becomes 'it''s' and cannot end the literal early.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

void run(Connection &conn, const QString &sql)
{
    Statement st(conn, sql);
    st.exec();
}

} // namespace

QString ServerAccountName(const QString &login)
{
    const QByteArray digest = QCryptographicHash::hash(login.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper();
    // Four prefix characters and 26 digits make 30, within the 31 the server takes; upper-case hex
    // passes checkedName.
    return QStringLiteral("TBX_") + QString::fromLatin1(digest.left(26));
}

QString ServerAccountPassword(const QString &typed)
{
    const QByteArray bytes = typed.toUtf8();
    // Exactly 127 bytes still go as typed; longer ones become the prefix and 44 base64 characters
    // of the 32-byte digest.
    if (bytes.size() <= kServerPasswordBytes)
        return typed;
    return QStringLiteral("tbx-sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64());
}

bool DatabaseKeepsOwnAccounts(Connection &conn)
{
    Statement st(conn, QStringLiteral("SELECT TRIM(MON$SEC_DATABASE) AS SEC FROM MON$DATABASE"));
    st.exec();
    // No row from the monitoring table also counts as not keeping its own accounts.
    return st.next() && st.toText("SEC") == QLatin1String("Self");
}

QStringList ServerLoginRoles()
{
    return {QString::fromLatin1(kServerAdminRole), QString::fromLatin1(kServerUserRole)};
}

bool ServerAccountExists(Connection &conn, const QString &account)
{
    Statement st(conn, QStringLiteral("SELECT 1 FROM SEC$USERS WHERE SEC$USER_NAME = :NAME AND SEC$PLUGIN = 'Srp'"));
    st.bindText("NAME", account).exec();
    return st.next();
}

void SetServerAccount(Connection &conn, const QString &account, const QString &password, ServerAccountKind kind)
{
    const QString name = checkedName(account);
    const bool admin = kind == ServerAccountKind::Administrator;
    const QString verb = ServerAccountExists(conn, name) ? QStringLiteral("ALTER") : QStringLiteral("CREATE");
    const QString tail = admin ? QStringLiteral(" GRANT ADMIN ROLE USING PLUGIN Srp") : QStringLiteral(" USING PLUGIN Srp");
    // The second text masks the password and is the one any report of the statement shows.
    conn.runSecretStatement(
        QStringLiteral("%1 USER %2 PASSWORD %3%4").arg(verb, name, literal(ServerAccountPassword(password)), tail),
        QStringLiteral("%1 USER %2 PASSWORD '...'%3").arg(verb, name, tail));
    run(conn, QStringLiteral("GRANT %1 TO %2").arg(QString::fromLatin1(admin ? kServerAdminRole : kServerUserRole), name));
}

void EndServerAccountSessions(Connection &conn, const QString &account)
{
    Statement st(conn, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = :NAME "
                                      "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    st.bindText("NAME", checkedName(account)).exec();
}

void DropServerAccount(Connection &conn, const QString &account)
{
    const QString name = checkedName(account);
    // The user role is revoked whether or not the account exists.
    run(conn, QStringLiteral("REVOKE %1 FROM %2").arg(QString::fromLatin1(kServerUserRole), name));
    if (ServerAccountExists(conn, name))
        run(conn, QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(name));
}
