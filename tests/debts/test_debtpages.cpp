/*
 * Drives the main form's two debt pages through the fixture. Four debts are seeded relative to
 * today: three of kind 6 appear on the page of debts owed by us and one of kind 7 on the page of
 * debts owed to us. Each page shows derived interest, fine, state and icon columns. The tests
 * cover per-page header sorting and grid keys. They also check that the filter dialog updates its
 * DEBT row and reloads, along with totals per currency and print values and templates. Lists are
 * read only when their tab is shown or a command needs their rows.
 */
#include "gridtexts.h"
#include "mainformfixture.h"
#include "debtextension.h"
#include "printpages.h"
#include "debtlists.h"
#include "debtpagetestutil.h"
#include "debtprint.h"
#include "debttestutil.h"
#include "frmselectdebt.h"

#include "common.h"
#include "dateedit.h"
#include "dmunit.h"
#include "encoding.h"
#include "frmtotal.h"
#include "mainextension.h"
#include "printpreview.h"
#include "printtestutil.h"
#include "printtemplate.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Compares the rendered 16×16 images, so icons drawn from the same picture match even as separate
// objects.
bool SameIcon(const QIcon &a, const QIcon &b)
{
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// Each page has its own filter button on its own toolbar. Its icon shows the filter state: 22 when
// none is set and 27 once one is applied in the tests below.
QIcon FilterButtonIcon(TMainForm &f, bool ours)
{
    QToolBar *bar = ours ? f.ToolBarDebtOut1 : f.ToolBarDebtOut;
    return bar->findChild<QToolButton *>(ours ? "btnSelectDebtTo" : "btnSelectDebt")->icon();
}

// Reads a cell of either page's model by field name, so the tests do not depend on column order.
QVariant CellOf(TMainForm &f, bool ours, int row, const char *field, int role = Qt::DisplayRole)
{
    TMainPage *p = ours ? f.DebtToPage : f.DebtPage;
    const int col = p->ColumnOfField(QString::fromLatin1(field));
    return p->Model()->data(p->Model()->index(row, col), role);
}

// Gives the print test a current folder holding the four shipped templates under Reports. The
// static counter makes each folder name unique within the run, and the destructor restores the
// previous current folder.
class WorkingFolder {
public:
    WorkingFolder()
    {
        static std::atomic<int> n{0};
        m_dir = QDir(TestTempDir()).filePath(QStringLiteral("debtwork%1").arg(++n));
        QDir().mkpath(m_dir + QStringLiteral("/Reports"));
        for (const char *name : {"debt.lrf", "debten.lrf", "debtto.lrf", "debttoen.lrf"})
            QFile::copy(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        m_dir + QStringLiteral("/Reports/") + QLatin1String(name));
        // Saved before switching, so the destructor can return to it.
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir);
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    QString m_dir, m_previous;
};

} // namespace

class DebtPagesTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // A skipped base setup leaves nothing to seed.
        if (IsSkipped())
            return;
        RegisterDebtPagesExtension();
        // Dates are relative to today, so the day counts below hold on any day the test runs. The
        // same TestDebt is reused, so later debts inherit unset fields. The open and repaid debts
        // keep 1000 at 36.5 % a year with fine 5, and the repaid one keeps the due date 30 days
        // ahead.
        const QDate today = QDate::currentDate();
        TestDebt d;
        d.OperDate = today.addDays(-20);
        d.DateTo = today.addDays(-1); // overdue since midnight
        d.Description = "просроченный";
        d.Sum = 1000;
        d.Percent = 36.5;
        d.InPeriod = 4;
        d.Fine = 5;
        overdue = InsertDebt(d);
        d.OperDate = today.addDays(-10);
        d.DateTo = today.addDays(30);
        d.Description = "открытый";
        d.Article = 2;
        open = InsertDebt(d);
        d.OperDate = today.addDays(-5);
        d.ReturnDate = today.addDays(-2);
        d.State = 2;
        d.Description = "погашенный";
        d.Paid = 1010;
        d.Article = 1;
        d.EditUser = 2;
        repaid = InsertDebt(d);
        // A fresh record for the debt owed to us, so it inherits none of the fields set above.
        TestDebt o;
        o.Type = 7;
        o.OperDate = today.addDays(-3);
        o.DateTo = today.addDays(3);
        o.Description = "наш";
        o.Sum = 300;
        o.State = 2;
        o.ReturnDate = today;
        ours = InsertDebt(o);
    }
    void TearDown() override
    {
        // The form is released before the extension is unregistered and the base fixture is torn
        // down.
        form.reset();
        UnregisterMainExtension("debtpages");
        MainFormTest::TearDown();
    }
    // IDs of the seeded debts, used to check row order and current rows.
    qint64 overdue = 0, open = 0, repaid = 0, ours = 0;
};

