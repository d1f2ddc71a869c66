#include "connectionsettings.h"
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
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of standard input, not echoed when it comes from a terminal.
std::string ReadSecretLine()
{
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fprintf(stderr, "Server password: ");
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The administrator's way to give the server password: it goes from the
// keyboard (or a pipe) straight into its protected form.
int SetServerPassword()
{
    const std::string line = ReadSecretLine();
    try {
        StoreServerPassword(QString::fromStdString(line));
    } catch (const ConnectionSettingsError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "The server password is stored in \"%s\".\n", kConnectionSettingsFile);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before any application object exists: the
    // help and the server password need no windows, so they work on a
    // console without a display, where a QApplication could not start.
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
    if (early.error.isEmpty() && early.setServerPassword) {
        QCoreApplication core(argc, argv);
        return SetServerPassword();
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
    if (options.setServerPassword)
        return SetServerPassword();

    RegisterAllExtensions();
    EndOnTermination();
    const int rc = RunProgram(options.databaseKind, [] { return new TMainForm(nullptr, TFirstLists::AfterLogin); });
    setUi(nullptr);
    return rc;
}
