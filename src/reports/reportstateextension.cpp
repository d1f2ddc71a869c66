#include "reportextension.h"
#include "frmaccountdynamic.h"
#include "frmaccountsstate.h"
#include "mainwindow.h"
#include "frmstate.h"
#include "mainextension.h"

#include <QDate>

// The analysis commands of the main window: balances of all accounts on a
// date, the state of the chosen account over a period, the dynamics chart.
// The frame's command boundary shows any error they throw.
void RegisterReportStateExtension()
{
    RegisterMainExtension(QStringLiteral("reportstate"), [](TMainWindow &form) {
        TMainWindow *f = &form;
        f->SetHandler(QStringLiteral("ActionShowAccountsState"),
                      [f] { ShowAccountsState(f->Widget(), QDate::currentDate()); });
        f->SetHandler(QStringLiteral("ActionShowState"), [f] { ActionShowStateExecute(f->Widget(), f->GetAccountID()); });
        f->SetHandler(QStringLiteral("ActionShowDynamic"), [f] { ShowAccountDynamic(f->Widget()); });
    });
}
