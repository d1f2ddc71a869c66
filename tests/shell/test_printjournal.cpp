// The journal's printout: the values its templates ask for, the shipped
// templates rendered to PDF in both languages, and the print command.
#include "common.h"
#include "dmunit.h"
#include "fakeui.h"
#include "printpages.h"
#include "journalfixture.h"
#include "journalmodel.h"
#include "journalprint.h"
#include "journalquery.h"
#include "journaltestutil.h"
#include "mainformfixture.h"
#include "printpreview.h"
#include "programstate.h"
#include "statement.h"
#include "sumsreference.h"
#include "printtestutil.h"
#include "userparam.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// A working folder holding the shipped templates, made current for the test.
class WorkingFolder {
public:
    // Without templates the folder has an empty Reports subfolder, so a test can write its own
    // template files there.
    explicit WorkingFolder(bool withTemplates = true)
    {
        // The counter gives each folder a unique name within the run, such as work1 or work2, so
        // folders from earlier tests never mix.
        static std::atomic<int> n{0};
        m_dir = QDir(TestTempDir()).filePath(QStringLiteral("work%1").arg(++n));
        QDir().mkpath(m_dir + QStringLiteral("/Reports"));
        // Copies the Russian template and the English one, which ends in "en", from the source
        // tree.
        if (withTemplates)
            for (const char *name : {"operationlist.lrf", "operationlisten.lrf"})
                QFile::copy(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports/") + QLatin1String(name),
                            m_dir + QStringLiteral("/Reports/") + QLatin1String(name));
        // The previous folder is saved so the destructor can restore it. The print command looks
        // for Reports/ under the current folder, as the message check in
        // MissingOrFaultyTemplateIsReportedNotPrinted shows.
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir);
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    QString path(const QString &name) const { return QDir(m_dir).filePath(name); }
    // On failure the ASSERT returns only from this helper, so the caller goes on without the file.
    void write(const QString &name, const QByteArray &text) const
    {
        QFile f(path(name));
        // Truncate makes a written template replace any earlier contents.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private:
    QString m_dir, m_previous;
};

// TOBRIX_PRINT_OUT names a folder that keeps the PDF files for a look.
QString tempPdf()
{
    // Each call gets a new name, journal1.pdf, journal2.pdf and so on, so PDFs written earlier are
    // never overwritten.
    static std::atomic<int> n{0};
    const QString keep = qEnvironmentVariable("TOBRIX_PRINT_OUT");
    return QDir(keep.isEmpty() ? TestTempDir() : keep).filePath(QStringLiteral("journal%1.pdf").arg(++n));
}

// A positive only restricts the list to that one currency id; 0 (the default) or any negative
// value lists all currencies by ID.
QList<TCurrencyRow> currencies(qint64 only = 0)
{
    QList<TCurrencyRow> out;
    Statement st(conn(), only > 0 ? "SELECT ID, DESCRIPTION FROM OCURRENCY WHERE ID=:ID ORDER BY ID"
                                           : "SELECT ID, DESCRIPTION FROM OCURRENCY ORDER BY ID");
    if (only > 0)
        st.bindInt("ID", only);
    st.exec();
    while (st.next())
        out.append({st.toInt("ID"), st.toText("DESCRIPTION")});
    return out;
}

// The rows of the totals by currency on a Russian journal printout's pages,
// blanks squeezed: "RUB 0.00 150.00 -150.00".
QStringList CurrencyTotalRows(const QStringList &pages)
{
    // below is reset for each page, so a page gives rows only after its own header line. Blank
    // lines are skipped, and the footer ends the page's rows.
    QStringList rows;
    for (const QString &page : pages) {
        bool below = false;
        for (const QString &line : page.split(u'\n')) {
            const QString s = Squeezed(line);
            if (s == QStringLiteral("Валюта Приход Расход Остаток")) {
                below = true;
                continue;
            }
            if (!below || s.isEmpty())
                continue;
            if (s.startsWith(QStringLiteral("Tobrix Pro,"))) // the page's footer
                break;
            rows << s;
        }
    }
    return rows;
}

} // namespace

