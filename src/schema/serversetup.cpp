/*
 * Probes and first sets up a server database for its administrator, with texts given in both
 * languages until the interface language is known. The probe runs on a twin connection logged in
 * with the probe account and leaves the main connection alone. The set-up runs on the main
 * connection as the server administrator. It refuses a database that does not keep its own
 * accounts or whose user 1 has another login. It then upgrades the schema and creates the
 * administrator's account and user 1's row in one transaction. Finally it logs out and logs back
 * in as that account. Every early return logs the server administrator out first.
 */
#include "serversetup.h"
#include "connectionlost.h"
#include "dialect.h"
#include "dmunit.h"
#include "errormessage.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "serveraccounts.h"
#include "statement.h"
#include "storedtable.h"
#include "transaction.h"
#include "uiseam.h"
#include "upgradeserver.h"

namespace {

// Before a login the interface language may be unknown: both then.
QString bothOrOne(const QString &ru, const QString &en)
{
    // With the language still unknown, the Russian text comes first, then a blank line, then the
    // English.
    if (state().language() == Language::Unknown)
        return ru + QStringLiteral("\n\n") + en;
    return UiText(ru, en);
}

// Fresh means user 1's stored login is empty. The other two values compare that login with the
// typed one.
enum class AdminState { Fresh, SameLogin, OtherLogin };

AdminState adminState(const QString &login)
{
    // The login is read as raw bytes so it can be compared byte for byte with ScrambledLogin, with
    // no text decoding in between.
    Statement st(conn(), QStringLiteral("SELECT %1 AS LOGIN FROM OUSER WHERE OUSER.ID = 1")
                                      .arg(RawBytesColumn(QStringLiteral("OUSER.LOGIN"))));
    st.exec();
    // This throw reaches the set-up's std::exception handler, which shows the error and returns
    // Failed.
    if (!st.next())
        throw DbError(QStringLiteral("The database has no administrator (OUSER.ID = 1)"));
    const QByteArray stored = st.toBytes("LOGIN");
    if (stored.isEmpty())
        return AdminState::Fresh;
    return stored == ScrambledLogin(login) ? AdminState::SameLogin : AdminState::OtherLogin;
}

} // namespace

QString NotTheAdministratorMessage()
{
    const QString ru = QStringLiteral("Это не логин администратора программы в этой базе данных.");
    const QString en = QStringLiteral("This is not the login of the program's administrator in this database.");
    return bothOrOne(ru, en);
}

ServerDatabaseState ProbeServerDatabase()
{
    std::unique_ptr<Connection> probe = conn().twin(QStringLiteral("probe"));
    try {
        // The role list holds one empty role name.
        probe->logInAs(programSettings().serverProbeAccount, programSettings().serverProbePassword,
                       {QString()});
        // The set-up grants the administrator's account RDB$ADMIN.
        Statement st(*probe, QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM "
                                            "RDB$USER_PRIVILEGES P WHERE P.RDB$RELATION_NAME = 'RDB$ADMIN' AND "
                                            "P.RDB$USER STARTING WITH 'TBX_')"));
        st.exec();
        // This is true when some user whose name starts with TBX_ holds RDB$ADMIN.
        const bool setUp = st.next();
        probe->logOut();
        return setUp ? ServerDatabaseState::SetUp : ServerDatabaseState::NotSetUp;
    } catch (const ServerOpenError &e) {
        // No probe account: not a database the server's operator prepared
        // for this program, or no database at all.
        return e.why() == ServerOpenFailure::Unreachable ? ServerDatabaseState::Unreachable
                                                          : ServerDatabaseState::CannotOpen;
    } catch (const DbError &) {
        // Any other database error, such as the query failing, is also reported as CannotOpen.
        return ServerDatabaseState::CannotOpen;
    }
}

QString CannotOpenDatabaseMessage()
{
    // An empty host name is shown as localhost.
    const QString host = state().HostName.isEmpty() ? QStringLiteral("localhost") : state().HostName;
    const QString db = conn().database();
    return bothOrOne(
        QStringLiteral("Сервер базы данных «%1» не может открыть «%2» как базу данных этой программы: такого файла на "
                       "сервере нет, или администратор сервера еще не подготовил ее (см. README). Проверьте путь к "
                       "файлу на сервере.")
            .arg(host, db),
        QStringLiteral("The database server \"%1\" cannot open \"%2\" as a database of this program: there is no "
                       "such file on the server, or the server's operator has not prepared it yet (see the README). "
                       "Check the file's path on the server.")
            .arg(host, db));
}

