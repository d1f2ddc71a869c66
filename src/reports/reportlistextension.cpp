/*
 * Registers the report list page's installer as the "reportlist" main window extension.
 */
#include "reportextension.h"

#include "mainextension.h"
#include "reportlistpage.h"

void RegisterReportListExtension()
{
    RegisterMainExtension(QStringLiteral("reportlist"), [](TMainWindow &form) { InstallReportListPage(form); });
}
