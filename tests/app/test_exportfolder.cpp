// Every export through its own command, as a user gives it: where the file
// lands and what the user is told when it cannot be opened or written.
#include "debtextension.h"
#include "dmunit.h"
#include "exchangeextension.h"
#include "fakeui.h"
#include "frmaccountsstate.h"
#include "frmcalculatereport.h"
#include "frmmain.h"
#include "fsconditions.h"
#include "gridexport.h"
#include "mainextension.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "reportextension.h"
#include "statement.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The order must match the order in which ExportEverything produces the files, because the tests
// pair messages[i] with kExportFiles[i].
const QStringList kExportFiles{"operlist.xls", "debt.xls", "accountreport.xls", "report.html", "report.xls"};

// Starts the main window with a temporary folder as the current directory and registers the
// extensions whose commands export. TearDown undoes these steps in reverse.
class Exports : public DesktopDb {
protected:
    // The temporary folder and everything written into it are removed when the fixture is
    // destroyed.
    QTemporaryDir work;
    QString previousDir;
    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<TMainForm> form;
    qint64 reportId = 0;

    void SetUp() override
    {
        DesktopDb::SetUp();
        // After a skip nothing else is prepared; TearDown copes with the null members and the
        // empty previousDir.
        if (IsSkipped())
            return;
        ASSERT_TRUE(work.isValid());
        // The working folder, as the program is started in it.
        previousDir = QDir::currentPath();
        // The previous directory is saved first so that TearDown can restore it.
        QDir::setCurrent(work.path());
        fake = std::make_unique<FakeUi>();
        RegisterDebtPagesExtension();
        RegisterReportStateExtension();
        RegisterExchangeExtension();
        state().CurrentUserID = 1;
        state().CurrentLanguageID = 1;
        // One journal row, so that the journal export has something to write.
        Statement(conn(),
                  "INSERT INTO OPERATION (OPERTYPE, OPERDATE, DESCRIPTION, ACCOUNTID, ARTICLEID, PROJECTID, "
                  "CONTRAGENTID, CURRTOID, SUMTO, RATETO, PLAN, ISCOMMISSION, OUSERID, EDITOUSERID) "
                  "VALUES (1, '2026-03-05', '', 1, 1, 1, 1, 1, 100, 1, 0, 0, 1, 1)")
            .exec();
        Statement report(conn(),
                         "INSERT INTO REPORT (DESCRIPTION, PERIODFLAG, LASTDAYS, INCOMEFLAG, OUTCOMEFLAG, "
                         "OPERINCOMEFLAG, OPEROUTCOMEFLAG, OPERCONVERTFLAG, OPERTRANSFERFLAG, OPERDEBTFROMFLAG, "
                         "OPERDEBTTOFLAG, SHOWPROJECTS, SHOWARTICLES, SHOWCONTRAGENTS, SHOWOPERATIONS, DEVIDEINCOME, "
                         "PLANFLAG, TOCURR, REPORTCURRID, RATEFLAG, OUSERID, EDITOUSERID) "
                         "VALUES ('r', 1, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 2, 1, 1, 1)");
        // The new row's id, used later by ShowReportResult.
        reportId = report.execInsert("REPORT");
        form = std::make_unique<TMainForm>();
        // Keeps the main window's settings file out of the working folder whose contents are
        // checked.
        form->SettingsFileName = QDir(TestTempDir()).filePath(QStringLiteral("exports-settings.ini"));
        form->show();
        // Three event passes let the work deferred after show run before the tests start.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the extensions and the fake UI it may use still exist.
        form.reset();
        for (const char *name : {"exchange", "reportstate", "debtpages"})
            UnregisterMainExtension(QString::fromLatin1(name));
        fake.reset();
        // Empty when SetUp returned early, before the directory was changed.
        if (!previousDir.isEmpty())
            QDir::setCurrent(previousDir);
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }

