#pragma once
// Users who log in, and their rights, for the tests of a session's rights.
#include <QString>

// A user with a login and a password (stored as the users window stores
// them); returns the new key.
qint64 AddLoginUser(const QString &name, const QString &login, const QString &password);
// Sets the user's right on one registry command ("MainForm", "Delete").
void SetCommandRight(qint64 user, const char *form, const char *action, int right = 1);