class JournalPrintTest : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // The base class may skip the test when its database cannot be used; in that case no
        // sample data is made.
        if (IsSkipped())
            return;
        j = MakeSampleJournal();
        state().CurrentUserID = 1;
        // Currency descriptions are read from the database rather than written out, so the
        // expected totals rows stay true to the sample data.
        rub = GetDescriptionByID("OCURRENCY", 1);
        usd = GetDescriptionByID("OCURRENCY", 2);
    }
    void TearDown() override
    {
        // Returns the language to 0, because data() sets the global language for each call.
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }

    // The journal of the account as the main window lists it (by date), with
    // the currencies and sums of its saved filter.
    TJournalPrintData data(qint64 account, int language)
    {
        // found tells whether user 1 has a saved filter for this account; without one the filter's
        // switches are not used.
        bool found = false;
        const TJournalFilter f = ReadJournalFilter(1, account, &found);
        model = std::make_unique<TJournalModel>();
        // Sorted by date ascending, as the main window lists the journal, so row numbers match
        // rowOf.
        model->Load(conn(), f, account, "OPERDATE", "ASC");
        TJournalPrintData d;
        d.Rows = model.get();
        // The currency list is narrowed only when a saved filter exists and its currency switch is
        // 1; otherwise every currency is listed.
        d.Currencies = currencies(found && f.ISCURRENCY == 1 ? f.CURRENCYID : 0);
        d.UserID = 1;
        d.AccountID = account;
        d.TextLanguage = LanguageOfId(language);
        // The sum callback captures the account, so the totals stay tied to this journal even
        // after the struct is copied.
        d.Sum = [account](qint64 currency, bool income) { return JournalTotalSum(1, account, currency, income); };
        // Sets the global language as well as TextLanguage, so the window state and the data
        // agree.
        state().CurrentLanguageID = language;
        return d;
    }

    int rowOf(qint64 id) const { return model->RowOfId(id); }

    FakeUi fake;
    SampleJournal j;
    std::unique_ptr<TJournalModel> model;
    QString rub, usd;
};

TEST_F(JournalPrintTest, FilterInWordsInBothLanguages)
{
    const QString account1 = GetDescriptionByID("ACCOUNT", 1);
    const QString article2 = GetDescriptionByID("ARTICLE", 2);
    const QString project2 = GetDescriptionByID("PROJECT", 2);
    const QString contragent1 = GetDescriptionByID("CONTRAGENT", 1);
    ASSERT_FALSE(article2.isEmpty());

    // No saved filter: the "all" texts.
    struct Case {
        int language;
        qint64 account;
        const char *name;
        QString text;
    };
    // Account -1 stands for the all-accounts journal, whose Account value is the "all accounts"
    // text; a real account prints its own description.
    const std::vector<Case> none = {
        {1, 1, "Period", "за все время работы"},       {2, 1, "Period", "for all time"},
        {1, 1, "Article", "(по всем статьям)"},        {2, 1, "Article", "(all items)"},
        {1, 1, "Project", "(по всем проектам)"},       {2, 1, "Project", "(all projects)"},
        {1, 1, "Contragent", "(по всем контрагентам)"}, {2, 1, "Contragent", "(all contractors)"},
        {1, -1, "Account", "(по всем счетам)"},        {2, -1, "Account", "(all accounts)"},
        {1, 1, "Account", account1},                   {2, 1, "Account", account1},
    };
    for (const Case &c : none) {
        const TJournalPrintData d = data(c.account, c.language);
        // value_or("?") turns a missing value into "?", so the failure shows instead of an empty
        // text.
        EXPECT_EQ(JournalPrintValue(d, c.name, -1, -1).value_or("?").toString(), c.text)
            << c.name << " language " << c.language;
    }

    // A saved filter with every switch on (article, project, contragent of
    // other rows than 1), for the all-accounts journal.
    TJournalFilter f;
    f.ISINTERVAL = 1;
    f.DATEFROM = "01.01.2024";
    f.DATETO = "31.01.2024";
    f.ISARTICLE = 1;
    f.ARTICLEID = 2;
    f.ISPROJECT = 1;
    f.PROJECTID = 2;
    f.ISCONTRAGENT = 1;
    f.CONTRAGENTID = 1;
    // The filter is saved for account -1 only; the last case below shows that account 1's journal
    // still prints the "all" article text.
    StoreJournalFilter(1, -1, f, false);
    const std::vector<Case> saved = {
        {1, -1, "Period", "с 01.01.2024 по 31.01.2024"}, {2, -1, "Period", "from 01.01.2024 to 31.01.2024"},
        {1, -1, "Article", article2},                   {2, -1, "Project", project2},
        {1, -1, "Contragent", contragent1},             {1, 1, "Article", "(по всем статьям)"},
    };
    for (const Case &c : saved) {
        const TJournalPrintData d = data(c.account, c.language);
        EXPECT_EQ(JournalPrintValue(d, c.name, -1, -1).value_or("?").toString(), c.text)
            << c.name << " language " << c.language << " account " << c.account;
    }

    // A switch turned off prints "all" whatever id stays saved.
    f.ISARTICLE = 0;
    // ARTICLEID stays 2 in the saved filter; only the switch decides what is printed.
    StoreJournalFilter(1, -1, f, true);
    EXPECT_EQ(JournalPrintValue(data(-1, 2), "Article", -1, -1)->toString(), "(all items)");
    // No message may have been shown while reading any of these values.
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
}

