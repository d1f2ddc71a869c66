// The journal and debt exports of a varied database, byte for byte against
// documents kept beside this test: any change in how the rows are read,
// sorted, formatted or written shows up as a difference.
#include "debttestutil.h"
#include "mainformfixture.h"
#include "debtexport.h"
#include "debtextension.h"
#include "debtlists.h"
#include "exchangeextension.h"
#include "gridexport.h"
#include "userparam.h"
#include "xmlexchange.h"

#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "mainextension.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <QDir>
#include <QTableView>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The moment the debt figures are worked out for: the documents kept here
// were written at it.
const QDateTime kMoment(QDate(2026, 3, 31), QTime(12, 0));

// Inserts a row holding only a description and the user keys into the named table and returns its
// key. The table name is spliced into the SQL text.
qint64 AddNamed(const char *table, const QString &name)
{
    Statement st(conn(), QStringLiteral("INSERT INTO %1 (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)")
                                      .arg(QLatin1String(table)));
    st.bindText("D", name);
    return st.execInsert(QString::fromLatin1(table));
}

// Fill lists its fields in declaration order, so the order here decides what each position in Fill
// means.
struct Op {
    int Type;
    QDate Date;
    QString Description;
    // TAccount 0 is stored as NULL.
    qint64 Account, TAccount;
    qint64 CurrFrom;
    double SumFrom;
    qint64 CurrTo;
    double SumTo;
    // An invalid QVariant is stored as NULL.
    QVariant Article, Project, Contragent;
    int Plan = 0;
    // OperID 0 is stored as NULL; otherwise it links the row to another operation.
    qint64 OperID = 0;
    int Commission = 0;
};

