/*
 * Registers an extension named "exchange" whose function, given a main window, binds that window's
 * export, XML save, XML load and bank-load command names to handlers. The journal export runs only
 * when its action is absent or enabled and the journal page has a model. The two debt exports
 * differ only in the side of the page they pass, and each takes the current moment once. The XML
 * import remembers the current rows and account before its dialog and reloads the journal and both
 * debt lists on them afterwards.
 */
#include "exchangeextension.h"

#include "debtexport.h"
#include "frmexport.h"
#include "frmimport.h"
#include "frmimportbank.h"
#include "mainwindow.h"
#include "journalexport.h"
#include "journalmodel.h"
#include "mainextension.h"
#include "uiseam.h"

#include <QAction>

void ShowImportForm(TMainWindow &form)
{
    // The rows and account to come back to, read before the import.
    const qint64 journalId = form.JournalPage ? form.JournalPage->CurrentID() : 0;
    // The debt pages give their row to return to through ReloadID, while the journal gives
    // CurrentID; a missing page gives 0.
    const qint64 debtId = form.DebtPage ? form.DebtPage->ReloadID() : 0;
    const qint64 debtToId = form.DebtToPage ? form.DebtToPage->ReloadID() : 0;
    const qint64 account = form.GetAccountID();
    {
        // The dialog lives in its own block, so it is destroyed before any list is reloaded.
        TImportForm dlg(form.Widget());
        ui().execDialog(&dlg);
    }
    // Each list reloads with the sort its page last used.
    form.GetRecords(journalId, account, form.Sort.Field, form.Sort.Order);
    form.GetDebtRecords(debtId, form.DebtSort.Field, form.DebtSort.Order);
    form.GetDebtToRecords(debtToId, form.DebtToSort.Field, form.DebtToSort.Order);
}

void ShowImportBankForm(QWidget *parent)
{
    TImportBankForm dlg(parent);
    ui().execDialog(&dlg);
}

void RegisterExchangeExtension()
{
    RegisterMainExtension(QStringLiteral("exchange"), [](TMainWindow &form) {
        form.SetHandler(QStringLiteral("ActionExport"), [&form] {
            QAction *a = form.Action(QStringLiteral("ActionExport"));
            // A missing action does not block the export; only a disabled one does.
            if (a && !a->isEnabled())
                return;
            TMainPage *page = form.JournalPage;
            // The journal page's model is taken to be a TJournalModel without a check.
            auto *model = page ? static_cast<TJournalModel *>(page->Model()) : nullptr;
            if (!model)
                return;
            // The file is written from the rows, never through the grid: the
            // current row stays where the user left it.
            ActionExportExecute(form.Widget(), form.GetAccountID(), *model);
        });
        // One moment for every row of the export.
        form.SetHandler(QStringLiteral("ActionExportDebt"),
                        [&form] { ActionExportDebtExecute(form, false, QDateTime::currentDateTime()); });
        form.SetHandler(QStringLiteral("ActionExportDebtTo"),
                        [&form] { ActionExportDebtExecute(form, true, QDateTime::currentDateTime()); });
        form.SetHandler(QStringLiteral("ActionSaveToXML"), [&form] { ShowExportForm(form.Widget()); });
        form.SetHandler(QStringLiteral("ActionLoadFromXML"), [&form] { ShowImportForm(form); });
        form.SetHandler(QStringLiteral("ActionLoadFromBank"), [&form] { ShowImportBankForm(form.Widget()); });
    });
}
