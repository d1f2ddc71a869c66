#include "actionrights.h"
#include "programstate.h"

#include <QAction>

namespace {
const char *const kRightForm = "tobrixRightForm";
const char *const kRightAction = "tobrixRightAction";
} // namespace

int ApplyActionRights(const QString &formName, const QList<QPair<QString, QAction *>> &commands)
{
    const int formId = GetFormIDByName(formName);
    int granted = 0;
    for (const auto &[name, action] : commands) {
        bool ok = false;
        if (formId != 0) {
            const int actionId = GetActionIDByName(name, formId);
            ok = actionId != 0 && IsRightGranted(GetActionRight(state().CurrentUserID, actionId));
        }
        action->setVisible(ok);
        action->setEnabled(ok);
        action->setProperty(kRightForm, formName);
        action->setProperty(kRightAction, name);
        granted += ok ? 1 : 0;
    }
    return granted;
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
    if (form.isEmpty())
        return {};
    return {{form, action->property(kRightAction).toString()}};
}