qint64 AddOperation(const Op &o)
{
    // The plan column's name comes from PlanColumn(). OPERNUMBER, the rates and EDITDATE are
    // fixed, so the documents come out the same on every run.
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OPERDATE, OPERNUMBER, DESCRIPTION, ACCOUNTID, "
                                "TACCOUNTID, ARTICLEID, PROJECTID, CONTRAGENTID, CURRFROMID, SUMFROM, RATEFROM, "
                                "CURRTOID, SUMTO, RATETO, %1, OPERID, ISCOMMISSION, OUSERID, EDITOUSERID, EDITDATE) "
                                "VALUES (:T, :D, '7', :DESC, :ACC, :TACC, :ART, :PRJ, :CTR, :CF, :SF, 1, :CT, :ST, 1, "
                                ":PLAN, :OPERID, :COMM, 1, 1, '02.03.2026 09:00:00')")
                     .arg(PlanColumn()));
    // 0 becomes a typed Int null, so the database gets NULL rather than a zero key.
    auto idOrNull = [](qint64 v) { return v ? QVariant(v) : QVariant(QMetaType(QMetaType::Int)); };
    st.bindInt("T", o.Type)
        .bindDate("D", o.Date)
        .bindText("DESC", EncodeStoredText(o.Description))
        .bindInt("ACC", o.Account)
        .bind("TACC", idOrNull(o.TAccount))
        .bind("ART", o.Article.isValid() ? o.Article : QVariant(QMetaType(QMetaType::Int)))
        .bind("PRJ", o.Project.isValid() ? o.Project : QVariant(QMetaType(QMetaType::Int)))
        .bind("CTR", o.Contragent.isValid() ? o.Contragent : QVariant(QMetaType(QMetaType::Int)))
        .bindInt("CF", o.CurrFrom)
        .bindDouble("SF", o.SumFrom)
        .bindInt("CT", o.CurrTo)
        .bindDouble("ST", o.SumTo)
        .bindInt("PLAN", o.Plan)
        .bind("OPERID", idOrNull(o.OperID))
        .bindInt("COMM", o.Commission);
    return st.execInsert(QStringLiteral("OPERATION"));
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike; ExpectDocument checks for that.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ExportFiles : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // A skipped base setup leaves no database, so nothing is registered or filled.
        if (IsSkipped())
            return;
        RegisterDebtPagesExtension();
        RegisterExchangeExtension();
        folder = QDir(TestTempDir()).filePath(QStringLiteral("exportfiles"));
        // The folder is emptied each time, so a stale file can neither stand in for one the export
        // failed to write nor be counted by the file-list checks.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SetWorkingFolder(folder);
        Fill();
    }
    void TearDown() override
    {
        // The form goes before the extensions it was built with are unregistered.
        form.reset();
        UnregisterMainExtension(QStringLiteral("exchange"));
        UnregisterMainExtension(QStringLiteral("debtpages"));
        SetWorkingFolder({});
        MainFormTest::TearDown();
    }

    void Fill()
    {
        // Names with <, &, > and quotes test how each document escapes text.
        const qint64 bank = AddNamed("ACCOUNT", QStringLiteral("Банк <&> \"кавычки\""));
        const qint64 eur = AddNamed("OCURRENCY", QStringLiteral("EUR"));
        const qint64 art = AddNamed("ARTICLE", QStringLiteral("Аренда"));
        const qint64 prj = AddNamed("PROJECT", QStringLiteral("Стройка"));
        const qint64 ctr = AddNamed("CONTRAGENT", QStringLiteral("ООО \"Ромашка\" & Co"));

        // Incomes, outcomes, a conversion, a transfer's two legs, a planned
        // row, a commission row, amounts that group, round and vanish.
        const qint64 income = AddOperation({1, QDate(2026, 1, 5), QStringLiteral("   Оплата аренды"), 1, 0, 0, 0, 1,
                                            1234.5, 1, 1, 1});
        // Commission row: Commission = 1, linked to the income through OperID.
        AddOperation({2, QDate(2026, 1, 5), QStringLiteral("Комиссия банка"), 1, 0, 1, 12.34, 0, 0, 1, 1, 1, 0,
                      income, 1});
        // Trailing spaces and markup characters in the description; article, project and
        // contragent are left NULL.
        AddOperation({2, QDate(2026, 1, 6), QStringLiteral("Покупка & <офис>  "), 1, 0, 2, 0.5, 0, 0, {}, {}, {}});
        // Conversion of 1,000,000 in currency 1 into 12345.678 in currency 2.
        AddOperation({3, QDate(2026, 1, 7), QStringLiteral("Конвертация"), 1, 0, 1, 1000000, 2, 12345.678, art,
                      prj, ctr});
        // The transfer's out leg; the in leg can name it only after it exists.
        const qint64 out = AddOperation({4, QDate(2026, 1, 8), QStringLiteral("Перевод в банк"), 1, bank, eur, 99.99,
                                         0, 0, 1, 1, 1});
        const qint64 in = AddOperation({5, QDate(2026, 1, 8), QStringLiteral("Перевод в банк"), bank, 1, 0, 0, eur,
                                        99.99, 1, 1, 1, 0, out});
        // Points the out leg back at the in leg, which got its key only after the out leg was
        // inserted.
        Statement(conn(), QStringLiteral("UPDATE OPERATION SET OPERID=%1 WHERE ID=%2").arg(in).arg(out))
            .exec();
        // Plan = 1 and an amount in the hundreds of billions, to test grouping.
        AddOperation({1, QDate(2026, 2, 1), QStringLiteral("План: invoice №17"), bank, 0, 0, 0, 1,
                      123456789012.34, art, prj, ctr, 1});
        // Empty description and 0.004, which disappears at two decimals.
        AddOperation({1, QDate(2026, 2, 2), QString(), 1, 0, 0, 0, 2, 0.004, 1, {}, ctr});
        AddOperation({2, QDate(2025, 12, 31), QStringLiteral("Старый год"), bank, 0, 2, 1000, 0, 0, art, 1, 1});

        // Debts of both kinds: open, overdue, repaid, a partial repayment's
        // chain, rates by day, week, month and year, fines.
        TestDebt d;
        d.OperDate = QDate(2026, 3, 1);
        d.DateTo = QDate(2026, 3, 20);
        d.Description = QStringLiteral("  Заём Ивану");
        d.Sum = 1000;
        d.Percent = 36.5;
        d.Fine = 5;
        d.Paid = 400;
        d.State = 3;
        d.ReturnDate = QDate(2026, 3, 25);
        // Partly repaid debt (400 of 1000); its key becomes the OperID of the remainder debt
        // below.
        const qint64 first = InsertDebt(d);
        TestDebt rest = d;
        rest.OperDate = QDate(2026, 3, 25);
        rest.DateTo = QDate(2026, 3, 30);
        rest.Description = QStringLiteral("остаток <долга>");
        rest.Sum = 624;
        rest.Percent = 1;
        rest.InPeriod = 1;
        rest.Fine = 0;
        rest.Paid = 0;
        rest.State = 1;
        rest.ReturnDate = QDate();
        rest.OperID = first;
        InsertDebt(rest);
        TestDebt repaid;
        repaid.OperDate = QDate(2025, 11, 1);
        repaid.DateTo = QDate(2026, 1, 1);
        repaid.ReturnDate = QDate(2026, 1, 10);
        repaid.State = 2;
        repaid.Sum = 2500000.75;
        repaid.Currency = eur;
        repaid.Percent = 2;
        repaid.InPeriod = 3;
        repaid.Fine = 10;
        repaid.Paid = 2600000;
        repaid.Account = bank;
        repaid.Article = art;
        repaid.Contragent = ctr;
        InsertDebt(repaid);
        TestDebt open;
        open.OperDate = QDate(2026, 3, 31);
        open.DateTo = QDate(2026, 6, 30);
        open.Description = QStringLiteral("Новый & открытый");
        open.Sum = 50;
        InsertDebt(open);
        TestDebt ours;
        // Type 7 debts, unlike the others here.
        ours.Type = 7;
        ours.OperDate = QDate(2026, 2, 1);
        ours.DateTo = QDate(2026, 3, 1);
        ours.Description = QStringLiteral("Кредит банка");
        ours.Sum = 300000;
        ours.Currency = 2;
        ours.Percent = 0.5;
        ours.InPeriod = 2;
        ours.Fine = 100;
        ours.Account = bank;
        ours.Project = prj;
        InsertDebt(ours);
        TestDebt ours2 = ours;
        ours2.OperDate = QDate(2026, 3, 10);
        ours2.DateTo = QDate(2026, 12, 31);
        ours2.Description = QStringLiteral("Займ у партнёра");
        ours2.Sum = 7777.77;
        ours2.Currency = 1;
        ours2.Percent = 0;
        ours2.Fine = 0;
        ours2.State = 2;
        ours2.ReturnDate = QDate(2026, 3, 15);
        ours2.Paid = 7777.77;
        InsertDebt(ours2);

        // Kept for the prepare functions, which set filters by these keys.
        bankId = bank;
        articleId = art;
    }

    // Runs the export command and compares its file with the kept document.
    void ExpectDocument(const QString &command, const QString &fileName, const QString &kept)
    {
        // Removed first, so a command that writes nothing fails instead of passing on an old file.
        const QString written = QDir(folder).filePath(fileName);
        QFile::remove(written);
        form->Execute(command);
        const QByteArray actual = ReadBytes(written);
        ASSERT_FALSE(actual.isEmpty()) << "nothing written by " << command.toStdString();
        const QString keptPath = QStringLiteral(TOBRIX_SOURCE_DIR "/tests/exchange/data/") + kept;
        const QByteArray expected = ReadBytes(keptPath);
        if (actual == expected)
            return;
        // Kept after the run, for a look at what changed.
        const QString diffs = QDir::temp().filePath(QStringLiteral("tobrix-export-diffs"));
        QDir().mkpath(diffs);
        const QString copy = QDir(diffs).filePath(kept);
        QFile out(copy);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
        const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
        qsizetype i = 0;
        // i counts the matching leading lines; it is reported 1-based, and value() gives an empty
        // line past either end.
        while (i < a.size() && i < e.size() && a[i] == e[i])
            ++i;
        ADD_FAILURE() << kept.toStdString() << " differs from line " << i + 1 << ":\n  kept:    "
                      << e.value(i).toStdString() << "\n  written: " << a.value(i).toStdString()
                      << "\n(the written document is " << copy.toStdString() << ")";
    }

    void FixDebtMoment()
    {
        // The pages' export commands, as the program installs them, at one
        // moment of the kept documents.
        TMainForm *f = form.get();
        // The handlers are replaced so the debt figures are worked out at kMoment instead of now;
        // otherwise interest and fines would change from day to day.
        f->SetHandler(QStringLiteral("ActionExportDebt"), [f] { ActionExportDebtExecute(*f, false, kMoment); });
        f->SetHandler(QStringLiteral("ActionExportDebtTo"), [f] { ActionExportDebtExecute(*f, true, kMoment); });
    }

    QString folder;
    qint64 bankId = 0, articleId = 0;
};

} // namespace

