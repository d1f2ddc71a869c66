#include "common.h"
#include "dberror.h"
#include "dmunit.h"
#include "frmmain.h"
#include "programsettings.h"
#include "programstate.h"
#include "qtuiseam.h"
#include "statement.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>

int main(int argc, char *argv[])
{
    SetProgramDefaults();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrix Pro"));
    LoadProgramSettings();
    QtUiSeam seam;
    setUi(&seam);

    const QString dbPath = QStringLiteral("data.db3");
    if (!QFileInfo::exists(dbPath)) {
        ui().message(nullptr,
                     QStringLiteral("Файл базы данных \"%1\" не найден.").arg(QFileInfo(dbPath).absoluteFilePath()),
                     UiSeam::Icon::Error);
        return 1;
    }
    CreateDesktopDataModule(dbPath);
    try {
        Statement probe(dm->ZConnection, QStringLiteral("SELECT INFO FROM VERSION ORDER BY INFO"));
        probe.exec();
    } catch (const DbError &e) {
        ShowErrorMessage(e);
        FreeDataModule();
        return 1;
    }
    int rc = 0;
    {
        TMainForm main;
        main.show();
        rc = app.exec();
    }
    FreeDataModule();
    return rc;
}
