// Every window the main window opens, in both languages, at the size it
// starts with: each label, button, check box, tab, entry field and column
// title shows its whole text, no tool bar command hides in the overflow
// menu, and no widget covers another. The walk opens each command's
// window, the card behind each list's "Add" and the picker behind each
// "..." button.
#include "debttestutil.h"
#include "mainformfixture.h"
#include "qttextfit.h"
#include "textfit.h"

#include "debtextension.h"
#include "debtmath.h"
#include "dmunit.h"
#include "encoding.h"
#include "exchangeextension.h"
#include "mainpage.h"
#include "numbers.h"
#include "programstate.h"
#include "reportextension.h"
#include "statement.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QScreen>
#include <QTabWidget>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// The commands whose windows are walked; deleting, exporting and leaving
// change things and open nothing to look at.
const char *const kCommands[] = {
    "ActionShowAccounts", "ActionShowArticles", "ActionShowProjects", "ActionShowContragents",
    "ActionShowUsers", "ActionShowCurrency", "ActionShowAccountsState", "ActionShowDynamic",
    "ActionShowUserRights", "ActionSetLanguage", "ActionSaveToXML", "ActionLoadFromXML",
    "ActionLoadFromBank", "ActionShowAbout", "ActionShowForms", "ActionShowActions",
    "ActionSelectAccount", "ActionIncome", "ActionOutcome", "ActionConvert",
    "ActionTransfer", "ActionEditOperation", "ActionShowState", "ActionShowTotal",
    "ActionSelect", "ActionPrintList", "ActionNewDebt", "ActionEditDebt",
    "ActionLiquidateDebt", "ActionPartialDebt", "ActionShowTotalDebtFrom", "ActionSelectDebt",
    "ActionPrintDebt", "ActionNewDebtTo", "ActionEditDebtTo", "ActionLiquidateDebtTo",
    "ActionPartialDebtTo", "ActionShowTotalDebtTo", "ActionSelectDebtTo", "ActionPrintDebtTo",
    "ActionNewReport",
};

class WindowsFit : public MainFormTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        if (IsSkipped())
            return;
        RegisterDebtPagesExtension();
        RegisterDebtCommandsExtension();
        RegisterReportListExtension();
        RegisterReportCalcExtension();
        RegisterReportStateExtension();
        RegisterExchangeExtension();
        // The printouts read their templates from the working folder.
        previous = QDir::currentPath();
        QDir().mkpath(dir + QStringLiteral("/Reports"));
        const QDir reports(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports"));
        for (const QString &f : reports.entryList({QStringLiteral("*.lrf")}))
            QFile::copy(reports.filePath(f), dir + QStringLiteral("/Reports/") + f);
        QDir::setCurrent(dir);

        // A row on every page, in every state, with amounts of tens of millions.
        const QDate today = QDate::currentDate();
        TestDebt d;
        d.Sum = 52455398.66;
        d.Percent = 36.5;
        d.Fine = 1250.5;
        d.OperDate = today.addDays(-30);
        d.DateTo = today.addDays(30);
        for (int s = 1; s <= 3; ++s) {
            d.State = s;
            InsertDebt(d);
        }
        d.DateTo = today.addDays(-2); // overdue
        d.State = 1;
        InsertDebt(d);
        d.Type = 7;
        InsertDebt(d);
        Statement(conn(),
                  "INSERT INTO OPERATION (OPERTYPE, OPERDATE, OPERNUMBER, DESCRIPTION, ACCOUNTID, ARTICLEID, "
                  "PROJECTID, CONTRAGENTID, CURRTOID, SUMTO, RATETO, CURRFROMID, SUMFROM, RATEFROM, ISCOMMISSION, "
                  "OUSERID, EDITOUSERID, EDITDATE) VALUES (1, :D, '1', :DESC, 1, 1, 1, 1, 1, 52455398.66, 1, 0, 0, "
                  "1, 0, 1, 1, '01.03.2026 10:00:00')")
            .bindDate("D", today)
            .bindText("DESC", EncodeStoredText(QStringLiteral("Крупный заказ")))
            .exec();
    }
    void TearDown() override
    {
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
        MainFormTest::TearDown();
    }

    // Checks the dialog, then what opens from it: the card of a list's
    // "Add", the pickers of its "..." buttons.
    int Look(QDialog *d)
    {
        ProcessEvents();
        found << CutTexts(d);
        Shoot(d);
        if (depth < 2) {
            ++depth;
            if (auto *add = d->findChild<QAction *>(QStringLiteral("ActionNew")); add && add->isEnabled())
                add->trigger();
            for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
                if (b->text() == QLatin1String("...") && b->isVisible() && b->isEnabled())
                    b->click();
            --depth;
        }
        // The period dialog leads on to the state window.
        return d->objectName() == QLatin1String("PeriodForm") ? QDialog::Accepted : QDialog::Rejected;
    }

    // With TOBRIX_WINDOW_SHOTS naming a folder, every window looked at is
    // also saved as a picture there, for a person to look at.
    void Shoot(QWidget *w)
    {
        const QString folder = qEnvironmentVariable("TOBRIX_WINDOW_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        const QString name = QStringLiteral("%1-%2").arg((state().language() == Language::English) ? "en" : "ru", w->objectName());
        QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        for (int n = 2; QFile::exists(file); ++n)
            file = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name).arg(n));
        w->grab().save(file);
    }

    QString previous;
    QStringList found;
    int depth = 0;
};

