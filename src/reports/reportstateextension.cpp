#include "reportextension.h"
#include "frmaccountdynamic.h"
#include "frmaccountsstate.h"
#include "frmmain.h"
#include "frmstate.h"
#include "mainextension.h"

#include <QDate>

// The analysis commands of the main window: balances of all accounts on a
// date, the state of the chosen account over a period, the dynamics chart.
// The frame's command boundary shows any error they throw.
void RegisterReportStateExtension()
{
    RegisterMainExtension(QStringLiteral("reportstate"), [](TMainForm &form) {
        TMainForm *f = &form;
        f->SetHandler(QStringLiteral("ActionShowAccountsState"),
                      [f] { ShowAccountsState(f, QDate::currentDate()); });
        f->SetHandler(QStringLiteral("ActionShowState"), [f] { ActionShowStateExecute(f, f->GetAccountID()); });
        f->SetHandler(QStringLiteral("ActionShowDynamic"), [f] { ShowAccountDynamic(f); });
    });
}
