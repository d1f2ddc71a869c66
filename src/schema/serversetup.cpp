#include "serversetup.h"
#include "connectionlost.h"
#include "dialect.h"
#include "dmunit.h"
#include "errormessage.h"
#include "login.h"
#include "programstate.h"
#include "serveraccounts.h"
#include "statement.h"
#include "storedtable.h"
#include "transaction.h"
#include "uiseam.h"
#include "upgradeserver.h"

namespace {

enum class AdminState { Fresh, SameLogin, OtherLogin };

AdminState adminState(const QString &login)
{
    Statement st(conn(), QStringLiteral("SELECT %1 AS LOGIN FROM OUSER WHERE OUSER.ID = 1")
                                      .arg(RawBytesColumn(QStringLiteral("OUSER.LOGIN"))));
    st.exec();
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
    if (state().language() == Language::Unknown)
        return ru + QStringLiteral("\n\n") + en;
    return UiText(ru, en);
}

ServerSetupOutcome SetUpServerAdministrator(const QString &login, const QString &password, const QString &serverUser,
                                            const QString &serverPassword)
{
    Connection &c = conn();
    try {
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
    bool fresh = false;
    try {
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
        const QString account = ServerAccountName(c.database(), login);
        Transaction tr(c);
        SetServerAccount(c, account, password, ServerAccountKind::Administrator);
        StoredRow(UserTable()).set("LOGIN", ScrambledLogin(login)).setNull("PWD").setText("SRVUSER", account).update(1);
        tr.commit();
    } catch (const std::exception &e) {
        c.logOut();
        ShowErrorMessage(e);
        return ServerSetupOutcome::Failed;
    }
    // The server administrator's connection ends here: from now on the
    // program works as the administrator's own account.
    c.logOut();
    if (LogIn(login, password) != LoginOutcome::LoggedIn)
        return ServerSetupOutcome::Failed;
    if (fresh)
        OpenMakerSite();
    return ServerSetupOutcome::Done;
}
