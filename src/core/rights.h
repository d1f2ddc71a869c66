#pragma once
// Rights rows: a right per protected window and per command of it. Lookups
// that fail show the error and count as "no right".
#include "dberror.h"
#include "language.h"

#include <QSet>
#include <QString>
#include <vector>

int GetFormIDByName(const QString &formName);
// The same lookup for callers that must stop on a failure: errors are thrown
// as DbError instead of being shown.
int FindFormIDByName(const QString &formName);
void GetFormRight(int userId, int formId, int &right);
int GetFormRight(int userId, int formId);
bool IsRightGranted(int right);
// Update the (user, form) row when it exists, insert it otherwise.
// Return false (after showing the error) when nothing was stored.
bool SetFormRight(int userId, int formId, int right);
bool SetActionRight(int userId, int actionId, int right);


// ---- the logged-in user's rights, read afresh before writes ----------------
//
// Rights change while a program runs (another program's rights editor, a
// user deleted or given a new password), and a window applied them only when
// it was shown. So before a command starts, and again before every write
// begins (a booking, or a statement outside one), the user's own row and
// rights are read in one statement; a missing row, a changed login or
// password, or a missing right refuses the write before the database is
// touched.

// A protected command: its form's name and its name in the registry
// ("MainForm", "Delete").
struct CommandRight {
    QString form;
    QString action;
    bool operator==(const CommandRight &o) const { return form == o.form && action == o.action; }
};

// A write or a command the session may not run. Its text says why, in the
// interface language.
class RightRefused : public AccessRefused {
public:
    using AccessRefused::AccessRefused;
};

// From a successful login on: the user's login and password as stored now,
// which the session's writes require to stay as they are. Installs the
// write guard on the program's connection. Throws DbError.
void BeginUserSession(int userId);
// No one logged in (tests, start-up): nothing is checked.
void EndUserSession();

// The commands granted to a user (right 1).
class GrantedCommands {
public:
    void add(const QString &form, const QString &action);
    bool has(const QString &form, const QString &action) const;

private:
    QSet<QString> keys; // "FORM\nACTION"
};

// The user's row and every right granted to them, as one read.
struct SessionRights {
    bool userExists = false;
    bool credentialsKept = false; // login and password as at the login
    GrantedCommands granted;
    bool has(const CommandRight &r) const { return granted.has(r.form, r.action); }
};
// Throws DbError. Without a session: a session that may do everything.
SessionRights ReadSessionRights();
// Every command granted to a user, in one read: a window's commands are
// decided from it, not a read each. Throws DbError.
GrantedCommands ReadGrantedCommands(int userId);
// Throws RightRefused unless the user still exists with the same login and
// password and holds every right named.
void RefuseUnlessGranted(const SessionRights &s, const std::vector<CommandRight> &needed);
// Both in one: reads and refuses. Does nothing without a session.
void CheckSessionRights(const std::vector<CommandRight> &needed = {});

// The rights the work under way is done as. While one lives, every write
// that begins checks them (and those of the scopes around it) afresh; the
// constructor checks them at once (when there are any), so a refused
// command opens no window.
class RightScope {
public:
    explicit RightScope(std::vector<CommandRight> rights);
    ~RightScope();
    RightScope(const RightScope &) = delete;
    RightScope &operator=(const RightScope &) = delete;
    // A right the command tested on its way (a copy tests the kind it
    // copies): its writes need it too. Does nothing outside a scope.
    static void claim(const CommandRight &right);
};

// The registry's names of a form and a command as shown to the user: the
// English names in English, the stored description otherwise.
QString RegistryFormName(const QString &formName, const QString &description, Language language);
QString RegistryActionName(const QString &actionName, const QString &description, Language language);
