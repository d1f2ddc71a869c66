#include "refbooks.h"

#include "frmaccountlist.h"
#include "frmarticlelist.h"
#include "frmcontragentlist.h"
#include "frmcurrencylist.h"
#include "frmprojectlist.h"
#include "uiseam.h"

namespace {

// A launcher: the list shown modally, freed when it closes. No right is
// tested here; the window tests its own when it is shown.
template <class Form>
void showList(QWidget *parent)
{
    Form form(parent);
    ui().execDialog(&form);
}

// A picker: the list in select mode, narrowed and positioned on the current
// choice; the chosen id only when it closed with OK.
template <class Form>
std::optional<qint64> pick(QWidget *parent, qint64 currentId)
{
    Form form(parent);
    form.PrepareAsPicker(currentId);
    if (ui().execDialog(&form) != QDialog::Accepted)
        return std::nullopt;
    return form.SelectedID;
}

} // namespace

void ShowArticleList(QWidget *parent) { showList<TArticleListForm>(parent); }
void ShowAccountList(QWidget *parent) { showList<TAccountListForm>(parent); }
void ShowCurrencyList(QWidget *parent) { showList<TCurrencyListForm>(parent); }
void ShowProjectList(QWidget *parent) { showList<TProjectListForm>(parent); }
void ShowContragentList(QWidget *parent) { showList<TContragentListForm>(parent); }

std::optional<qint64> PickAccount(QWidget *parent, qint64 currentId) { return pick<TAccountListForm>(parent, currentId); }
std::optional<qint64> PickArticle(QWidget *parent, qint64 currentId) { return pick<TArticleListForm>(parent, currentId); }
std::optional<qint64> PickProject(QWidget *parent, qint64 currentId) { return pick<TProjectListForm>(parent, currentId); }
std::optional<qint64> PickCurrency(QWidget *parent, qint64 currentId) { return pick<TCurrencyListForm>(parent, currentId); }
std::optional<qint64> PickContragent(QWidget *parent, qint64 currentId) { return pick<TContragentListForm>(parent, currentId); }
