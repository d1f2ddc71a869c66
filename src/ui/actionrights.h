#pragma once
// Applies one form's action rights to a set of commands: a command is
// visible and enabled only when the current user's right on it is 1.
#include "rights.h"

#include <QList>
#include <QPair>
#include <QString>
#include <vector>

class QAction;

// Each pair: the command's name in the registry ("Add", "Edit", ...) and the
// command. Returns how many commands were granted. Each command keeps the
// right it stands for (RightsOf).
int ApplyActionRights(const QString &formName, const QList<QPair<QString, QAction *>> &commands);
// The current user's granted commands; a failure to read them is shown once
// and grants nothing.
GrantedCommands CurrentUsersCommands();
// The same from the commands read already, for a window that applies several
// forms' rights at once.
int ApplyActionRights(const GrantedCommands &granted, const QString &formName,
                      const QList<QPair<QString, QAction *>> &commands);

// A command handler's own test of its command: keys and double clicks call
// handlers directly, so the handler must not trust the caller. Inside a
// running command (RightScope) the command's right becomes one that the
// running command's writes need too.
bool CommandAllowed(const QAction *action);

// The right a command stands for; empty for a command no right protects.
std::vector<CommandRight> RightsOf(const QAction *action);