TEST_F(DebtPagesTest, PagesListTheirDebtsWithDerivedValues)
{
    TMainForm &f = Open();
    // Rows are in issue-date order: overdue (-20 days), open (-10), repaid (-5).
    ASSERT_EQ(f.DebtPage->Model()->rowCount(), 3);
    ASSERT_EQ(f.DebtToPage->Model()->rowCount(), 1);
    EXPECT_EQ(f.DebtPage->Model()->IdAt(0), overdue) << "by issue date";
    EXPECT_EQ(CellOf(f, false, 0, "STATE").toString(), "Просрочен");
    EXPECT_TRUE(CellOf(f, false, 0, "STATE", TDebtModel::OverdueRole).toBool());
    EXPECT_FALSE(CellOf(f, false, 1, "STATE", TDebtModel::OverdueRole).toBool());
    EXPECT_TRUE(SameIcon(CellOf(f, false, 0, "PIC", Qt::DecorationRole).value<QIcon>(), dm->ImageList.icon(26)));
    EXPECT_TRUE(SameIcon(CellOf(f, false, 1, "PIC", Qt::DecorationRole).value<QIcon>(), dm->ImageList.icon(13)));
    EXPECT_TRUE(SameIcon(CellOf(f, false, 2, "PIC", Qt::DecorationRole).value<QIcon>(), dm->ImageList.icon(3)));
    EXPECT_TRUE(SameIcon(CellOf(f, true, 0, "PIC", Qt::DecorationRole).value<QIcon>(), dm->ImageList.icon(4)));
    // 20 days of 1000 at 36.5 % a year; one day of fine at 5.
    EXPECT_EQ(CellOf(f, false, 0, "PERCENTSUM").toString(), "20.00");
    EXPECT_EQ(CellOf(f, false, 0, "TOTALFINE").toString(), "5.00");
    // 1000 + 20 + 5 = 1025, shown with a space as the thousands separator.
    EXPECT_EQ(CellOf(f, false, 0, "STOPAY").toString(), "1 025.00");
    EXPECT_EQ(CellOf(f, false, 0, "SFROM").toString(), "1 000.00");
    EXPECT_EQ(CellOf(f, false, 0, "PERCENT").toString(), "36.50 %");
    EXPECT_EQ(CellOf(f, false, 0, "INPERIODDESC").toString(), "в год");
    EXPECT_EQ(CellOf(f, false, 0, "STO").toString(), "") << "nothing paid: empty";
    EXPECT_EQ(CellOf(f, false, 0, "CURRFROMDESC").toString(), "RUB");
    EXPECT_EQ(CellOf(f, false, 0, "DESCRIPTIONDECODE").toString(), "просроченный");
    EXPECT_EQ(CellOf(f, false, 2, "STATE").toString(), "Погашен");
    EXPECT_EQ(CellOf(f, false, 2, "STO").toString(), "1 010.00");
    EXPECT_EQ(CellOf(f, false, 2, "RETURNDATE").toString(), DateText(QDate::currentDate().addDays(-2)));
    EXPECT_EQ(CellOf(f, false, 2, "EDITOUSERDESC").toString(), GetDescriptionByID("OUSER", 2));
    EXPECT_EQ(CellOf(f, true, 0, "SFROM").toString(), "300.00") << "our debts: the arriving side";
    EXPECT_EQ(CellOf(f, true, 0, "CURRTODESC").toString(), "RUB");
    // Icon 22 marks a page whose filter is not set.
    EXPECT_TRUE(SameIcon(FilterButtonIcon(f, false), dm->ImageList.icon(22)));
    EXPECT_EQ(f.DebtPage->ColumnWidth(0), 34);
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_F(DebtPagesTest, TitleClicksSortEachPageOnItsOwn)
{
    TMainForm &f = Open();
    // Reloads with the open debt current, so the clicks below can show that the current row
    // survives re-sorting.
    f.GetDebtRecords(open, f.DebtSort.Field, f.DebtSort.Order);
    QHeaderView *h = f.DBGridDebtOut->horizontalHeader();
    const int date = f.DebtPage->ColumnOfField("OPERDATE");
    // A click on the column already sorted ASC reverses it, which brings the latest-issued repaid
    // debt to the top.
    emit h->sectionClicked(date);
    EXPECT_EQ(f.DebtSort.Order, "DESC");
    EXPECT_EQ(f.DebtPage->Model()->IdAt(0), repaid);
    EXPECT_EQ(f.DebtPage->CurrentID(), open) << "the current row is kept";
    emit h->sectionClicked(date);
    EXPECT_EQ(f.DebtSort.Order, "ASC");
    // Columns that do not sort change nothing.
    for (const char *field : {"PIC", "PERCENTSUM", "TOTALFINE", "STOPAY"}) {
        emit h->sectionClicked(f.DebtPage->ColumnOfField(field));
        EXPECT_EQ(f.DebtSort.Field, "OPERDATE") << field;
        EXPECT_EQ(f.DebtSort.Column, date) << field;
    }
    EXPECT_TRUE(f.TitleClicked);
    // A newly chosen sortable column starts ASC; state 2 sorts after the two open debts in state
    // 1.
    emit h->sectionClicked(f.DebtPage->ColumnOfField("STATE"));
    EXPECT_EQ(f.DebtSort.Field, "DEBTSTATE");
    EXPECT_EQ(f.DebtSort.Order, "ASC");
    EXPECT_EQ(f.DebtPage->Model()->IdAt(2), repaid);
    emit h->sectionClicked(f.DebtPage->ColumnOfField("SFROM"));
    EXPECT_EQ(f.DebtSort.Field, "SUMFROM");
    // The same column maps to SUMTO on the page of debts owed to us, whose principal is the
    // arriving side.
    emit f.DBGridDebtTo->horizontalHeader()->sectionClicked(f.DebtToPage->ColumnOfField("SFROM"));
    EXPECT_EQ(f.DebtToSort.Field, "SUMTO");
    EXPECT_EQ(f.DebtSort.Field, "SUMFROM") << "the other page keeps its order";
    f.Execute("ActionRefreshDebtTo");
    EXPECT_EQ(f.DebtToSort.Field, "SUMTO");
    EXPECT_EQ(f.DebtToPage->Model()->rowCount(), 1);
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_F(DebtPagesTest, KeysAndDoubleClickRunTheGridsOwnPageCommands)
{
    TMainForm &f = Open();
    QStringList ran;
    // Each handler records its command name instead of running it, so the test sees which command
    // each key reached.
    for (const char *name : {"ActionEditDebt", "ActionDeleteDebt", "ActionNewDebt", "ActionEditDebtTo",
                             "ActionDeleteDebtTo", "ActionNewDebtTo"}) {
        const QString n = QString::fromLatin1(name);
        f.SetHandler(n, [&ran, n] { ran << n; });
    }
    auto press = [&f](TMainPage *p, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        return f.GridKeyDown(p, &e);
    };
    // A handled key returns false. Delete, Return and Insert reach delete, edit and new of the
    // grid's own page, and a double-click edits.
    EXPECT_FALSE(press(f.DebtToPage, Qt::Key_Delete));
    EXPECT_FALSE(press(f.DebtToPage, Qt::Key_Return));
    EXPECT_FALSE(press(f.DebtToPage, Qt::Key_Insert));
    EXPECT_FALSE(press(f.DebtPage, Qt::Key_Delete));
    f.GridDoubleClick(f.DebtPage);
    EXPECT_EQ(ran, QStringList({"ActionDeleteDebtTo", "ActionEditDebtTo", "ActionNewDebtTo", "ActionDeleteDebt",
                                "ActionEditDebt"}));
    // A key with no command returns true, passing it on.
    EXPECT_TRUE(press(f.DebtPage, Qt::Key_Right));
}

TEST_F(DebtPagesTest, FilterDialogUpdatesTheRowAndReloads)
{
    TMainForm &f = Open();
    Statement count(conn(), "SELECT COUNT(*) AS N FROM DEBT");
    const QDate today = QDate::currentDate();
    // Setting both dates to the open debt's issue day and choosing article 2 leaves only the open
    // debt.
    fake->onDialog("SelectDebtForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectDebtForm *>(d);
        EXPECT_FALSE(s->Interval->isChecked());
        EXPECT_FALSE(s->DateFrom->isEnabled());
        EXPECT_EQ(s->DateFrom->text(), "");
        s->Interval->setChecked(true);
        EXPECT_EQ(s->DateFrom->text(), DateText(today.addDays(-30))) << "the last 30 days are proposed";
        EXPECT_EQ(s->DateTo->text(), DateText(today));
        EXPECT_TRUE(s->DateFrom->isEnabled());
        s->DateFrom->setText(DateText(today.addDays(-10)));
        s->DateTo->setText(DateText(today.addDays(-10)));
        s->IsArticle->setChecked(true);
        s->cmbArticles->setCurrentIndex(s->cmbArticles->findData(2));
        return PressButton(d, "btnOK");
    });
    // Asks to keep the repaid debt current; it falls outside the new filter, so the open debt, the
    // only row left, becomes current.
    f.GetDebtRecords(repaid, f.DebtSort.Field, f.DebtSort.Order);
    f.Execute("ActionSelectDebt");
    ASSERT_EQ(f.DebtPage->Model()->rowCount(), 1);
    EXPECT_EQ(f.DebtPage->CurrentID(), open);
    EXPECT_TRUE(SameIcon(FilterButtonIcon(f, false), dm->ImageList.icon(27)));
    EXPECT_TRUE(SameIcon(FilterButtonIcon(f, true), dm->ImageList.icon(22))) << "our debts keep their filter";
    // The filter is written into an existing DEBT row, so the row count stays 2.
    count.exec();
    count.next();
    EXPECT_EQ(count.toInt("N"), 2) << "update only";
    EXPECT_EQ(GetDebtField("ARTICLEID", 1), "2");

    // Switched off and on again, a part keeps its stored value; Cancel
    // stores nothing; an empty description keeps the dialog open.
    state().msgInputDescription = "Следует ввести наименование !!!";
    fake->onDialog("SelectDebtForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectDebtForm *>(d);
        EXPECT_TRUE(s->Interval->isChecked());
        EXPECT_EQ(s->DateFrom->text(), DateText(today.addDays(-10))) << "saved dates kept";
        EXPECT_EQ(s->cmbArticles->currentData().toInt(), 2);
        s->IsDescription->setChecked(true);
        s->edtOperDesc->setText("");
        // The refusal shows msgInputDescription as the only message, and the script then cancels.
        EXPECT_EQ(PressButton(d, "btnOK"), QDialog::Rejected);
        EXPECT_EQ(fake->messages.value(0), "Следует ввести наименование !!!");
        return PressButton(d, "btnCancel");
    });
    f.Execute("ActionSelectDebt");
    EXPECT_EQ(GetDebtField("ISDESCRIPTION", 1), "0");
    EXPECT_EQ(f.DebtPage->Model()->rowCount(), 1);

    fake->onDialog("SelectDebtForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectDebtForm *>(d);
        s->Interval->setChecked(false);
        s->IsArticle->setChecked(false);
        s->IsDescription->setChecked(true);
        // Of the three descriptions, only the open debt's contains this substring.
        s->edtOperDesc->setText("крыт");
        return PressButton(d, "btnOK");
    });
    f.Execute("ActionSelectDebt");
    ASSERT_EQ(f.DebtPage->Model()->rowCount(), 1);
    EXPECT_EQ(f.DebtPage->CurrentID(), open);
    EXPECT_EQ(GetDebtField("ARTICLEID", 1), "2") << "a switched-off part keeps its value";
    // The description text is stored in encoded form.
    EXPECT_EQ(GetDebtField("OPERDESC", 1), EncodeStoredText("крыт"));
}

