#include "startup.h"
#include "errormessage.h"
#include "connectionlost.h"
#include "connectionsettings.h"
#include "databasebusy.h"
#include "databasefile.h"
#include "dmunit.h"
#include "frmconnecttodb.h"
#include "frmlogin.h"
#include "programstate.h"
#include "uiseam.h"
#include "upgrade.h"
#include "upgradeserver.h"

#include <QApplication>
#include <QComboBox>
#include <QSocketNotifier>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// The signal handler only writes a byte; the message loop does the rest.
int g_termination[2] = {-1, -1};

void OnTermination(int)
{
    const char c = 1;
    (void)!::write(g_termination[1], &c, 1);
}

// After the client library may have put its own handler in place.
void ReassertTermination()
{
    if (g_termination[0] >= 0)
        EndOnTermination();
}

} // namespace

void EndOnTermination()
{
    if (g_termination[0] < 0) {
        if (::pipe2(g_termination, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto *notifier = new QSocketNotifier(g_termination[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char buf[16];
            while (::read(g_termination[0], buf, sizeof buf) > 0) {
            }
            QApplication::closeAllWindows();
            QCoreApplication::exit(0);
        });
    }
    struct sigaction sa = {};
    sa.sa_handler = OnTermination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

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
            o.databaseKind = DbKind::SQLite;
        } else if (kind.compare(QLatin1String("firebird"), Qt::CaseInsensitive) == 0) {
            o.databaseKind = DbKind::FireBird;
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
                          "  --kind firebird   a server database (same as --server), asked for in a dialog and\n"
                          "                    remembered in \"connection.ini\" of this folder\n"
                          "  --help            this text\n");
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

enum class ServerRoad { LoggedIn, Cancelled };

// The server road up to the login: the connection dialog filled from
// "connection.ini", the confirmed place written back (no password: there is
// none to keep) and the data module on it, then the login, which opens the
// connection as the user's own account. A server that cannot be reached or
// cannot open the database is told and the dialog comes back, as the user
// left it. Cancel in either dialog writes nothing more and opens nothing.
ServerRoad LogInToServer(std::unique_ptr<TConnectToDBForm> &dialog, std::unique_ptr<TLoginForm> &login)
{
    ProgramState &s = state();
    dialog = std::make_unique<TConnectToDBForm>();
    ReadConnectionSettings(s.HostName, s.DatabaseName, s.IsLocalServer, s.ProtocolName);
    dialog->edtHostName->setText(s.HostName);
    dialog->edtDatabaseName->setText(s.DatabaseName);
    dialog->cmbServer->setCurrentIndex(ServerChoiceFromSetting(s.IsLocalServer));
    for (;;) {
        if (ui().execDialog(dialog.get()) != QDialog::Accepted)
            return ServerRoad::Cancelled;
        WriteConnectionSettings(dialog->edtHostName->text(), dialog->edtDatabaseName->text(),
                                QString::number(dialog->cmbServer->currentIndex()), QStringLiteral("1"));
        CreateServerDataModule(s.HostName, s.DatabaseName, QString(), QString());
        login = std::make_unique<TLoginForm>();
        const int result = ui().execDialog(login.get());
        if (result == QDialog::Accepted) {
            ReassertTermination();
            return ServerRoad::LoggedIn;
        }
        login.reset();
        FreeDataModule();
        if (result != TLoginForm::BackToConnection)
            return ServerRoad::Cancelled;
    }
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

int RunProgram(DbKind kind, const MainWindowFactory &createMainWindow, const QString &databasePath)
{
    QuitOnLastWindowClosedOff quitGuard;
    std::unique_ptr<TConnectToDBForm> connectDialog; // freed when the road ends
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<TLoginForm> login;
    int rc = 1;
    try {
        if (kind == DbKind::FireBird) {
            if (LogInToServer(connectDialog, login) == ServerRoad::Cancelled)
                return 0;
            // Only the administrator may change the schema. A failure leaves
            // the database at its old version, every step safe to run again:
            // the error is shown and start-up ends. Another user meeting an
            // older database is told to ask the administrator.
            if (state().CurrentUserID == 1)
                UpgradeFirebirdDatabase();
            else
                CheckServerDatabaseForUser();
            mainWindow.reset(createMainWindow());
            quitGuard.restore();
            mainWindow->show();
            rc = QApplication::exec();
        } else {
            if (!OpenDesktopDatabase(databasePath))
                return 1;
            const QString absolutePath = QFileInfo(databasePath).absoluteFilePath();
            const DatabaseFileCheck file = CheckDatabaseFile(databasePath);
            if (file.state != DatabaseFileState::Usable && file.state != DatabaseFileState::ReadOnly) {
                ui().message(nullptr, DatabaseFileMessage(file.state, absolutePath, file.language),
                             UiSeam::Icon::Error);
                FreeDataModule();
                return 1;
            }
            // Another program holding the file: a short wait, then a plain
            // message, before the program's connection reads or writes.
            const DesktopLockProbe lock = ProbeDesktopDatabase(databasePath);
            if (!lock.free) {
                ui().message(nullptr, DatabaseInUseMessage(QFileInfo(databasePath).absoluteFilePath(), lock.language),
                             UiSeam::Icon::Error);
                FreeDataModule();
                return 1;
            }
            // Errors the upgrade does not absorb end start-up: it rolled back
            // everything it did, so the file is as it was. A database of a
            // newer version ends start-up here too, untouched.
            const bool readOnly = file.state == DatabaseFileState::ReadOnly;
            if (readOnly) {
                // The user may go on to look; every write is refused, naming the file.
                ui().message(nullptr, DatabaseFileMessage(file.state, absolutePath, file.language),
                             UiSeam::Icon::Warning);
                conn().setWriteRefusal(ReadOnlyWriteRefusal(absolutePath, file.language));
            }
            // A current read-only file needs nothing from the upgrade (which
            // would begin a write); an older one cannot be brought up and the
            // refusal ends start-up.
            if (!(readOnly && file.version == kDesktopSchemaVersion))
                UpgradeSQLiteDatabase();
            mainWindow.reset(createMainWindow());
            login = std::make_unique<TLoginForm>();
            if (ui().execDialog(login.get()) == QDialog::Accepted) {
                quitGuard.restore();
                mainWindow->show();
                rc = QApplication::exec();
            } else {
                rc = 0; // cancelled: the main window is never shown
            }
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
