#pragma once
// Program users as accounts of the database server (the server kind).
//
// Each program user logs in to the server as an account of their own, so
// the server itself checks the password and knows who writes; no client
// keeps a server password. The account of a login is named
// "TBX_" and the first 26 upper-case hexadecimal digits of the SHA-256 of
// the UTF-8 of the database's name (as "connection.ini" names it), a line
// feed and the login: an unquoted name the server reports as CURRENT_USER,
// and one that belongs to this database alone, so that the administrator
// of one database never reaches the accounts of another on the same server.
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

QString ServerAccountName(const QString &database, const QString &login);

// The roles a login tries, in order: the administrator's first.
QStringList ServerLoginRoles();

enum class ServerAccountKind { User, Administrator };

// Inside a booking of a connection working in RDB$ADMIN (or as the server's
// own administrator). Failures throw DbError without the password.
// Creates the account with the password, or gives an existing one the
// password, and grants it the role of its kind.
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
