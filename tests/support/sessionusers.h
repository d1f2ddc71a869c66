#pragma once
// Users who log in, and their rights, for the tests of a session's rights.
#include <QString>

// A user with a login and a password (stored as the users window stores
// them); returns the new key.
qint64 AddLoginUser(const QString &name, const QString &login, const QString &password);
// Back to the administrator after a test logged in as another user: on the
// server kind the connection works as the administrator's account again; the
// user's session ends and user 1 is the current user.
void ActAsAdministratorAgain();
// The registry's key of a form's command, 0 when there is none: the lookup
// the program no longer makes (a window reads every granted command at once).
int GetActionIDByName(const QString &actionName, int formId);
// A user's stored right on one command, 0 without a row: the read one at a
// time that the program replaced by reading a form's commands at once.
int GetActionRight(int userId, int actionId);
// Sets the user's right on one registry command ("MainForm", "Delete").
void SetCommandRight(qint64 user, const char *form, const char *action, int right = 1);

// Through the engine's own client (isql-fb, no program code in between):
// whether the server lets the account connect to the database with the
// password, and in which role it then works ("" when it does not connect).
// The script with the password lives in a private temporary file.
QString EngineRoleOf(const QString &database, const QString &account, const QString &password,
                     const QString &role = QStringLiteral("TOBRIX_USER"));
