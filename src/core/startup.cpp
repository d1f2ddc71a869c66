#include "startup.h"
#include "common.h"
#include "dmunit.h"
#include "frmlogin.h"
#include "programstate.h"
#include "uiseam.h"
#include "upgrade.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <memory>

StartupOptions ParseStartupOptions(const QStringList &arguments)
{
    StartupOptions o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments.at(i);
        QString kind;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        if (a == QLatin1String("--server")) {
            kind = QStringLiteral("firebird");
        } else if (a.startsWith(QLatin1String("--kind="))) {
            kind = a.mid(7);
        } else if (a == QLatin1String("--kind")) {
            if (i + 1 >= arguments.size()) {
                o.error = QStringLiteral("--kind needs a value: sqlite or firebird");
                return o;
            }
            kind = arguments.at(++i);
        } else {
            o.error = QStringLiteral("Unknown argument: %1").arg(a);
            return o;
        }
        if (kind.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0) {
            o.databaseKind = QStringLiteral("SQLite");
        } else if (kind.compare(QLatin1String("firebird"), Qt::CaseInsensitive) == 0) {
            o.databaseKind = QStringLiteral("FireBird");
        } else {
            o.error = QStringLiteral("Unknown database kind: %1 (sqlite or firebird)").arg(kind);
            return o;
        }
    }
    return o;
}

QString StartupUsage()
{
    return QStringLiteral("Usage: tobrix [--kind sqlite|firebird]\n\n"
                          "Starts Tobrix Pro in the current folder.\n"
                          "  --kind sqlite     the database file \"data.db3\" of this folder (the default)\n"
                          "  --kind firebird   a server database (same as --server)\n");
}

QString MissingDatabaseMessage(const QString &absolutePath)
{
    return QStringLiteral("Не найден файл базы данных:\n%1\n\nDatabase file not found:\n%1").arg(absolutePath);
}

bool OpenDesktopDatabase(const QString &path)
{
    // Opening a file that is not there would create an empty database that
    // the upgrade cannot repair; tell the user which file was looked for.
    const QFileInfo fi(path);
    if (!fi.isFile()) {
        ui().message(nullptr, MissingDatabaseMessage(fi.absoluteFilePath()), UiSeam::Icon::Error);
        return false;
    }
    CreateDesktopDataModule(path);
    return true;
}

namespace {

// The server road (connection dialog, "connection.ini", the server's own
// upgrade) is not part of this program yet.
bool OpenServerDatabase()
{
    ui().message(nullptr,
                 QStringLiteral("Работа с серверной базой данных в этой версии недоступна.\n\n"
                                "The server database kind is not available in this version."),
                 UiSeam::Icon::Error);
    return false;
}

// Message boxes and the login dialog come and go before the main window is
// shown; none of them may end the program by being the last window closed.
class QuitOnLastWindowClosedOff {
public:
    QuitOnLastWindowClosedOff() : m_was(QApplication::quitOnLastWindowClosed())
    {
        QApplication::setQuitOnLastWindowClosed(false);
    }
    ~QuitOnLastWindowClosedOff() { QApplication::setQuitOnLastWindowClosed(m_was); }
    void restore() { QApplication::setQuitOnLastWindowClosed(m_was); }

private:
    bool m_was;
};

} // namespace

int RunProgram(const MainWindowFactory &createMainWindow, const QString &databasePath)
{
    QuitOnLastWindowClosedOff quitGuard;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<TLoginForm> login;
    int rc = 1;
    try {
        if (state().isServer()) {
            if (!OpenServerDatabase())
                return 1;
        } else {
            if (!OpenDesktopDatabase(databasePath))
                return 1;
            // Errors the upgrade does not absorb end start-up: it rolled back
            // everything it did, so the file is as it was.
            UpgradeSQLiteDatabase();
        }
        mainWindow.reset(createMainWindow());
        login = std::make_unique<TLoginForm>();
        if (ui().execDialog(login.get()) == QDialog::Accepted) {
            quitGuard.restore();
            mainWindow->show();
            rc = QApplication::exec();
        } else {
            rc = 0; // cancelled: the main window is never shown
        }
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        rc = 1;
    }
    login.reset();
    mainWindow.reset();
    FreeDataModule();
    return rc;
}