TEST_F(JournalPrintTest, OperationValuesFollowTheCurrentRow)
{
    struct Case {
        qint64 id;
        const char *ru;
        const char *en;
        const char *sumTo;
        const char *sumFrom;
    };
    // The all-accounts journal in Russian, so both sides of a transfer and rows of every account
    // are present.
    const TJournalPrintData all = data(-1, 1);
    // Sums are written with a blank between thousands and two decimals, such as "1 000.00"; the
    // side an operation does not touch prints an empty string.
    const std::vector<Case> cases = {
        {j.income, "Приход", "Income", "1 000.00", ""},
        {j.outcomePlanned, "Расход", "Outlay", "", "300.00"},
        {j.conversion, "Конвертация", "Exchange", "3 000.00", "100.00"},
        {j.transferOut, "Перевод", "Transfer", "", "500.00"},
        {j.transferIn, "Перевод", "Transfer", "500.00", ""},
        {j.debtOpen, "Долги", "Credit", "", "50.00"},
        {j.ourDebt, "Долги", "Credit", "700.00", ""},
    };
    for (const Case &c : cases) {
        const int row = rowOf(c.id);
        ASSERT_GE(row, 0);
        // A copy that changes only TextLanguage. While the global language stays 1, the English
        // names show that OperName follows the data's language.
        TJournalPrintData en = all;
        en.TextLanguage = Language::English;
        EXPECT_EQ(JournalPrintValue(all, "OperName", row, -1)->toString(), QString::fromUtf8(c.ru));
        EXPECT_EQ(JournalPrintValue(en, "OperName", row, -1)->toString(), QString::fromUtf8(c.en));
        EXPECT_EQ(JournalPrintValue(all, "SUMTOF", row, -1)->toString(), QString::fromUtf8(c.sumTo)) << c.ru;
        EXPECT_EQ(JournalPrintValue(all, "SUMFROMF", row, -1)->toString(), QString::fromUtf8(c.sumFrom)) << c.ru;
    }
    // Decoded, leading blanks removed.
    EXPECT_EQ(JournalPrintValue(all, "OperDesc", rowOf(j.income), -1)->toString(), "Сбербанк зарплата");
    EXPECT_EQ(JournalPrintValue(all, "OperDesc", rowOf(j.incomeAccount2), -1)->toString(), "Премия");
    // Outside the operations table: empty; another name: the template's business.
    EXPECT_EQ(JournalPrintValue(all, "OperDesc", -1, 0)->toString(), "");
    EXPECT_FALSE(JournalPrintValue(all, "Operdesc", 0, 0).has_value()) << "names are compared with their case";
    EXPECT_FALSE(JournalPrintValue(all, "OPERDATE", 0, 0).has_value());
}

