// Every export and the import stopped from its progress window at each of
// its steps, on both kinds: the file that was there stays byte for byte
// (for the import, the database stays as it was), nothing is opened or
// said, and the program goes on: the same command run right after it
// completes.
#include "debttestutil.h"
#include "mainformfixture.h"
#include "xmltestutil.h"
#include "debtextension.h"
#include "exchangeextension.h"
#include "dateedit.h"
#include "frmexport.h"
#include "frmimport.h"
#include "xmlexchange.h"

#include "dmunit.h"
#include "encoding.h"
#include "mainextension.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"
#include "workingfolder.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never compares equal to
// the previous bytes.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 Count(const char *table)
{
    // The table name is formatted straight into the SQL, and every caller here passes a fixed
    // name.
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(QLatin1String(table)));
    st.exec();
    st.next();
    return st.toInt(QStringLiteral("N"));
}

// What an import may add: operations and the reference rows they name.
std::vector<qint64> StoredCounts()
{
    std::vector<qint64> n;
    // OPERATION comes first and ACCOUNT second. The import test reads after[0] and after[1] by
    // these positions.
    for (const char *t : {"OPERATION", "ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OCURRENCY", "OUSER"})
        n.push_back(Count(t));
    return n;
}

// Covers every date seeded in SetUp: January and February 2026.
const QDate kFrom(2025, 1, 1), kTo(2026, 12, 31);

