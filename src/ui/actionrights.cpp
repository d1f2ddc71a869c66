#include "actionrights.h"
#include "programstate.h"
#include "rights.h"

#include <QAction>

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
        granted += ok ? 1 : 0;
    }
    return granted;
}

bool CommandAllowed(const QAction *action)
{
    return action && action->isEnabled();
}