// One kept document: how the window is set before its export command runs.
struct KeptDocument {
    // File name under tests/exchange/data to compare against.
    const char *kept;
    const char *command;
    const char *fileName;
    // Sets the window up before the command runs; it gets the ids saved by Fill.
    void (*prepare)(TMainForm &f, qint64 bankId, qint64 articleId);
};

// Every account, sorted by the income column (descending) as two clicks on
// its title leave it.
void AllAccountsByIncome(TMainForm &f)
{
    // Every account, before the column-4 clicks set the order.
    f.ActionNullAccountExecute();
    f.GridTitleClick(f.JournalPage, 4);
    f.GridTitleClick(f.JournalPage, 4);
}

const KeptDocument kKeptDocuments[] = {
    // Every account, in the window's first order, then by income amount.
    {"operlist-all-ru.xls", "ActionExport", "operlist.xls",
     [](TMainForm &f, qint64, qint64) { f.ActionNullAccountExecute(); }},
    {"operlist-all-bysum-ru.xls", "ActionExport", "operlist.xls",
     [](TMainForm &f, qint64, qint64) { AllAccountsByIncome(f); }},
    // Both debt pages, each in an order of its own.
    {"debt-owed-ru.xls", "ActionExportDebt", "debt.xls", [](TMainForm &, qint64, qint64) {}},
    {"debt-ours-ru.xls", "ActionExportDebtTo", "debt.xls",
     [](TMainForm &f, qint64, qint64) { f.GetDebtToRecords(0, QStringLiteral("SUMTO"), QStringLiteral("DESC")); }},
    // English, with saved filters: the journal of account 1 in January for
    // one currency, the debts owed to us of one account and article.
    {"operlist-acc1-en.xls", "ActionExport", "operlist.xls",
     [](TMainForm &f, qint64, qint64) {
         AllAccountsByIncome(f);
         // Set before the filter is stored and the journal reloaded, so the captions come out in
         // English.
         state().CurrentLanguageID = 2;
         TJournalFilter jf;
         jf.ISINTERVAL = 1;
         jf.DATEFROM = QStringLiteral("01.01.2026");
         jf.DATETO = QStringLiteral("31.01.2026");
         jf.ISCURRENCY = 1;
         jf.CURRENCYID = 1;
         // The filter is saved, then FillAccounts and GetRecords reload the journal so it applies.
         StoreJournalFilter(1, 1, jf, false);
         f.FillAccounts(1);
         f.GetRecords(0, 1, f.Sort.Field, f.Sort.Order);
     }},
    {"debt-owed-en.xls", "ActionExportDebt", "debt.xls",
     [](TMainForm &f, qint64 bankId, qint64 articleId) {
         state().CurrentLanguageID = 2;
         TDebtFilter df;
         df.ISACCOUNT = 1;
         df.ACCOUNTID = bankId;
         df.ISARTICLE = 1;
         df.ARTICLEID = articleId;
         StoreDebtFilter(1, df);
         f.GetDebtRecords(0, QStringLiteral("CONTRAGENTDESC"), QStringLiteral("ASC"));
     }},
    {"debt-owed-bydesc-en.xls", "ActionExportDebt", "debt.xls",
     [](TMainForm &f, qint64, qint64) {
         state().CurrentLanguageID = 2;
         f.GetDebtRecords(0, QStringLiteral("DESCRIPTION"), QStringLiteral("DESC"));
     }},
};