class CancelSteps : public MainFormKinds {
protected:
    void SetUp() override
    {
        MainFormKinds::SetUp();
        // Nothing is registered or seeded when the base fixture skipped or failed, so TearDown
        // still runs against a consistent state.
        if (IsSkipped() || HasFailure())
            return;
        RegisterDebtPagesExtension();
        RegisterExchangeExtension();
        // One folder per kind, emptied first, so a desktop run and a server run never see each
        // other's files.
        folder = QDir(TestTempDir()).filePath(QStringLiteral("cancelsteps-%1").arg(server() ? "server" : "desktop"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SetWorkingFolder(folder);

        const qint64 bank = Insert(QStringLiteral("ACCOUNT"), {{"DESCRIPTION", QStringLiteral("Банк")}});
        // day is shared by both loops. It rises once per row, and the debts continue after the
        // five operations, eleven records in all.
        int day = 1;
        for (const auto &[type, description] : std::initializer_list<std::pair<int, const char *>>{
                 {1, "Оплата"}, {2, "Аренда <офиса>"}, {1, "Возврат & долг"}, {3, "Конвертация"}, {2, "Связь"}}) {
            // Braced initializers run left to right, so OPERDATE takes day before the increment
            // and the later fields see the new value. For the first row that gives 1 January, day
            // 2, ACCOUNTID bank (2 % 2 is 0), OPERNUMBER "2" and SUMTO 201.
            QVariantMap row{{"OPERTYPE", type},
                            {"OPERDATE", QDate(2026, 1, day++)},
                            {"DESCRIPTION", EncodeStoredText(QString::fromUtf8(description))},
                            {"ACCOUNTID", day % 2 ? qint64(1) : bank},
                            {"ARTICLEID", 1},
                            {"PROJECTID", 1},
                            {"CONTRAGENTID", 1},
                            {"PLAN", 0},
                            {"ISCOMMISSION", 0},
                            {"OUSERID", 1},
                            {"EDITOUSERID", 1},
                            {"OPERNUMBER", QString::number(day)},
                            {"EDITDATE", QStringLiteral("01.01.2026 10:00:00")}};
            // Type 1 gets only the arriving side, type 2 only the leaving side, and type 3 both.
            if (type != 2) {
                row[QStringLiteral("CURRTOID")] = 1;
                row[QStringLiteral("SUMTO")] = 100.5 * day;
                row[QStringLiteral("RATETO")] = 1;
            }
            if (type != 1) {
                row[QStringLiteral("CURRFROMID")] = 2;
                row[QStringLiteral("SUMFROM")] = 10.25 * day;
                row[QStringLiteral("RATEFROM")] = 1;
            }
            Insert(QStringLiteral("OPERATION"), row);
        }
        // The six debts take February 6 to 11, with day at 7 to 12. The first is "Долг 7" for 1750
        // on account 1.
        for (int type : {6, 6, 6, 7, 7, 7}) {
            TestDebt d;
            d.Type = type;
            d.OperDate = QDate(2026, 2, day++);
            d.Description = QStringLiteral("Долг %1").arg(day);
            d.Sum = 250 * day;
            d.Account = day % 2 ? 1 : bank;
            InsertDebt(d);
        }
    }
    void TearDown() override
    {
        // The form is destroyed before its extensions are unregistered.
        form.reset();
        UnregisterMainExtension(QStringLiteral("exchange"));
        UnregisterMainExtension(QStringLiteral("debtpages"));
        SetWorkingFolder({});
        MainFormKinds::TearDown();
    }

    // Runs `run` once whole to learn its steps, then stopped at each of
    // them: `check` says what must hold after a stop at `at`.
    void EachStep(const char *what, const std::function<void()> &run, const std::function<void(int at)> &before,
                  const std::function<void(int at)> &check)
    {
        // The first run is never stopped, so it counts every progress step the command has.
        fake->progressSteps = 0;
        fake->cancelAtStep = 0;
        run();
        const int steps = fake->progressSteps;
        // More than two steps are needed for stops at the first, middle and last step to be
        // different cases.
        ASSERT_GT(steps, 2) << what;
        for (int at = 1; at <= steps; ++at) {
            // Restores the state each check compares against, since the first whole run has
            // already changed it.
            before(at);
            fake->messages.clear();
            fake->openedUrls.clear();
            fake->progressSteps = 0;
            fake->cancelAtStep = at;
            run();
            // A stopped run must reach exactly the step it was stopped at and no further.
            EXPECT_EQ(fake->progressSteps, at) << what << ", stopped at " << at << " of " << steps;
            EXPECT_TRUE(fake->messages.isEmpty()) << what << " " << at << ": " << fake->messages.join(u'\n').toStdString();
            EXPECT_TRUE(fake->openedUrls.empty()) << what << " " << at;
            check(at);
        }
        // Not stopped, it goes on as before.
        fake->cancelAtStep = 0;
        fake->messages.clear();
        fake->openedUrls.clear();
        run();
    }

    QString folder;
};

// The list exports of the main window: the command and the file it writes.
struct ListCase {
    const char *command;
    const char *fileName;
};

} // namespace

TEST_P(CancelSteps, ListExportsStoppedAtEachStepLeaveThePreviousFile)
{
    TMainForm &f = Open(1, 1, QStringLiteral("Администратор"));
    f.ActionNullAccountExecute();
    // The explicit size keeps the bytes after the embedded NUL, which a plain C-string constructor
    // would drop.
    const QByteArray previous("previous \xFF\x00 bytes\r\n", 20);
    // Both debt exports write debt.xls, so each case overwrites the same file.
    for (const ListCase &c : {ListCase{"ActionExport", "operlist.xls"}, ListCase{"ActionExportDebt", "debt.xls"},
                              ListCase{"ActionExportDebtTo", "debt.xls"}}) {
        const QString path = QDir(folder).filePath(QLatin1String(c.fileName));
        EachStep(
            c.command, [&] { f.Execute(QLatin1String(c.command)); },
            [&](int) {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
                old.write(previous);
            },
            [&](int at) {
                EXPECT_EQ(ReadBytes(path), previous) << c.command << " stopped at " << at;
                // Exactly one file in the folder means a stopped export left no partial or
                // temporary file beside it.
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << c.command << " " << at;
            });
        // Only the unstopped runs replace the file and open it once.
        EXPECT_NE(ReadBytes(path), previous) << c.command;
        EXPECT_EQ(fake->openedUrls.size(), 1u) << c.command;
        // Removing the file keeps the folder at one file for the next case, whose file name may
        // differ.
        QFile::remove(path);
    }
}

TEST_P(CancelSteps, ListExportsCloseTheirProgressWindowBeforeTheFileIsOpened)
{
    TMainForm &f = Open(1, 1, QStringLiteral("Администратор"));
    f.ActionNullAccountExecute();
    for (const ListCase &c : {ListCase{"ActionExport", "operlist.xls"}, ListCase{"ActionExportDebt", "debt.xls"},
                              ListCase{"ActionExportDebtTo", "debt.xls"}}) {
        fake->openedUrls.clear();
        fake->progressOpenAtUrl.clear();
        fake->progressTexts.clear();
        f.Execute(QLatin1String(c.command));
        EXPECT_EQ(fake->progressTexts.size(), 1) << c.command;
        ASSERT_EQ(fake->openedUrls.size(), 1u) << c.command;
        // progressOpenAtUrl holds the number of open progress windows at each opening of a URL. It
        // must be zero for the single opening.
        EXPECT_EQ(fake->progressOpenAtUrl, std::vector<int>{0}) << c.command << ": a progress window was open";
        EXPECT_EQ(fake->progressOpen, 0) << c.command;
    }
}

TEST_P(CancelSteps, XmlExportAndImportStoppedAtEachStepChangeNothing)
{
    Open(1, 1, QStringLiteral("Администратор"));
    // The exchange file name is built from the folder and today's date, so it matches what the
    // export writes.
    const QString file = ExchangeFileName(folder, QDate::currentDate());
    {
        TExportForm window;
        window.edtDateFrom->setText(DateText(kFrom));
        window.edtDateTo->setText(DateText(kTo));
        window.btnNullClick();
        window.edtPath->setText(folder);
        window.FillOperations();
        // Every listed operation is checked, so the export writes all eleven seeded records.
        window.btnCheckAllClick();
        const QByteArray previous("<previous/>\r\n");
        EachStep(
            "XML export", [&] { window.btnExportClick(); },
            [&](int) {
                QFile old(file);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
                old.write(previous);
            },
            [&](int at) {
                EXPECT_EQ(ReadBytes(file), previous) << "XML export stopped at " << at;
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << at;
            });
        // EachStep clears the messages before the final run, so only that run's single success
        // message is left.
        EXPECT_EQ(fake->messages, QStringList{QStringLiteral("Экспорт операций успешно завершен !!!")});
        ASSERT_NE(ReadBytes(file), previous);
    }

    // The file names a new account, so a stopped import that kept anything
    // would show in the reference rows too.
    QByteArray document = ReadBytes(file);
    document.replace(AnsiWiden(QStringLiteral("Банк")).toUtf8(), AnsiWiden(QStringLiteral("Новый банк")).toUtf8());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(document);
    out.close();
    const std::vector<qint64> before = StoredCounts();
    // The import reads from the file named in the edit box, with native separators.
    TImportForm window;
    window.edtPath->setText(QDir::toNativeSeparators(file));
    std::vector<qint64> atStart;
    // Counts are taken right before each stopped run, because earlier whole runs have already
    // booked the file.
    EachStep(
        "XML import", [&] { window.btnImportClick(); }, [&](int) { atStart = StoredCounts(); },
        [&](int at) { EXPECT_EQ(StoredCounts(), atStart) << "import stopped at " << at; });
    EXPECT_EQ(fake->messages, QStringList{QStringLiteral("Импорт операций успешно завершен !!!")});
    // The first whole run and the last one booked the file; no stopped one did.
    const std::vector<qint64> after = StoredCounts();
    // Eleven records, none a transfer or with a commission: eleven rows a run.
    EXPECT_EQ(after[0], before[0] + 2 * 11);
    EXPECT_EQ(after[1], before[1] + 1); // the new account, created once
}

// Instantiates the suite for both kinds, which SetUp tells apart through server().
TOBRIX_BOTH_KINDS(CancelSteps);
