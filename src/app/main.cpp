#include "frmmain.h"
#include "programsettings.h"
#include "programstate.h"
#include "qtuiseam.h"
#include "startup.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Program-wide defaults come first: everything after reads them.
    SetProgramDefaults();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrix Pro"));
    LoadProgramSettings();
    QtUiSeam seam;
    setUi(&seam);

    const StartupOptions options = ParseStartupOptions(QApplication::arguments());
    if (options.help || !options.error.isEmpty()) {
        if (!options.error.isEmpty())
            std::fprintf(stderr, "%s\n\n", qPrintable(options.error));
        std::fprintf(options.help ? stdout : stderr, "%s", qPrintable(StartupUsage()));
        return options.help ? 0 : 2;
    }
    state().DatabaseKind = options.databaseKind;

    const int rc = RunProgram([] { return new TMainForm; });
    setUi(nullptr);
    return rc;
}