TEST_F(JournalPrintTest, CurrencyTotalsAreNumbersWithAnIntegerZero)
{
    // Account 1 in Russian; without a saved filter both currencies are listed.
    const TJournalPrintData d = data(1, 1);
    ASSERT_EQ(d.Currencies.size(), 2);
    // Account 1, currency 1: in 1000 + 3000 + 200 + 100, out 300 + 500 + 10 + 200 + 100.
    EXPECT_EQ(JournalPrintValue(d, "CURRDESC", -1, 0)->toString(), rub);
    // Income minus outcome: 4300 - 1110 = 3190.
    EXPECT_DOUBLE_EQ(JournalPrintValue(d, "INCOME", -1, 0)->toDouble(), 4300);
    EXPECT_DOUBLE_EQ(JournalPrintValue(d, "OUTCOME", -1, 0)->toDouble(), 1110);
    EXPECT_DOUBLE_EQ(JournalPrintValue(d, "BALANCE", -1, 0)->toDouble(), 3190);
    // Currency 2: nothing came in, 150 went out.
    const QVariant income = *JournalPrintValue(d, "INCOME", -1, 1);
    // A zero total is returned as the integer 0, while a nonzero total is a double, as the outcome
    // below is.
    EXPECT_EQ(income.metaType().id(), QMetaType::Int);
    EXPECT_EQ(income.toInt(), 0);
    EXPECT_DOUBLE_EQ(JournalPrintValue(d, "BALANCE", -1, 1)->toDouble(), -150);
    EXPECT_EQ(JournalPrintValue(d, "OUTCOME", -1, 1)->metaType().id(), QMetaType::Double);

    // A balance of exactly nothing is the integer 0 as well.
    TJournalPrintData even = d;
    // Income and outcome both return 75.5, so the balance is 75.5 - 75.5 = 0 and must come back as
    // an integer.
    even.Sum = [](qint64, bool) { return 75.5; };
    const QVariant balance = *JournalPrintValue(even, "BALANCE", -1, 0);
    EXPECT_EQ(balance.metaType().id(), QMetaType::Int);
    // Outside the currency table.
    EXPECT_FALSE(JournalPrintValue(d, "INCOME", 0, -1)->isValid());
}