TEST_F(DebtPagesTest, FilterOfOurDebtsAnswersToTheFirstPagesCommand)
{
    TMainForm &f = Open(1, 2);
    int shown = 0;
    fake->onDialog("SelectDebtForm", [&](QDialog *d) {
        ++shown;
        auto *s = static_cast<TSelectDebtForm *>(d);
        EXPECT_EQ(d->windowTitle(), "Filter");
        EXPECT_EQ(s->IsAccount->text(), "Account:");
        EXPECT_EQ(s->btnOK->text(), "ОК");
        return PressButton(d, "btnCancel");
    });
    EXPECT_EQ(f.DebtToPage->Columns[1].Title, "State");
    EXPECT_EQ(CellOf(f, true, 0, "STATE").toString(), "Extinguished");
    EXPECT_EQ(CellOf(f, false, 0, "STATE").toString(), "Delayed");
    EXPECT_EQ(CellOf(f, false, 0, "INPERIODDESC").toString(), "in year");
    // The filter command of the owed-to-us page opens SelectDebtForm only while the first page's
    // filter action is enabled.
    f.Action("ActionSelectDebt")->setEnabled(false);
    f.Execute("ActionSelectDebtTo");
    EXPECT_EQ(shown, 0);
    f.Action("ActionSelectDebt")->setEnabled(true);
    f.Execute("ActionSelectDebtTo");
    EXPECT_EQ(shown, 1);
}

