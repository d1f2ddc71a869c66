#pragma once
// The start-up sequence after the program-wide defaults and the application
// object: the data module on the database, the schema upgrade, the main
// window, the login, the message loop and the shut-down.
#include "sqldialect.h"
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct StartupOptions {
    DbKind databaseKind = DbKind::SQLite;
    bool help = false;
    QString error; // not empty: the command line could not be used
};

// Reads the command line: "--kind sqlite|firebird" (also "--server" for the
// server kind) selects the database kind; "--help".
StartupOptions ParseStartupOptions(const QStringList &arguments);
QString StartupUsage();

// Creates the main window (step "main window created"); the start-up owns it.
using MainWindowFactory = std::function<QWidget *()>;

// Opens the desktop database for the data module. A missing file is never
// created: the user is told which file was looked for and false returned.
bool OpenDesktopDatabase(const QString &path);

// Everything from the data module to the end of the message loop, on a
// database of the kind chosen on the command line (the connection answers
// for the kind from then on). Returns the program's exit code: 0 after the
// main window was closed or the login cancelled, non-zero when start-up
// could not go on.
int RunProgram(DbKind kind, const MainWindowFactory &createMainWindow,
               const QString &databasePath = QStringLiteral("data.db3"));

// The message for a database file that is not there.
QString MissingDatabaseMessage(const QString &absolutePath);

// SIGTERM (a desktop logout, a kill) ends the program as closing its windows
// does: every window closed, the message loop ended with status 0. The
// server kind's client library installs its own handler when it starts a
// connection; the program's is set again after the server connection opens.
void EndOnTermination();
