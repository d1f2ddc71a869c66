#include "extensions.h"
#include "frmmain.h"
#include "programsettings.h"
#include "programstate.h"
#include "qtuiseam.h"
#include "qtwindowrules.h"
#include "startup.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The command line is read before any application object exists: the
    // help needs no windows, so it works on a console without a display,
    // where a QApplication could not start.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const StartupOptions early = ParseStartupOptions(raw);
    // The toolkit's own options ("-platform offscreen" ...) are not ours to
    // judge; any other unknown argument is told here, on the console.
    const bool toolkitOptions = std::any_of(raw.cbegin() + (raw.isEmpty() ? 0 : 1), raw.cend(), [](const QString &a) {
        return a.startsWith(u'-') && !a.startsWith(QLatin1String("--")) && a != QLatin1String("-h");
    });
    if (early.help || (!early.error.isEmpty() && !toolkitOptions)) {
        if (!early.error.isEmpty())
            std::fprintf(stderr, "%s\n\n", qPrintable(early.error));
        std::fprintf(early.help && early.error.isEmpty() ? stdout : stderr, "%s", qPrintable(StartupUsage()));
        return early.help && early.error.isEmpty() ? 0 : 2;
    }
    // Program-wide defaults come first: everything after reads them.
    SetProgramDefaults();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrix Pro"));
    InstallWindowRules();
    LoadProgramSettings();
    QtUiSeam seam;
    setUi(&seam);

    // Read again without the toolkit's own options ("-platform" ...).
    const StartupOptions options = ParseStartupOptions(QApplication::arguments());
    if (options.help || !options.error.isEmpty()) {
        if (!options.error.isEmpty())
            std::fprintf(stderr, "%s\n\n", qPrintable(options.error));
        std::fprintf(options.help ? stdout : stderr, "%s", qPrintable(StartupUsage()));
        return options.help ? 0 : 2;
    }

    RegisterAllExtensions();
    EndOnTermination();
    const int rc = RunProgram(options.databaseKind, [] {
        return new TMainForm(nullptr, TFirstLists::AfterLogin, TListSteps().InsertRows);
    });
    setUi(nullptr);
    return rc;
}