TEST_F(DebtPagesTest, TotalsWindowShowsEveryCurrency)
{
    TMainForm &f = Open();
    std::vector<std::vector<QString>> cells;
    std::vector<QColor> colours;
    auto script = [&](QDialog *d) {
        auto *t = static_cast<TTotalForm *>(d);
        for (int r = 1; r < GridRows(t->TotalGrid); ++r) {
            cells.push_back({GridText(t->TotalGrid, 0, r), GridText(t->TotalGrid, 1, r)});
            colours.push_back(t->CellTextColor(1, r));
        }
        return int(QDialog::Accepted);
    };
    // One script is queued for each totals window opened below. Each copies rows from 1 on,
    // skipping the header row.
    fake->onDialog("TotalForm", script);
    fake->onDialog("TotalForm", script);
    f.Execute("ActionShowTotalDebtFrom");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0][0], "RUB");
    // Three debts of 1000 owed by us total -3000, shown in red.
    EXPECT_EQ(cells[0][1], "-3 000.00");
    EXPECT_EQ(colours[0], QColor(Qt::red));
    EXPECT_EQ(cells[1][1], "") << "a currency no debt uses";
    cells.clear();
    colours.clear();
    f.Execute("ActionShowTotalDebtTo");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0][1], "300.00");
    EXPECT_EQ(colours[0], QColor(Qt::black));
}