QString DatabaseNotSetUpMessage()
{
    return bothOrOne(
        QStringLiteral("Эта база данных еще не подготовлена для этой версии программы (она новая или создана прежней "
                       "версией), поэтому войти в нее пока нельзя. Обратитесь к администратору программы: он входит "
                       "первым и подготавливает ее."),
        QStringLiteral("This database is not set up for this release of the program yet (it is new, or made by an "
                       "earlier release), so nobody can log in to it yet. Ask the program's administrator: they log "
                       "in first and set it up."));
}

QString NotItsOwnSecurityDatabaseMessage()
{
    const QString ru = QStringLiteral(
        "Учетные записи этой базы данных хранятся в общей базе безопасности сервера, где администратор программы "
        "управлял бы учетными записями всех баз данных сервера. Попросите администратора сервера сделать базу "
        "данных собственной базой безопасности (SecurityDatabase в databases.conf, как описано в README) и "
        "повторите подготовку.");
    const QString en = QStringLiteral(
        "This database keeps its accounts in the server's shared security database, where the program's "
        "administrator would manage the accounts of every database on the server. Ask the server's operator to "
        "make the database its own security database (SecurityDatabase in databases.conf, as the README says) "
        "and set it up again.");
    return bothOrOne(ru, en);
}

ServerSetupOutcome SetUpServerAdministrator(const QString &login, const QString &password, const QString &serverUser,
                                            const QString &serverPassword)
{
    Connection &c = conn();
    try {
        // The login asks for the kServerAdminRole role. A refused name or password returns
        // ServerAdminRefused without showing a message here.
        c.logInAs(serverUser, serverPassword, {QString::fromLatin1(kServerAdminRole)});
    } catch (const ServerOpenError &e) {
        if (e.why() == ServerOpenFailure::Login)
            return ServerSetupOutcome::ServerAdminRefused;
        // An unknown database refuses an ordinary login as a wrong password
        // would (its accounts are named after it): only now is it told.
        if (hasUi())
            ui().message(nullptr, ServerOpenMessage(e.why(), state().language(), state().HostName, c.database()),
                         UiSeam::Icon::Error);
        return ServerSetupOutcome::Unavailable;
    }
    // fresh is declared outside the try so it can still be read after the set-up has committed.
    bool fresh = false;
    try {
        // On the server's shared security database the administrator's
        // admin role would reach every account of the server.
        if (!DatabaseKeepsOwnAccounts(c)) {
            // Logging out before each early return keeps the server administrator's session from
            // staying open.
            c.logOut();
            if (hasUi())
                ui().message(nullptr, NotItsOwnSecurityDatabaseMessage(), UiSeam::Icon::Warning);
            return ServerSetupOutcome::Failed;
        }
        const AdminState admin = adminState(login);
        if (admin == AdminState::OtherLogin) {
            c.logOut();
            if (hasUi())
                ui().message(nullptr, NotTheAdministratorMessage(), UiSeam::Icon::Warning);
            return ServerSetupOutcome::NotTheAdministrator;
        }
        fresh = admin == AdminState::Fresh;
        // Before the account: an older database gets its SRVUSER here.
        UpgradeFirebirdDatabase();
        const QString account = ServerAccountName(login);
        // The server account and user 1's row are committed together. The row gets the scrambled
        // typed login, a NULL PWD and the account's name in SRVUSER.
        Transaction tr(c);
        SetServerAccount(c, account, password, ServerAccountKind::Administrator);
        StoredRow(UserTable()).set("LOGIN", ScrambledLogin(login)).setNull("PWD").setText("SRVUSER", account).update(1);
        tr.commit();
    } catch (const std::exception &e) {
        // On any failure the session is closed first and then the error is shown.
        c.logOut();
        ShowErrorMessage(e);
        return ServerSetupOutcome::Failed;
    }
    // The server administrator's connection ends here: from now on the
    // program works as the administrator's own account.
    c.logOut();
    // If this login fails, the set-up written above stays committed.
    if (LogIn(login, password) != LoginOutcome::LoggedIn)
        return ServerSetupOutcome::Failed;
    // Only a database whose user 1 had no login opens the maker's page.
    if (fresh)
        OpenMakerSite();
    return ServerSetupOutcome::Done;
}
