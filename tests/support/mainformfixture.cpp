/*
 * Provides test fixtures that open the main window on a fresh database. SetUp creates a fake UI
 * and a settings folder of its own for each test. Open builds the window, sets the program state's
 * language, user id and user name, and shows it. TearDown destroys the window, then the fake UI,
 * and resets the language before the base database fixture tears down. Free functions add users
 * with chosen MainForm rights and create settings folders; MainFormTest also writes and reads its
 * settings file.
 */
#include "mainformfixture.h"
#include "dmunit.h"
#include "mainextension.h"
#include "programstate.h"
#include "rights.h"
#include "statement.h"
#include "sessionusers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <atomic>

void UnregisterMainExtension(const QString &name)
{
    // Registering an empty installer under the same name takes the place of the real one.
    RegisterMainExtension(name, [](TMainWindow &) {});
}

void ProcessEvents()
{
    // Several passes let events posted while an earlier pass ran be handled too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void MainFormTest::SetUp()
{
    DesktopDb::SetUp();
    if (IsSkipped())
        return;
    fake = std::make_unique<FakeUi>();
    dir = NewSettingsDir();
}

void MainFormKinds::SetUp()
{
    BothKinds::SetUp();
    // If the base setup failed, no fake UI or settings path is made.
    if (IsSkipped() || HasFailure())
        return;
    fake = std::make_unique<FakeUi>();
    settings = QDir(NewSettingsDir()).filePath(QStringLiteral("settings.ini"));
}

void MainFormKinds::TearDown()
{
    // The window goes before the fake UI it may still use. The language is reset to 0 so the next
    // test starts from the same state.
    form.reset();
    fake.reset();
    state().CurrentLanguageID = 0;
    BothKinds::TearDown();
}

TMainForm &MainFormKinds::Open(int userId, int languageId, const QString &userName)
{
    form = OpenMainForm(settings, userId, languageId, userName);
    return *form;
}

QString NewSettingsDir()
{
    // The atomic counter gives each call its own folder within the process: main1, main2, and so
    // on.
    static std::atomic<int> n{0};
    const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("main%1").arg(++n));
    QDir().mkpath(dir);
    return dir;
}

void MainFormTest::TearDown()
{
    form.reset();
    fake.reset();
    state().CurrentLanguageID = 0;
    DesktopDb::TearDown();
}

QString MainFormTest::SettingsPath() const
{
    return QDir(dir).filePath(QStringLiteral("settings.ini"));
}

std::unique_ptr<TMainForm> OpenMainForm(const QString &settingsPath, int userId, int languageId,
                                        const QString &userName, long journalInsertRows)
{
    // Created before the login, as start-up does: still user 1.
    auto form = std::make_unique<TMainForm>(nullptr, TFirstLists::AtCreate, journalInsertRows);
    form->SettingsFileName = settingsPath;
    // The login state is set after construction and before show(), so the window is created as
    // user 1 but shown for the given user.
    state().CurrentLanguageID = languageId;
    state().CurrentUserID = userId;
    state().CurrentUserName = userName;
    form->show();
    ProcessEvents();
    return form;
}

TMainForm &MainFormTest::Open(int userId, int languageId, const QString &userName)
{
    form = OpenMainForm(SettingsPath(), userId, languageId, userName);
    return *form;
}

int AddMainFormUser(const QString &name, const QStringList &mainFormRights)
{
    Statement st(conn(), QStringLiteral("INSERT INTO OUSER (DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID) "
                                                 "VALUES (:D, '', '', 1, 1)"));
    st.bindText("D", name);
    // execInsert returns the new row's id. The user's login and password are left empty.
    const int id = int(st.execInsert(QStringLiteral("OUSER")));
    const int form = GetFormIDByName(QStringLiteral("MainForm"));
    for (const QString &r : mainFormRights)
        EXPECT_TRUE(SetActionRight(id, GetActionIDByName(r, form), 1)) << r.toStdString();
    return id;
}

int MainFormTest::AddUser(const QString &name, const QStringList &mainFormRights)
{
    return AddMainFormUser(name, mainFormRights);
}

void MainFormTest::WriteSettings(const QString &text)
{
    QFile f(SettingsPath());
    // Truncate, so nothing of a longer old file stays behind.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

QString MainFormTest::ReadSettings() const
{
    QFile f(SettingsPath());
    // A settings file that does not exist reads as empty text.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