TEST_F(DebtPagesTest, PrintoutAnswersFilterAndRowValues)
{
    WorkingFolder work;
    TMainForm &f = Open();
    TDebtPrintData data;
    // Row -1 asks for values of the whole list, such as period, article, project and account,
    // rather than of a row.
    data.Rows = DebtListModel(f, false);
    data.TextLanguage = Language::Russian;
    EXPECT_EQ(DebtPrintValue(data, "Period", -1)->toString(), "за все время работы");
    EXPECT_EQ(DebtPrintValue(data, "Article", -1)->toString(), "(по всем статьям)");
    EXPECT_EQ(DebtPrintValue(data, "OperState", 0)->toString(), "Просрочен");
    EXPECT_DOUBLE_EQ(DebtPrintValue(data, "SToPay", 0)->toDouble(), 1025);
    // The repaid debt ran 3 days from issue (-5) to return (-2) at 0.1 % a day on 1000, giving 3.
    EXPECT_NEAR(DebtPrintValue(data, "PercentSum", 2)->toDouble(), 3, 1e-9) << "up to the return date";
    EXPECT_EQ(DebtPrintValue(data, "TotalFine", 1)->typeId(), QMetaType::Double) << "a number, also for 0";
    EXPECT_FALSE(DebtPrintValue(data, "period", 0).has_value()) << "names are compared exactly";
    TDebtFilter filter;
    filter.ISINTERVAL = 1;
    filter.DATEFROM = "01.02.2026";
    filter.DATETO = "28.02.2026";
    filter.ISARTICLE = 0;
    filter.ARTICLEID = 2;
    filter.ISPROJECT = 1;
    filter.PROJECTID = 2;
    // Stores the filter in DEBT row 1, which the print values read back; the switched-off article
    // prints as all items.
    StoreDebtFilter(1, filter);
    data.TextLanguage = Language::English;
    EXPECT_EQ(DebtPrintValue(data, "Period", -1)->toString(), "from 01.02.2026 to 28.02.2026");
    EXPECT_EQ(DebtPrintValue(data, "Article", -1)->toString(), "(all items)");
    EXPECT_EQ(DebtPrintValue(data, "Project", -1)->toString(), "Семья");
    EXPECT_EQ(DebtPrintValue(data, "Account", -1)->toString(), "(all accounts)");

    // Every shipped template prepares with this source, the list included.
    for (bool page : {false, true})
        for (int lang : {1, 2}) {
            TDebtPrintData d;
            d.Rows = DebtListModel(f, page);
            d.Ours = page;
            d.TextLanguage = LanguageOfId(lang);
            TPreparedReport rep;
            ASSERT_NO_THROW(rep = PrepareDebtReport(d)) << page << lang;
            int rows = 0;
            for (const TPreparedRow &r : EveryBodyRow(rep))
                rows += r.Type == TPreparedRow::Kind::TableRow;
            // Each table row in the prepared body stands for one model row.
            EXPECT_EQ(rows, d.Rows->rowCount());
        }

    // The preview shows the page's rows: a row of the table is a line with
    // its issue date (the footer's date aside).
    REQUIRE_PDFTOTEXT();
    QStringList texts;
    fake->onDialog("PrintPreviewForm", [&](QDialog *dlg) {
        // A line holding a dd.mm.yyyy date counts as a table row; the footer line is left out by
        // its fixed text.
        static const QRegularExpression date(QStringLiteral("\\b\\d\\d\\.\\d\\d\\.\\d{4}\\b"));
        for (const QString &page : SavedPreviewPages(*fake, dlg, work.m_dir + QStringLiteral("/shown.pdf")))
            for (const QString &line : page.split(u'\n'))
                if (line.contains(date) && !line.contains(QStringLiteral("Tobrix Pro")))
                    texts << Squeezed(line);
        return int(QDialog::Rejected);
    });
    f.Execute("ActionPrintDebtTo");
    // Only the single debt owed to us should be printed.
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts[0].contains("наш")) << texts[0].toStdString();
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_F(DebtPagesTest, AFilterThatCannotBeAppliedIsShownAndEmptiesTheList)
{
    TMainForm &f = Open();
    // Refresh is clicked on the page in sight.
    f.MainPageControl->setCurrentWidget(f.TabSheetDebt1);
    ProcessEvents();
    ASSERT_EQ(f.DebtPage->Model()->rowCount(), 3);
    // An interval filter with no start date cannot be applied to the owed-by-us list, whose filter
    // is DEBT row 1.
    Statement(conn(), "UPDATE DEBT SET INTERVAL = 1, DATEFROM = NULL WHERE ID = 1").exec();
    f.Execute("ActionRefreshDebt");
    EXPECT_EQ(fake->messages.size(), 1);
    EXPECT_EQ(f.DebtPage->Model()->rowCount(), 0);
    EXPECT_EQ(CurrentDebtRecord(f, false), nullptr);
    EXPECT_EQ(f.DebtToPage->Model()->rowCount(), 1) << "the other page is untouched";
    ASSERT_NE(CurrentDebtRecord(f, true), nullptr);
    EXPECT_EQ(CurrentDebtRecord(f, true)->Row.ID, ours);
}

