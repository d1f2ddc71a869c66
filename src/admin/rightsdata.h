#pragma once
// The rights editor without its window: the rows it lists, the names it
// shows, and the writes behind one click. A click that stores several rights
// rows stores all of them or none.
#include "language.h"
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

// One row of the registry: a form (name = FORMNAME) or one of its commands
// (name = ACTIONNAME).
struct RegistryRow {
    qint64 id = 0;
    QString name;
    QString description;
};

// Users by name (id, name). Throws DbError.
std::vector<std::pair<qint64, QString>> UserChoices();
// Every form by description. Throws DbError.
std::vector<RegistryRow> RegistryForms();
// The commands of one form in registry order. Throws DbError.
std::vector<RegistryRow> RegistryActions(qint64 formId);
// A user's stored right on every form (form key -> right), read at once: the
// list is as long as the registry. A form without a row has no entry; where
// rows repeat, the first stored counts. Throws DbError.
QHash<qint64, int> UserFormRights(int userId);
// The same for the commands of one form (command key -> right).
QHash<qint64, int> UserCommandRights(int userId, qint64 formId);

// The name a form or command is shown under: the English names of the
// registry in English, the stored description otherwise.
QString ShownFormName(const RegistryRow &form, Language language);
QString ShownActionName(const RegistryRow &action, Language language);

// The form right that a form's command rights add up to: 0 when none is
// allowed (right 1 or 2), 1 when all are, 2 otherwise.
int DetailState(const std::vector<int> &commandRights);

// The form right and the same right on every command of the form.
// Returns false (after showing the error) when nothing was stored.
bool StoreFormRight(int userId, int formId, int right);
// One command's right and its form's right. Returns false (after showing
// the error) when nothing was stored.
bool StoreCommandRight(int userId, int actionId, int right, int formId, int formRight);
