#pragma once
// What the debt commands (new, edit, delete, repayments, views) need of the
// two debt pages. `ours` selects the page: false = debts owed to us
// (OPERTYPE 6, DEBT row 1, DebtPage), true = our debts (OPERTYPE 7, DEBT
// row 2, DebtToPage).
//
//   Reload a page after a change, keeping its own sort, positioned on id
//   (0: the first row):      ReloadDebtList(form, ours, id);
//   The page's model:        DebtListModel(form, ours)
//   A row's derived values:  DebtFigures(row, now), DebtStateText(row, lang, now),
//                            DebtDescriptionText(row, lang)  (debtmath.h)
//
// The page's commands bound here are select, totals, print and refresh;
// new/edit/delete/liquidate/partial are left to the commands' installer.
// Enter, Insert and Delete in a debt grid and its double click run
// Execute("ActionEditDebt"...), "ActionNewDebt...", "ActionDeleteDebt..."
// of the grid's own page.
#include "debtmath.h"
#include "debtmodel.h"

class TMainWindow;

TDebtModel *DebtListModel(const TMainWindow &form, bool ours);
void ReloadDebtList(TMainWindow &form, bool ours, qint64 id);

// The loader of a page (GetDebtRecords / GetDebtToRecords): the saved
// filter, the filter button's icon, the rows, the position. Errors are
// thrown; the frame's loaders show them.
void LoadDebtList(TMainWindow &form, bool ours, qint64 id, const QString &sortField, const QString &sortOrder);

// The page commands bound by the pages' installer.
void SelectDebtFilter(TMainWindow &form, bool ours);   // ActionSelectDebt(To)
void ShowDebtTotals(TMainWindow &form, bool ours);     // ActionShowTotalDebtFrom/To
