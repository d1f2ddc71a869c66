#pragma once
// Applies one form's action rights to a set of commands: a command is
// visible and enabled only when the current user's right on it is 1.
#include <QList>
#include <QPair>
#include <QString>

class QAction;

// Each pair: the command's name in the registry ("Add", "Edit", ...) and the
// command. Returns how many commands were granted.
int ApplyActionRights(const QString &formName, const QList<QPair<QString, QAction *>> &commands);

// A command handler's own test of its command: keys and double clicks call
// handlers directly, so the handler must not trust the caller.
bool CommandAllowed(const QAction *action);