TEST_P(WindowsFit, EveryTextShowsWhole)
{
    const int language = GetParam();
    TMainForm &main = Open(1, language);
    fake->defaultConfirm = false;
    fake->anyDialog = [this](QDialog *d) { return Look(d); };

    // The size it opens at on a desktop screen: the headless screen (800 x
    // 600) would bring it down to fit, and a window squeezed below its
    // layout's minimum cannot show every text whole.
    main.resize(qMax(main.width(), 1075), qMax(main.height(), 768));
    ProcessEvents();
    auto *pages = main.findChild<QTabWidget *>();
    ASSERT_NE(pages, nullptr);
    // The main window starts wide enough for the journal's tool bar, but
    // never wider than the screen: on a screen narrower than that (the
    // headless one is 800 pixels) the overflow menu is the only way.
    const bool screenTooNarrow = main.screen() && main.width() >= main.screen()->availableGeometry().width();
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        ProcessEvents();
        for (const QString &f : CutTexts(&main))
            if (!screenTooNarrow || !f.contains(QLatin1String("overflow")))
                found << f;
        Shoot(&main);
    }
    for (const char *command : kCommands) {
        // Each command from the page it belongs to.
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            if (QAction *a = main.Action(QLatin1String(command)); a && a->isEnabled())
                break;
        }
        main.Execute(QLatin1String(command));
        ProcessEvents();
    }
    EXPECT_GE(fake->dialogsShown.size(), 40) << fake->dialogsShown.join(u' ').toStdString();
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// The debt grids: every title and every state word whole, dates and
// amounts whole.
TEST_P(WindowsFit, DebtGridsShowTitlesStatesAndAmountsWhole)
{
    const int language = GetParam();
    TMainForm &main = Open(1, language);
    for (TMainPage *page : {main.DebtPage, main.DebtToPage}) {
        SCOPED_TRACE(page->FormName.toStdString());
        QTableView *grid = page->Grid;
        auto *pages = main.findChild<QTabWidget *>();
        QWidget *tab = grid;
        while (tab && pages->indexOf(tab) < 0)
            tab = tab->parentWidget();
        ASSERT_NE(tab, nullptr);
        pages->setCurrentWidget(tab);
        ProcessEvents();
        const int state = page->ColumnOfField(QStringLiteral("STATE"));
        ASSERT_GE(state, 0);
        const Language shown = LanguageOfId(language);
        const QStringList states = {DebtStateName(1, shown), DebtStateName(2, shown), DebtStateName(3, shown),
                                    DebtOverdueWord(shown)};
        const QStringList statesCut = TextsCutInColumn(grid, state, states);
        EXPECT_TRUE(statesCut.isEmpty()) << statesCut.join(u'\n').toStdString();
        QList<int> whole;
        for (const char *f : {"OPERDATE", "SFROM", "PERCENT", "PERCENTSUM", "SFINE", "TOTALFINE", "STOPAY", "STO",
                              "DATETO", "RETURNDATE"})
            whole << page->ColumnOfField(QLatin1String(f));
        const QStringList cellsCut = CutCells(grid, whole);
        EXPECT_TRUE(cellsCut.isEmpty()) << cellsCut.join(u'\n').toStdString();
        // The titles, the sort picture of the sorted column included.
        QStringList titles;
        for (const QString &t : CutTexts(&main))
            if (t.contains(grid->objectName()))
                titles << t;
        EXPECT_TRUE(titles.isEmpty()) << titles.join(u'\n').toStdString();
        // Any column may come to carry the sort picture.
        for (int c = 0; c < int(page->Columns.size()); ++c) {
            if (page->Columns[size_t(c)].SortField.isEmpty())
                continue;
            page->SetSort(page->Columns[size_t(c)].SortField, QStringLiteral("ASC"), c);
            for (const QString &t : CutTexts(&main))
                if (t.contains(grid->objectName()))
                    titles << t;
        }
        EXPECT_TRUE(titles.isEmpty()) << titles.join(u'\n').toStdString();
    }
}

