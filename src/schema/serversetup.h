#pragma once
// The administrator's first set-up of a server database (the server kind).
//
// A database fresh from its script, or made by an earlier release, has no
// program account for its administrator (user 1), so nobody can log in yet.
// Once, the administrator types the server administrator's name and
// password (never stored, never written anywhere): the database's own
// SYSDBA, since the set-up goes on only on a database that is its own
// security database (serveraccounts.h). With them the program brings the
// schema up to date, creates the administrator's own account
// (the server's administrator role, RDB$ADMIN in the database, SRVUSER of
// user 1) with the login and password typed in the login window, and then
// logs in as it. The server administrator's connection ends there.
//
// On a fresh database the typed login becomes the administrator's (as the
// first login of the desktop kind does, the maker's page opens). On one
// whose administrator has a login already it must be that login; its
// password becomes the typed one: whoever holds the server administrator's
// password may do that anyway.
#include <QString>

enum class ServerSetupOutcome {
    Done,                // logged in as the administrator
    ServerAdminRefused,  // the server refused the server administrator's name or password
    NotTheAdministrator, // the login is not the administrator's (told)
    Failed,              // an error was shown
    Unavailable,         // the server or the database could not be reached (told)
};

// What the server says of the database before anyone logs in (the probe
// account of serveraccounts.h, on a connection of its own).
enum class ServerDatabaseState {
    Unreachable, // the server does not answer
    CannotOpen,  // the server cannot open it as a database of this program
    NotSetUp,    // it opens, and its administrator's first set-up is still to come
    SetUp,       // it opens, and its administrator has an account
};
ServerDatabaseState ProbeServerDatabase();

// The texts told at a refused login by that state, in both languages
// unless the interface language is known.
QString CannotOpenDatabaseMessage();
QString DatabaseNotSetUpMessage();

ServerSetupOutcome SetUpServerAdministrator(const QString &login, const QString &password, const QString &serverUser,
                                            const QString &serverPassword);

// The refusal of a login that is not the administrator's, in the interface
// language (both before the database told it).
QString NotTheAdministratorMessage();
// The refusal of a database that keeps its accounts in the server's shared
// security database (the set-up then writes nothing), in the same way.
QString NotItsOwnSecurityDatabaseMessage();