    // The five exports, each through the command or button the user has.
    void ExportEverything()
    {
        form->Execute(QStringLiteral("ActionExport"));
        form->Execute(QStringLiteral("ActionExportDebt"));
        // The handler stands in for the user in the named window: it clicks the export button and
        // closes the window as accepted.
        fake->onDialog("AccountsStateForm", [](QDialog *d) {
            static_cast<TAccountsStateForm *>(d)->btnExportExcel->click();
            return int(QDialog::Accepted);
        });
        form->Execute(QStringLiteral("ActionShowAccountsState"));
        fake->onDialog("CalculateReportForm", [](QDialog *d) {
            auto *f = static_cast<TCalculateReportForm *>(d);
            f->btnExportHTML->click();
            // HTML before Excel, matching report.html before report.xls in kExportFiles.
            f->btnExportExcel->click();
            return int(QDialog::Accepted);
        });
        ShowReportResult(form.get(), reportId);
    }
    QString InWork(const QString &name) const { return QDir(work.path()).filePath(name); }
};

TEST_F(Exports, EveryFileIsWrittenInTheWorkingFolderAndNoneBesideTheProgram)
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    // Files from an earlier run beside the program would otherwise fail the check that nothing is
    // written there.
    for (const QString &name : kExportFiles)
        QFile::remove(programFolder.filePath(name)); // left by an older build

    ExportEverything();
    // A successful run tells the user nothing.
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join("\n").toStdString();
    QStringList opened;
    for (const QUrl &u : fake->openedUrls)
        opened << u.toLocalFile();
    QStringList expected;
    for (const QString &name : kExportFiles) {
        EXPECT_TRUE(QFile::exists(InWork(name))) << name.toStdString();
        EXPECT_FALSE(QFile::exists(programFolder.filePath(name))) << name.toStdString();
        expected << InWork(name);
    }
    // Every written file is opened, one per export, in export order.
    EXPECT_EQ(opened, expected) << "each written file, opened from the working folder";
}

TEST_F(Exports, AFileNothingCanOpenIsNamedWithItsFullPath)
{
    // Every attempt to open a file now fails, so each export gives one message, and the written
    // file is expected to stay.
    fake->openUrlResult = false;
    ExportEverything();
    ASSERT_EQ(fake->messages.size(), kExportFiles.size()) << fake->messages.join("\n").toStdString();
    for (qsizetype i = 0; i < kExportFiles.size(); ++i) {
        const QString path = QDir::toNativeSeparators(InWork(kExportFiles[i]));
        EXPECT_TRUE(fake->messages[i].contains(path)) << fake->messages[i].toStdString();
        EXPECT_TRUE(QFile::exists(path)) << "the written file stays";
    }
}

TEST_F(Exports, AFolderThatCannotTakeTheFileSaysWhy)
{
    // No permission: every export names its file and the cause.
    {
        // The folder is unwritable only inside this block.
        UnwritableFolder locked(work.path());
        ExportEverything();
    }
    ASSERT_EQ(fake->messages.size(), kExportFiles.size()) << fake->messages.join("\n").toStdString();
    for (qsizetype i = 0; i < kExportFiles.size(); ++i) {
        const QString &m = fake->messages[i];
        EXPECT_TRUE(m.contains(QDir::toNativeSeparators(InWork(kExportFiles[i])))) << m.toStdString();
        // Russian text, because SetUp set language 1.
        EXPECT_TRUE(m.contains(QStringLiteral("нет прав на запись"))) << m.toStdString();
        EXPECT_FALSE(QFile::exists(InWork(kExportFiles[i])));
    }
    EXPECT_TRUE(fake->openedUrls.empty()) << "nothing is opened";

    // No space: a working folder on a full file system, in English.
    FullFolder full;
    // Only a failure to mount the full file system skips the test. Any other failure stops it at
    // the next assertion.
    if (!full.ok() && full.why().startsWith("cannot mount")) {
        GTEST_SKIP() << full.why().toStdString();
    }
    full.fill();
    ASSERT_TRUE(full.ok()) << full.why().toStdString();
    QDir::setCurrent(full.path());
    // Language 2, so the message is expected in English.
    state().CurrentLanguageID = 2;
    fake->messages.clear();
    form->Execute(QStringLiteral("ActionExport"));
    // Back in the temporary folder before any assertion below can end the test.
    QDir::setCurrent(work.path());
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(fake->messages[0].contains(QDir(full.path()).filePath("operlist.xls"))) << fake->messages[0].toStdString();
    EXPECT_TRUE(fake->messages[0].contains(QStringLiteral("no space left"))) << fake->messages[0].toStdString();
}

} // namespace
