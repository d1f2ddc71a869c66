/*
 * Applies a user's granted commands to one form's actions and records on each action which right
 * it stands for. ApplyActionRights hides and disables every action the granted set lacks and
 * stores the form and command name as dynamic properties. RightsOf reads those properties back,
 * and CommandAllowed hands them to RightScope::claim before a handler goes on. An action therefore
 * carries a right only after ApplyActionRights has run on it.
 */
#include "actionrights.h"
#include "errormessage.h"
#include "programstate.h"

#include <QAction>

namespace {
const char *const kRightForm = "tobrixRightForm";
const char *const kRightAction = "tobrixRightAction";
} // namespace

GrantedCommands CurrentUsersCommands()
{
    try {
        return ReadGrantedCommands(state().CurrentUserID);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return {};
    }
}

int ApplyActionRights(const QString &formName, const QList<QPair<QString, QAction *>> &commands)
{
    return ApplyActionRights(CurrentUsersCommands(), formName, commands);
}

int ApplyActionRights(const GrantedCommands &granted, const QString &formName,
                      const QList<QPair<QString, QAction *>> &commands)
{
    int count = 0;
    for (const auto &[name, action] : commands) {
        const bool ok = granted.has(formName, name);
        action->setVisible(ok);
        action->setEnabled(ok);
        action->setProperty(kRightForm, formName);
        action->setProperty(kRightAction, name);
        count += ok ? 1 : 0;
    }
    return count;
}

bool CommandAllowed(const QAction *action)
{
    if (!action || !action->isEnabled())
        return false;
    for (const CommandRight &r : RightsOf(action))
        RightScope::claim(r);
    return true;
}

std::vector<CommandRight> RightsOf(const QAction *action)
{
    if (!action)
        return {};
    const QString form = action->property(kRightForm).toString();
    // An action never passed through ApplyActionRights has no form property, so it yields no
    // right.
    if (form.isEmpty())
        return {};
    return {{form, action->property(kRightAction).toString()}};
}
