#pragma once
// Login: the administrator's first credentials, the check of a typed login
// and password, the maker's web page, and the password hash.
//
// Desktop kind: LOGIN is kept in the credential scramble and compared
// scrambled. PWD holds a salted slow hash (PBKDF2-HMAC-SHA256) in a marked
// text form; nothing ever turns a stored password back into text. A PWD
// still in the old scrambled form is accepted once when it matches and
// rewritten as a hash.
//
// Server kind: the login opens the program's connection as the user's own
// server account (serveraccounts.h) and the server checks the password;
// the user is the row whose SRVUSER names that account. PWD stays empty and
// the login writes nothing.
#include "language.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// ---- password hash -------------------------------------------------------

// The work factor of the hashes the program stores: most of a second of one
// core for each login tried.
constexpr int PasswordHashIterations = 600000;
// "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>", the count held
// within 1000 and 10 000 000 (tests store cheap hashes of their own users).
QByteArray HashPassword(const QString &password, int iterations);
// True when the stored value is in the hash form (whatever it verifies).
bool IsPasswordHash(const QByteArray &stored);
// True when the password matches a stored value in the hash form.
bool VerifyPasswordHash(const QString &password, const QByteArray &stored);

// ---- credentials -----------------------------------------------------------

// The typed login in its stored form (UTF-8 bytes, credential scramble).
QByteArray ScrambledLogin(const QString &login);

// Looks the typed pair up among the users and, on success, makes the user
// the current one (CurrentUserID, CurrentUserName). A database error is shown
// and counts as a failed login.
void CheckLogin(const QString &login, const QString &password, bool &success);
bool CheckLogin(const QString &login, const QString &password);

// The login with its reason: refused (no such user, a wrong password, on the
// server kind also an account the server does not know), or failed (an
// error was shown; on the server kind `serverFailure` tells a server that
// cannot be reached or cannot open the database from other errors).
enum class LoginOutcome { LoggedIn, Refused, Failed };
LoginOutcome LogIn(const QString &login, const QString &password, bool *serverFailure = nullptr);

// Server kind: whether a login happens before anything is read from the
// database (its connection opens as the user who logs in).
bool LoginOpensConnection();

// Stores the first credentials of the administrator (user 1) and then opens
// the maker's page. A database error is shown; the page is not opened then.
// Returns whether the credentials were stored.
bool SetAdminCredentials(const QString &login, const QString &password);

// Opens the maker's web page (a setting) through the UI seam; only an https
// address is ever opened. Returns whether it was handed to the desktop.
bool OpenMakerSite();

// ---- the login dialog's data ----------------------------------------------

enum class AdminLogin {
    Stored,  // an ordinary start
    Empty,   // the first run: the administrator has no login yet
    Unknown, // it could not be read (the error was shown)
};
// Reads user 1's stored login. First run means the raw stored value is
// empty; a login of low bytes only is a real login, not an empty one.
AdminLogin ReadAdminLogin();

// The lines of the login dialog's info panel: (title, text) pairs.
// serverElsewhere: the server kind with the server on another computer.
QList<QPair<QString, QString>> LoginInfoLines(Language language, AdminLogin admin, bool serverElsewhere);
