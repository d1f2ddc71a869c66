#include "exchangeextension.h"

#include "debtexport.h"
#include "frmexport.h"
#include "frmimport.h"
#include "frmimportbank.h"
#include "frmmain.h"
#include "journalexport.h"
#include "mainextension.h"
#include "uiseam.h"

#include <QAction>
#include <QTableView>

void ShowImportForm(TMainForm &form)
{
    // The rows and account to come back to, read before the import.
    const qint64 journalId = form.JournalPage ? form.JournalPage->CurrentID() : 0;
    const qint64 debtId = form.DebtPage ? form.DebtPage->ReloadID() : 0;
    const qint64 debtToId = form.DebtToPage ? form.DebtToPage->ReloadID() : 0;
    const qint64 account = form.GetAccountID();
    {
        TImportForm dlg(&form);
        ui().execDialog(&dlg);
    }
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
    RegisterMainExtension(QStringLiteral("exchange"), [](TMainForm &form) {
        form.SetHandler(QStringLiteral("ActionExport"), [&form] {
            QAction *a = form.Action(QStringLiteral("ActionExport"));
            if (a && !a->isEnabled())
                return;
            // The export walked the list to its end: the grid stands on the last row.
            ActionExportExecute(form.GetAccountID(), *form.JournalModel(), [&form] {
                if (form.DBGrid && form.JournalRowCount() > 0)
                    form.DBGrid->selectRow(form.JournalRowCount() - 1);
            });
        });
        form.SetHandler(QStringLiteral("ActionExportDebt"), [&form] { ActionExportDebtExecute(form, false); });
        form.SetHandler(QStringLiteral("ActionExportDebtTo"), [&form] { ActionExportDebtExecute(form, true); });
        form.SetHandler(QStringLiteral("ActionSaveToXML"), [&form] { ShowExportForm(&form); });
        form.SetHandler(QStringLiteral("ActionLoadFromXML"), [&form] { ShowImportForm(form); });
        form.SetHandler(QStringLiteral("ActionLoadFromBank"), [&form] { ShowImportBankForm(&form); });
    });
}
