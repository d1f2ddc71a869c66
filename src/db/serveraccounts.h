#pragma once
// Program users as accounts of the database server (the server kind).
//
// Each program user logs in to the server as an account of their own, so
// the server itself checks the password and knows who writes; no client
// keeps a server password. The server's operator makes each firm's database
// its own security database (databases.conf, see the README): its accounts
// live in it alone, so the administrator of one database never reaches the
// accounts of another on the same server, nor the server's own SYSDBA, and
// an account is found whatever path or alias reaches the database and after
// the file is moved. The account of a login is named "TBX_" and the first
// 26 upper-case hexadecimal digits of the SHA-256 of the login's UTF-8: an
// unquoted name the server reports as CURRENT_USER whatever the login holds.
// The server cannot rename an account: a new login is a new account.
//
// Ordinary users work in the role TOBRIX_USER (what the program's users may
// do at all); the administrator holds the server's administrator role in
// the database and works in RDB$ADMIN (accounts, the schema upgrade).
//
// The account statements run inside the caller's booking, so an account is
// made, changed or removed in the same commit as the user's row, or not at
// all. A password travels only in the statement's text (the server takes no
// value there): Connection::runSecretStatement keeps it out of every cache,
// watcher and message.
#include <QString>
#include <QStringList>

class Connection;

extern const char *const kServerUserRole;  // "TOBRIX_USER"
extern const char *const kServerAdminRole; // "RDB$ADMIN"

// The longest account name the server takes (its identifiers' length): the
// column that keeps a user's account is as long (UserTable(), SRVUSER).
constexpr int kServerAccountNameLength = 31;

QString ServerAccountName(const QString &login);

// The server's own password of an account for the password a user types.
// The server takes at most 127 bytes at a login, so a longer password is
// given to it as "tbx-sha256:" and the base64 of the SHA-256 of its UTF-8;
// a shorter one is given as typed, so an account can be used from any
// Firebird client with the password the user knows.
constexpr int kServerPasswordBytes = 127;
QString ServerAccountPassword(const QString &typed);

// Whether the database the connection reaches keeps its accounts itself
// (its own security database), as the set-up requires.
bool DatabaseKeepsOwnAccounts(Connection &conn);

// The roles a login tries, in order: the administrator's first.
QStringList ServerLoginRoles();

enum class ServerAccountKind { User, Administrator };

// Inside a booking of a connection working in RDB$ADMIN (or as the server's
// own administrator). Failures throw DbError without the password.
// Creates the account with the password (as typed: ServerAccountPassword
// is applied here), or gives an existing one the password, and grants it
// the role of its kind.
void SetServerAccount(Connection &conn, const QString &account, const QString &password, ServerAccountKind kind);
// Removes the account and its role; an account that is not there is no
// failure (a user of a database made by an earlier release has none).
void DropServerAccount(Connection &conn, const QString &account);
// Ends every open connection of the account but the caller's own, after a
// commit that removed the account or changed it: an open session would go
// on reading (and a SNAPSHOT one on seeing the rights of its start) until
// it ends by itself. Needs RDB$ADMIN; the ended sessions' next statement
// fails as a lost connection.
void EndServerAccountSessions(Connection &conn, const QString &account);