TEST_F(JournalPrintTest, PdfInBothLanguages)
{
    REQUIRE_PDFTOTEXT();
    WorkingFolder work;
    struct Case {
        int language;
        QStringList texts;
    };
    // The expected texts are matched against the squeezed page text, so single blanks separate the
    // values.
    const std::vector<Case> cases = {
        {1,
         {"Список операций", "Счет: " + GetDescriptionByID("ACCOUNT", 1), "Период: за все время работы",
          "Статья: (по всем статьям)", "Описание операции", "10.01.2024 7 Приход Сбербанк зарплата 1 000.00 " + rub,
          "Расход Тбербанк аренда 300.00 " + rub, "Перевод На карту 500.00 " + rub, "Конвертация Обмен валюты 3 000.00 " + rub + " 100.00 " + usd,
          "Долги", "Итого по валютам", "Валюта Приход Расход Остаток", rub + " 4 300.00 1 110.00 3 190.00",
          usd + " 0.00 150.00 -150.00", "Страница 1 из 1"}},
        {2,
         {"List of operations", "Period: for all time", "Contractor: (all contractors)", "Description",
          "Income Сбербанк зарплата 1 000.00", "Transfer", "Exchange", "Credit", "Totals by currency",
          "Currency Income Outlay Balance", "Page 1 of 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        const TPreparedReport r = PrepareJournalReport(data(1, c.language));
        const QString pdf = tempPdf();
        const TPrintDocument doc = WriteAndLayOutPdf(r, pdf);
        // The layout and the PDF text must agree on a single page.
        ASSERT_EQ(doc.Pages.size(), 1u);
        const QStringList pages = PdfPages(pdf);
        ASSERT_EQ(pages.size(), 1);
        const QString text = Squeezed(pages[0]);
        for (const QString &t : c.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n in: " << text.toStdString();
        // The rows of account 2 are not in account 1's journal; an empty
        // side prints nothing (the outcome and transfer rows above).
        EXPECT_FALSE(text.contains("Премия"));
    }
}

TEST_F(JournalPrintTest, LongJournalRunsOverPagesWithItsHeader)
{
    REQUIRE_PDFTOTEXT();
    WorkingFolder work;
    // Adds 150 operations, enough to run the journal over at least three pages.
    SeedOperations(150);
    const TPreparedReport r = PrepareJournalReport(data(1, 1));
    const QString pdf = tempPdf();
    const TPrintDocument doc = WriteAndLayOutPdf(r, pdf);
    ASSERT_GE(doc.Pages.size(), 3u);
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), int(doc.Pages.size()));
    int rows = 0;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        // The column header and the "page n of m" footer repeat on every page, while the title
        // prints only on the first.
        EXPECT_TRUE(pages[p].contains("Описание операции"));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages.size())));
        EXPECT_EQ(pages[p].contains("Список операций"), p == 0);
        // Detail items of block 1 that start near the left edge are the first cell of each
        // operation, so counting them counts the printed rows.
        for (const TPrintItem &i : doc.Pages[size_t(p)].Items)
            if (i.Band == "detail" && i.Block == 1 && i.Rect.left() < 15)
                ++rows; // the first cell of each operation
    }
    // 158 is the number of operations in account 1's journal after seeding.
    EXPECT_EQ(rows, 158);
    // The currency totals follow the last row, so they must be on the last page.
    EXPECT_TRUE(Squeezed(pages.last()).contains("Итого по валютам"));
}

// ---- The command in the main window -------------------------------------------------------

class JournalPrintCommandTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        if (IsSkipped())
            return;
        j = MakeSampleJournal();
    }
    SampleJournal j;
};

TEST_F(JournalPrintCommandTest, ShowsThePreparedJournalInThePreview)
{
    REQUIRE_PDFTOTEXT();
    WorkingFolder work;
    TMainForm &f = Open(1, 1);
    int pages = 0, previewPages = 0;
    QStringList shown;
    // The fake interface runs this handler in place of showing the preview; returning Rejected
    // closes the dialog.
    fake->onDialog("PrintPreviewForm", [&](QDialog *dlg) {
        auto *form = qobject_cast<TPrintPreviewForm *>(dlg);
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(QDialog::Rejected);
        auto *widget = dlg->findChild<TPreviewPages *>();
        // The preview is updated before the page counts are read, so the counts match the pages it
        // shows.
        widget->updatePreview();
        pages = dlg->findChild<QSpinBox *>(QStringLiteral("PageNumber"))->maximum(); // the pages it shows
        previewPages = widget->pageCount();
        EXPECT_EQ(dlg->windowTitle(), "Список операций");
        // Saves the pages the preview shows to a PDF and returns their text for the totals check
        // below.
        shown = SavedPreviewPages(*fake, dlg, work.path("shown.pdf"));
        return int(QDialog::Rejected);
    });
    f.Execute("ActionPrintList");
    // The preview must be the only dialog shown.
    EXPECT_EQ(fake->dialogsShown, QStringList{"PrintPreviewForm"});
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('\n').toStdString();
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(previewPages, 1);
    // Both currencies of account 1 appear in the totals, since no currency filter is saved.
    EXPECT_EQ(CurrencyTotalRows(shown).size(), 2) << shown.join('\f').toStdString();
}

