/*
 * Gives each window test a fake UI and the report-state extension, and opens a main form whose
 * settings file sits in a fresh temporary folder. TearDown drops the form before the fake UI and
 * unregisters the extension before the database goes.
 */
#include "statewindowfixture.h"
#include "mainextension.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "reportextension.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>

void ProcessStateEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void StateWindowTest::SetUp()
{
    DesktopDb::SetUp();
    // On a skipped database neither the fake UI nor the extension is set up.
    if (IsSkipped())
        return;
    fake = std::make_unique<FakeUi>();
    RegisterReportStateExtension();
}

void StateWindowTest::TearDown()
{
    form.reset();
    fake.reset();
    UnregisterMainExtension(QStringLiteral("reportstate"));
    state().CurrentLanguageID = 0;
    DesktopDb::TearDown();
}

QString StateWindowTest::TempFolder(const QString &name) const
{
    // The counter is shared by every fixture, so each call gets a new folder, e.g. statemain1 then
    // statemain2.
    static std::atomic<int> n{0};
    const QString dir = QDir(TestTempDir()).filePath(name + QString::number(++n));
    QDir().mkpath(dir);
    return dir;
}

TMainForm &StateWindowTest::Open(int languageId)
{
    form = std::make_unique<TMainForm>();
    form->SettingsFileName = QDir(TempFolder(QStringLiteral("statemain"))).filePath(QStringLiteral("settings.ini"));
    state().CurrentLanguageID = languageId;
    state().CurrentUserID = 1;
    state().CurrentUserName = QStringLiteral("Администратор");
    form->show();
    ProcessStateEvents();
    return *form;
}
