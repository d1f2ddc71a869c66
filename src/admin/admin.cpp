/*
 * Opens the administration windows. Each Show function builds its form on the stack over the
 * parent, runs it modally through ui() and destroys it on return.
 */
#include "admin.h"

#include "frmactionlist.h"
#include "frmformlist.h"
#include "frmlanguagelist.h"
#include "frmuserlist.h"
#include "frmuserright.h"
#include "registrydata.h"

#include "uiseam.h"

namespace {

template <class Form>
void showWindow(QWidget *parent)
{
    Form form(parent);
    ui().execDialog(&form);
}

} // namespace

void ShowUserList(QWidget *parent) { showWindow<TUserListForm>(parent); }
void ShowUserRights(QWidget *parent) { showWindow<TUserRightForm>(parent); }
void ShowFormList(QWidget *parent) { showWindow<TFormListForm>(parent); }
void ShowActionList(QWidget *parent) { showWindow<TActionListForm>(parent); }

bool ShowLanguageList(QWidget *parent)
{
    TLanguageListForm form(parent);
    if (ui().execDialog(&form) != QDialog::Accepted)
        return false;
    // Only an accepted choice reaches SwitchLanguage, and its result is returned as is.
    return SwitchLanguage(int(form.SelectedID));
}