// ExportFiles run once for each KeptDocument.
class KeptExportFiles : public ExportFiles, public ::testing::WithParamInterface<KeptDocument> {};

TEST_P(KeptExportFiles, DocumentStaysByteForByteTheSame)
{
    TMainForm &f = Open(1, 1);
    // After Open, which creates the form whose handlers it replaces.
    FixDebtMoment();
    const KeptDocument &d = GetParam();
    d.prepare(f, bankId, articleId);
    ExpectDocument(QString::fromLatin1(d.command), QString::fromLatin1(d.fileName), QString::fromLatin1(d.kept));
}

INSTANTIATE_TEST_SUITE_P(Documents, KeptExportFiles, ::testing::ValuesIn(kKeptDocuments),
                         [](const ::testing::TestParamInfo<KeptDocument> &info) {
                             QString name = QString::fromLatin1(info.param.kept);
                             // Drops ".xls" and swaps hyphens for underscores:
                             // "operlist-all-ru.xls" gives the test name "operlist_all_ru".
                             name.chop(4);
                             return name.replace(u'-', u'_').toStdString();
                         });

// An export stopped from its progress window at its first step, halfway and
// at its last (every row written, the file not yet in place) leaves the file
// that was there byte for byte, nothing beside it, and opens nothing.
struct StoppedExport {
    const char *command;
    const char *fileName;
    int language;
    const char *progressText;
};