TEST_P(WindowsFit, GridsShowTheWidestAmountAndRefitWhenTheFontSizeChanges)
{
    const int language = GetParam();
    Statement(conn(), "INSERT INTO OPERATION (OPERTYPE, OPERDATE, OPERNUMBER, ACCOUNTID, ARTICLEID, "
                               "PROJECTID, CONTRAGENTID, CURRTOID, SUMTO, SUMFROM, RATETO, PLAN, OUSERID, EDITOUSERID) "
                               "VALUES (1, '2026-12-28', '100001', 1, 1, 1, 1, 1, 987654321098.76, 0, 1, 0, 1, 1)")
        .exec();
    for (int type : {6, 7}) {
        TestDebt d;
        d.Type = type;
        d.Sum = 999999999999.99;
        d.Percent = 1;
        d.Fine = 999999999.99;
        InsertDebt(d);
    }
    TMainForm &main = Open(1, language);
    auto *pages = main.findChild<QTabWidget *>();
    auto show = [&](TMainPage *page) {
        QWidget *tab = page->Grid;
        while (tab && pages->indexOf(tab) < 0)
            tab = tab->parentWidget();
        if (tab)
            pages->setCurrentWidget(tab);
        ProcessEvents();
    };
    auto amountColumns = [](TMainPage *page) {
        QList<int> out;
        for (int c = 0; c < int(page->Columns.size()); ++c)
            if (page->Columns[size_t(c)].Align == (Qt::AlignRight | Qt::AlignVCenter) &&
                page->Columns[size_t(c)].FieldName != QLatin1String("PERCENT"))
                out << c;
        return out;
    };
    for (int size : {8, 12, 8}) {
        SCOPED_TRACE(size);
        main.edtGridFontSize->setValue(size);
        for (TMainPage *page : {main.JournalPage, main.DebtPage, main.DebtToPage}) {
            SCOPED_TRACE(page->FormName.toStdString());
            show(page);
            ASSERT_FALSE(amountColumns(page).isEmpty());
            for (int c : amountColumns(page)) {
                const QStringList cut = TextsCutInColumn(page->Grid, c, WidestAmountTexts());
                EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
            }
            ASSERT_GT(page->Grid->model()->rowCount(), 0);
            // Every cell: dates, numbers, currencies, names and amounts.
            const QStringList cut = CutCells(page->Grid);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        }
    }
}