TEST_F(JournalPrintCommandTest, CurrencyFilterOfTheCurrentAccountGivesOneCurrency)
{
    REQUIRE_PDFTOTEXT();
    WorkingFolder work;
    TMainForm &f = Open(1, 1);
    // Saved after the window read its currencies: the printout reads them anew.
    TJournalFilter filter;
    filter.ISCURRENCY = 1;
    filter.CURRENCYID = 2;
    StoreJournalFilter(1, 1, filter, false);
    QStringList shown;
    fake->onDialog("PrintPreviewForm", [&](QDialog *dlg) {
        shown = SavedPreviewPages(*fake, dlg, work.path("shown.pdf"));
        return int(QDialog::Rejected);
    });
    f.Execute("ActionPrintList");
    // With the filter on currency 2, only its totals row is printed: nothing came in and 150 went
    // out.
    EXPECT_EQ(CurrencyTotalRows(shown), QStringList{GetDescriptionByID("OCURRENCY", 2) + " 0.00 150.00 -150.00"})
        << shown.join('\f').toStdString();
}

TEST_F(JournalPrintCommandTest, MissingOrFaultyTemplateIsReportedNotPrinted)
{
    struct Case {
        int language;
        QByteArray russian, english; // template contents; empty: no file
        QString message;             // start of the message
    };
    // The cases cover a missing template in either language, a table with no columns, a value name
    // no code supplies, and a table bound to another dataset. Each message starts with its text,
    // followed by the template's full path.
    const std::vector<Case> cases = {
        {1, {}, {}, "Не найден шаблон отчета \""},
        {2, {}, {}, "The report template \""},
        {1, "<report>\n<table dataset=\"frDBDataSet\">\n</table>\n</report>", {}, "Ошибка в шаблоне отчета \""},
        {2, {}, "<report><title><text>[NoSuchValue]</text></title></report>", "The report template \""},
        {1, "<report><table dataset=\"frDBDataSetDebt\"><column>x</column></table></report>", {},
         "Шаблон отчета \""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // No shipped templates are copied, so only the files a case writes exist.
        WorkingFolder work(false);
        if (!c.russian.isEmpty())
            work.write("Reports/operationlist.lrf", c.russian);
        if (!c.english.isEmpty())
            work.write("Reports/operationlisten.lrf", c.english);
        // A fresh window and cleared fake records for each case, so the message count and dialog
        // list belong to this case alone.
        form.reset();
        fake->messages.clear();
        fake->dialogsShown.clear();
        TMainForm &f = Open(1, c.language);
        f.Execute("ActionPrintList");
        // A faulty template shows exactly one message and no preview.
        EXPECT_TRUE(fake->dialogsShown.isEmpty());
        ASSERT_EQ(fake->messages.size(), 1);
        const QString file = work.path(c.language == 2 ? "Reports/operationlisten.lrf" : "Reports/operationlist.lrf");
        EXPECT_TRUE(fake->messages[0].startsWith(c.message + file)) << fake->messages[0].toStdString();
    }
}

TEST_F(JournalPrintCommandTest, PreviewSavesAPdf)
{
    REQUIRE_PDFTOTEXT();
    WorkingFolder work;
    TMainForm &f = Open(1, 2);
    const QString chosen = work.path("journal"); // no suffix: ".pdf" is added
    // The queued answer is what the fake file dialog returns when the preview asks where to save.
    fake->fileAnswers.push_back(chosen);
    fake->onDialog("PrintPreviewForm", [](QDialog *dlg) {
        // The save action is found by object name; its English text is checked before it is
        // triggered.
        QAction *save = dlg->findChild<QAction *>("actSavePdf");
        EXPECT_NE(save, nullptr);
        if (save) {
            EXPECT_EQ(save->text(), "Save as PDF");
            save->trigger();
        }
        return int(QDialog::Rejected);
    });
    f.Execute("ActionPrintList");
    ASSERT_TRUE(QFile::exists(chosen + ".pdf"));
    const QStringList pages = PdfPages(chosen + ".pdf");
    ASSERT_EQ(pages.size(), 1);
    // The English template prints the English operation name next to the Russian description taken
    // from the data.
    EXPECT_TRUE(Squeezed(pages[0]).contains("Exchange Обмен валюты 3 000.00"));
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('\n').toStdString();
}