class StoppedExports : public ExportFiles, public ::testing::WithParamInterface<StoppedExport> {};

TEST_P(StoppedExports, LeaveThePreviousFileByteForByte)
{
    const StoppedExport &e = GetParam();
    TMainForm &f = Open(1, e.language);
    FixDebtMoment();
    f.ActionNullAccountExecute();
    const QString path = QDir(folder).filePath(QString::fromLatin1(e.fileName));
    // Every step once, to learn how many there are.
    f.Execute(QString::fromLatin1(e.command));
    // The fake counts progress steps; an unstopped run gives the total the stop points are taken
    // from.
    const int steps = fake->progressSteps;
    ASSERT_GT(steps, 2);
    EXPECT_EQ(fake->progressTexts, QStringList{QString::fromUtf8(e.progressText)});
    ASSERT_EQ(fake->openedUrls.size(), 1u);

    // The explicit length 20 keeps the embedded zero byte; 3 << 20 adds 3,145,728 bytes of 'x'.
    QByteArray previous("previous \xFF\x00 bytes\r\n", 20);
    previous.append(QByteArray(3 << 20, 'x')); // larger than a chunk of the writer
    // With 10 steps, the export stops at steps 1, 5 and 10.
    for (const int at : {1, steps / 2, steps}) {
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(previous);
        }
        fake->openedUrls.clear();
        fake->progressSteps = 0;
        // The fake reports a cancel when the progress reaches this step.
        fake->cancelAtStep = at;
        f.Execute(QString::fromLatin1(e.command));
        EXPECT_EQ(fake->progressSteps, at) << "stopped at " << at;
        EXPECT_EQ(ReadBytes(path), previous) << "stopped at step " << at << " of " << steps;
        // Only the target file is in the folder, hidden files included: no partly written file is
        // left beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(e.fileName)})
            << at;
        EXPECT_TRUE(fake->openedUrls.empty()) << at;
        // A stopped export shows no message.
        EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(u'\n').toStdString();
    }
    // Not stopped, the new document takes the old one's place.
    fake->cancelAtStep = 0;
    f.Execute(QString::fromLatin1(e.command));
    EXPECT_NE(ReadBytes(path), previous);
    EXPECT_EQ(fake->openedUrls.size(), 1u);
}