TEST_F(DebtPagesTest, MissingTemplateIsReported)
{
    TMainForm &f = Open();
    // The test's working folder has no Reports folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(TestTempDir());
    f.Execute("ActionPrintDebt");
    QDir::setCurrent(previous);
    EXPECT_EQ(fake->messages.size(), 1);
    // The missing template is reported before any preview dialog opens.
    EXPECT_TRUE(fake->dialogsShown.isEmpty());
}

TEST_F(DebtPagesTest, AListBehindItsTabIsReadWhenTheTabShowsItOrItsRowsAreNeeded)
{
    TMainForm &f = Open();
    // After the login only the journal is in sight: both debt grids show none
    // of their rows (3 owed by us, 1 owed to us).
    EXPECT_EQ(f.DBGridDebtOut->model()->rowCount(), 0);
    EXPECT_EQ(f.DBGridDebtTo->model()->rowCount(), 0);
    f.MainPageControl->setCurrentWidget(f.TabSheetDebt1);
    ProcessEvents();
    EXPECT_EQ(f.DBGridDebtOut->model()->rowCount(), 3);
    EXPECT_EQ(f.DebtPage->CurrentID(), overdue) << "the list opens on its first row";
    EXPECT_EQ(f.DBGridDebtTo->model()->rowCount(), 0) << "the other list is still behind its tab";
    // Coming back to a row after a reload does not read a list out of sight.
    EXPECT_EQ(f.DebtToPage->ReloadID(), 0);
    EXPECT_EQ(f.DBGridDebtTo->model()->rowCount(), 0);
    EXPECT_EQ(f.DebtPage->ReloadID(), overdue);
    // A command working on a list out of sight reads it first.
    ASSERT_NE(CurrentDebtRecord(f, true), nullptr);
    EXPECT_EQ(CurrentDebtRecord(f, true)->Row.ID, ours);
    EXPECT_EQ(f.DBGridDebtTo->model()->rowCount(), 1);
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_F(DebtPagesTest, AListThatFailsWhenItsTabIsShownIsToldOnceAndStaysEmpty)
{
    TMainForm &f = Open();
    Statement(conn(), "UPDATE DEBT SET INTERVAL = 1, DATEFROM = NULL WHERE ID = 1").exec();
    f.MainPageControl->setCurrentWidget(f.TabSheetDebt1);
    ProcessEvents();
    EXPECT_EQ(fake->messages.size(), 1);
    EXPECT_EQ(f.DBGridDebtOut->model()->rowCount(), 0);
    // No load is left waiting: showing the tab again reads nothing (the next
    // refresh reads again).
    f.MainPageControl->setCurrentWidget(f.TabSheetOperations);
    ProcessEvents();
    f.MainPageControl->setCurrentWidget(f.TabSheetDebt1);
    ProcessEvents();
    // Still one message: a failed load is not retried when the tab is shown again.
    EXPECT_EQ(fake->messages.size(), 1);
}
