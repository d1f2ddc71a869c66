#include "debtcommands.h"
#include "debtextension.h"
#include "debtlists.h"
#include "mainwindow.h"
#include "mainextension.h"

#include "actionrights.h"

#include <QAction>

namespace {

// Binds the debt commands of one page to the main window.
void BindPage(TMainWindow &w, TMainPage *page, int kind)
{
    auto ctx = [&w] {
        DebtContext c;
        c.parent = w.Widget();
        c.commandEnabled = [&w](const QString &name) { return CommandAllowed(w.Action(name)); };
        return c;
    };
    // After a change: the page's list on the row with its own sort, then the
    // journal of the account the selector shows, on its current row, so that
    // its rows and totals stay those of the account named above them.
    auto apply = [&w, kind](const DebtNext &next) {
        if (!next.reload)
            return;
        ReloadDebtList(w, kind == DebtOurs, next.positionId);
        w.ReloadJournalOnCurrentRow();
    };
    auto current = [page] { return page->CurrentID(); };
    const auto name = [kind](const char *base) { return DebtCommandName(kind, QString::fromLatin1(base)); };

    w.SetHandler(name("ActionNewDebt"), [=] { apply(NewDebtCommand(ctx(), kind)); });
    w.SetHandler(name("ActionEditDebt"),
                 [=, &w] { apply(EditDebtCommand(ctx(), kind, current(), w.TitleClicked)); });
    w.SetHandler(name("ActionDeleteDebt"), [=] {
        DebtListView list;
        TGridModel *model = page->Model();
        list.rowCount = model ? model->rowCount() : 0;
        list.currentIndex = page->CurrentRow();
        list.idAt = [model](int i) { return model ? model->IdAt(i) : 0; };
        apply(DeleteDebtCommand(ctx(), kind, list));
    });
    w.SetHandler(name("ActionLiquidateDebt"), [=] { apply(LiquidateDebtCommand(ctx(), kind, current())); });
    w.SetHandler(name("ActionPartialDebt"), [=] { apply(PartialDebtCommand(ctx(), kind, current())); });
}

} // namespace

void RegisterDebtCommandsExtension()
{
    RegisterMainExtension(QStringLiteral("debtcommands"), [](TMainWindow &w) {
        BindPage(w, w.DebtPage, DebtOwedToUs);
        BindPage(w, w.DebtToPage, DebtOurs);
        InstallJournalDebtViews();
    });
}
