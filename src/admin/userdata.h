#pragma once
// Users without windows: what the users list shows, and how a user is
// stored. The login lies in the credential scramble; the password is kept
// only as a salted hash, so nothing here can turn a stored password back
// into text: an edit either keeps the stored hash or replaces it.
//
// On the server kind the password lives in the user's server account alone
// (serveraccounts.h): a new user with a login and a password gets one, a new
// password is given to it, a new login is a new account (and needs a
// password typed), a removed user's account goes. Each in the same commit
// as the user's row: when either fails, neither is written. A login another
// user has is refused, since both would be one account.
#include "refbookdata.h"

#include <QByteArray>
#include <QString>

const RefBookDef &UserBook();

// Typed texts cut to their stored length in UTF-8 bytes, never inside a
// character: the name and the login as their columns hold them
// (UserTable()), the password 256 (64 characters of any kind; a password of
// an earlier release, at most 10 bytes, is kept whole and hashes as it did).
QString CutLogin(const QString &typed);
QString CutPassword(const QString &typed);
// What the user card keeps of a typed login and password, in bytes of UTF-8.
int LoginBytes();
constexpr int kPasswordBytes = 256;

// The stored form of a typed password: empty stays empty (no password, no
// login possible), anything else becomes a hash of its first 256 bytes.
QByteArray StoredPassword(const QString &typed);

// What the user dialog holds. On an edit the password is what was typed:
// empty means "keep the stored one".
struct UserFields {
    QString name;
    QString login;
    QString password;
};

// A new user with the audit columns of the current user. Returns its key.
qint64 InsertUser(const UserFields &typed);

// The user's login in readable form; empty when the row is missing.
QString ReadUserLogin(qint64 id);

// Whether an edit writes: the name or the login differs beyond blanks at its
// ends, or a password was typed.
bool UserChanged(const UserFields &old, const UserFields &typed);

// Writes the name and the audit columns; the login only when its text
// changed, so a login that does not read back as text is never rewritten;
// the password only when one was typed.
void UpdateUser(qint64 id, const UserFields &old, const UserFields &typed);

// The user's saved journal filters and the user, in one transaction.
void DeleteUser(qint64 id);
