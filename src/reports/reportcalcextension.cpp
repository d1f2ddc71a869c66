#include "reportextension.h"

#include "frmcalculatereport.h"
#include "mainwindow.h"
#include "mainextension.h"

#include <QString>

// The calculate command of the report page: the definition under the
// report list's cursor, calculated and shown. The frame's Execute already
// tests the command and shows errors.
void RegisterReportCalcExtension()
{
    RegisterMainExtension(QStringLiteral("reportcalc"), [](TMainWindow &form) {
        TMainWindow *window = &form;
        form.SetHandler(QStringLiteral("ActionCalculateReport"), [window] {
            TMainPage *page = window->ReportPage;
            if (!page || !page->Model() || page->Model()->rowCount() == 0)
                return;
            const qint64 id = page->CurrentID();
            if (id <= 0)
                return;
            ShowReportResult(window->Widget(), id);
        });
    });
}