const StoppedExport kStoppedExports[] = {
    {"ActionExport", "operlist.xls", 1, "Экспорт списка операций…"},
    {"ActionExport", "operlist.xls", 2, "Exporting the operations list…"},
    {"ActionExportDebt", "debt.xls", 1, "Экспорт списка долгов…"},
    {"ActionExportDebtTo", "debt.xls", 2, "Exporting the debt list…"},
};

INSTANTIATE_TEST_SUITE_P(Commands, StoppedExports, ::testing::ValuesIn(kStoppedExports),
                         [](const ::testing::TestParamInfo<StoppedExport> &info) {
                             // E.g. "ActionExport_1".
                             return QStringLiteral("%1_%2").arg(QLatin1String(info.param.command)).arg(info.param.language).toStdString();
                         });

// An export leaves the list's current row where it was, at the top, inside
// and at the end of the list: a command given next acts on the same row.
TEST_F(ExportFiles, ExportLeavesTheCurrentRowWhereItWas)
{
    TMainForm &f = Open(1, 1);
    FixDebtMoment();
    f.ActionNullAccountExecute();
    const std::pair<const char *, TMainPage *> pages[] = {
        {"ActionExport", f.JournalPage}, {"ActionExportDebt", f.DebtPage}, {"ActionExportDebtTo", f.DebtToPage}};
    for (const auto &[command, page] : pages) {
        SCOPED_TRACE(command);
        const int rows = page->Model()->rowCount();
        // At least two rows, so the first, middle and last positions mean something; with exactly
        // two they are rows 0, 1 and 1.
        ASSERT_GE(rows, 2);
        for (int row : {0, rows / 2, rows - 1}) {
            page->LocateRow(row);
            const qint64 id = page->CurrentID();
            f.Execute(QString::fromLatin1(command));
            EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(u'\n').toStdString();
            EXPECT_EQ(page->CurrentRow(), row);
            EXPECT_EQ(page->CurrentID(), id);
            // Checked on the page and on its grid, so the view does not drift from the model.
            EXPECT_EQ(page->Grid->CurrentRow(), row) << "the grid shows the same row current";
        }
    }
}

// The XML exchange file stopped the same way: the day's file stays as it was.
TEST_F(ExportFiles, StoppedXmlExportLeavesThePreviousFileByteForByte)
{
    const QDate day(2026, 12, 15);
    const QString path = ExchangeFileName(folder, day);
    TExportCandidates candidates;
    // A wide period and account -1 take in every operation that can be exported.
    candidates.read(QDate(2000, 1, 1), QDate(2030, 1, 1), -1);
    TExportChoice ids;
    for (size_t i = 0; i < candidates.size(); ++i)
        ids.Keys.push_back(qint32(candidates.id(i)));
    // Keys sorted, and Count set to their number.
    std::sort(ids.Keys.begin(), ids.Keys.end());
    ids.Count = int(ids.Keys.size());
    ASSERT_GT(ids.Count, 4);
    const QByteArray previous("<previous/>\r\n");
    for (const int at : {0, ids.Count / 2, ids.Count - 1}) {
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(previous);
        }
        int asked = 0;
        const QString written = WriteExchangeFile(folder, QDate(2000, 1, 1), QDate(2030, 1, 1), -1, ids, day,
                                                  [&](int done, int total) {
                                                      EXPECT_EQ(done, asked);
                                                      EXPECT_EQ(total, ids.Count);
                                                      return asked++ < at;
                                                  });
        // A stopped write returns an empty path.
        EXPECT_TRUE(written.isEmpty());
        // The callback is not called again after it returns false.
        EXPECT_EQ(asked, at + 1);
        EXPECT_EQ(ReadBytes(path), previous) << "stopped at " << at;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()}) << at;
    }
    // With a callback that never stops, the day's path is returned and the file is replaced.
    EXPECT_EQ(WriteExchangeFile(folder, QDate(2000, 1, 1), QDate(2030, 1, 1), -1, ids, day, [](int, int) { return true; }),
              path);
    EXPECT_NE(ReadBytes(path), previous);
}
