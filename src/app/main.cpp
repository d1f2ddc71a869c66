#include "connectionsettings.h"
#include "extensions.h"
#include "frmmain.h"
#include "programsettings.h"
#include "programstate.h"
#include "qtuiseam.h"
#include "qtwindowrules.h"
#include "startup.h"

#include <QApplication>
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
    // Storing the server password needs no windows, so it also works on a
    // machine without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--set-server-password") {
            QCoreApplication core(argc, argv);
            const StartupOptions options = ParseStartupOptions(QCoreApplication::arguments());
            if (!options.error.isEmpty()) {
                std::fprintf(stderr, "%s\n\n%s", qPrintable(options.error), qPrintable(StartupUsage()));
                return 2;
            }
            return SetServerPassword();
        }
    }

    // Program-wide defaults come first: everything after reads them.
    SetProgramDefaults();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrix Pro"));
    InstallWindowRules();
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

    RegisterAllExtensions();
    const int rc = RunProgram([] { return new TMainForm(nullptr, TFirstLists::AfterLogin); });
    setUi(nullptr);
    return rc;
}