TEST_P(WindowsFit, TotalsWindowsAndTheAccountsStateShowTwelveDigitFiguresOfThreeCurrencies)
{
    const int language = GetParam();
    const qint64 eur = Statement(conn(), "INSERT INTO OCURRENCY (DESCRIPTION, RATE, CURRUNIT, OUSERID, "
                                                  "EDITOUSERID) VALUES ('EUR', 100, 'RUB/EUR', 1, 1)")
                           .execInsert(QStringLiteral("OCURRENCY"));
    // RUB and USD above, EUR below zero, each of twelve digits; debts of
    // that size in every currency on both pages.
    for (const qint64 currency : {qint64(1), qint64(2), eur}) {
        const bool income = currency != eur;
        Statement(conn(),
                  "INSERT INTO OPERATION (OPERTYPE, OPERDATE, OPERNUMBER, ACCOUNTID, ARTICLEID, PROJECTID, "
                  "CONTRAGENTID, CURRTOID, SUMTO, RATETO, CURRFROMID, SUMFROM, RATEFROM, ISCOMMISSION, PLAN, OUSERID, "
                  "EDITOUSERID) VALUES (:T, :D, '7', 1, 1, 1, 1, :CT, :ST, 1, :CF, :SF, 1, 0, 0, 1, 1)")
            .bindInt("T", income ? 1 : 2)
            .bindDate("D", QDate::currentDate().addDays(-1))
            .bindInt("CT", income ? currency : 0)
            .bindDouble("ST", income ? 999999999999.99 : 0)
            .bindInt("CF", income ? 0 : currency)
            .bindDouble("SF", income ? 0 : 999999999999.99)
            .exec();
        for (int type : {6, 7}) {
            TestDebt d;
            d.Type = type;
            d.Currency = currency;
            d.Sum = 999999999999.99;
            InsertDebt(d);
        }
    }
    TMainForm &main = Open(1, language);
    // Twelve digits or more: the shipped rows add to the RUB figures.
    const QRegularExpression twelveDigits(QStringLiteral("^-?\\d{1,3}( \\d{3}){3,}\\.\\d\\d$"));
    for (int size : {8, 12}) {
        main.edtGridFontSize->setValue(size);
        for (const char *command :
             {"ActionShowTotal", "ActionShowTotalDebtFrom", "ActionShowTotalDebtTo", "ActionShowAccountsState"}) {
            SCOPED_TRACE(testing::Message() << command << " at " << size << " points");
            int looked = 0;
            fake->anyDialog = [&](QDialog *d) {
                ProcessEvents();
                ++looked;
                Shoot(d);
                auto *grid = d->findChild<QTableView *>(QStringLiteral("TotalGrid"));
                EXPECT_NE(grid, nullptr);
                if (!grid)
                    return int(QDialog::Accepted);
                QSet<int> columnsWithFigure;
                QAbstractItemModel *m = grid->model();
                for (int r = 0; r < m->rowCount(); ++r)
                    for (int c = 0; c < m->columnCount(); ++c)
                        if (twelveDigits.match(m->index(r, c).data().toString()).hasMatch())
                            columnsWithFigure << c * 100 + r;
                EXPECT_GE(columnsWithFigure.size(), 3) << "a twelve-digit figure in each currency";
                const QStringList cut = CutTexts(d) + CutCells(grid);
                EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
                EXPECT_LE(GridWidthFor(grid), grid->width()) << "every column in view, no horizontal scroll";
                return int(QDialog::Accepted);
            };
            main.Execute(QLatin1String(command));
            EXPECT_EQ(looked, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowsFit, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == 1 ? "Russian" : "English");
                         });

} // namespace
