#include "exchangeextension.h"

#include "debtexport.h"
#include "frmexport.h"
#include "frmimport.h"
#include "frmimportbank.h"
#include "frmmain.h"
#include "journalexport.h"
#include "mainextension.h"
#include "uiseam.h"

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
        form.SetHandler(QStringLiteral("ActionExport"), [&form] { ActionExportExecute(form); });
        form.SetHandler(QStringLiteral("ActionExportDebt"), [&form] { ActionExportDebtExecute(form, false); });
        form.SetHandler(QStringLiteral("ActionExportDebtTo"), [&form] { ActionExportDebtExecute(form, true); });
        form.SetHandler(QStringLiteral("ActionSaveToXML"), [&form] { ShowExportForm(&form); });
        form.SetHandler(QStringLiteral("ActionLoadFromXML"), [&form] { ShowImportForm(form); });
        form.SetHandler(QStringLiteral("ActionLoadFromBank"), [&form] { ShowImportBankForm(&form); });
    });
}
