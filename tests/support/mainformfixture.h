#pragma once
// A main window on a fresh desktop database, shown the way start-up shows
// it after a login, with "settings.ini" in a folder of its own.
#include "fakeui.h"
#include "frmmain.h"
#include "testdb.h"

#include <QString>
#include <memory>

// Takes a subsystem's extension out of the windows made from now on: its
// installer is replaced by one that installs nothing.
void UnregisterMainExtension(const QString &name);

class MainFormTest : public DesktopDb {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in as the user (1 Russian, 2 English), creates and shows the window.
    TMainForm &Open(int userId = 1, int languageId = 1, const QString &userName = QStringLiteral("Администратор"));
    // A user with exactly the granted registry commands of "MainForm".
    int AddUser(const QString &name, const QStringList &mainFormRights);
    void WriteSettings(const QString &text);
    QString ReadSettings() const;
    QString SettingsPath() const;

    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<TMainForm> form;
    QString dir;
};

// A main window on either kind's fresh database, opened by Open() with
// "settings.ini" in a folder of its own (`settings`).
class MainFormKinds : public BothKinds {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in as the user (1 Russian, 2 English), creates and shows the window.
    TMainForm &Open(int userId = 1, int languageId = 1, const QString &userName = QStringLiteral("Кассир"));

    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<TMainForm> form;
    QString settings;
};

void ProcessEvents();

// Creates the main window (before the login, as start-up does), logs in as
// the user and shows it; "settings.ini" is the given file. The journal puts
// in `journalInsertRows` rows a step while the rest of its order comes.
std::unique_ptr<TMainForm> OpenMainForm(const QString &settingsPath, int userId, int languageId,
                                        const QString &userName, long journalInsertRows = TListSteps().InsertRows);
// A user with exactly the granted registry commands of "MainForm".
int AddMainFormUser(const QString &name, const QStringList &mainFormRights);
// A folder of its own for one test's "settings.ini".
QString NewSettingsDir();
