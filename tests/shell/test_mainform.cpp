/*
 * Tests of the main window as a whole: its pages and tool bars, and the user's rights showing and
 * hiding commands and separators. They cover the command boundary that catches errors and shows
 * the wait cursor while statements run, and the settings file read at opening and written at
 * closing. They also cover the grid font range, the account selector, sorting by title clicks and
 * the About text. Most tests open the form through the fixture's Open. Handlers are swapped in by
 * registering a main extension before Open and unregistering it right after, so later tests do not
 * get them. fake records the dialogs and message boxes in place of showing them.
 */
#include "dbwatch.h"
#include "dberror.h"
#include "dmunit.h"
#include "frmabout.h"
#include "mainformfixture.h"
#include "mainextension.h"
#include "mainsettings.h"
#include "programstate.h"
#include "statement.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// True only when the action exists, is visible and is enabled, which is what a user can actually
// reach.
bool shown(TMainForm &f, const char *action)
{
    QAction *a = f.Action(QString::fromLatin1(action));
    return a && a->isVisible() && a->isEnabled();
}

QAction *separator(TMainForm &f, const char *name)
{
    // Separators are QActions looked up on the form by object name.
    return f.findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace

TEST_F(MainFormTest, OpensAfterLoginWithItsPagesInOrder)
{
    TMainForm &f = Open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Tobrix Pro - многовалютная финансовая система (версия 2.51 L)"));
    EXPECT_EQ(f.StatusPanel0->text(), QStringLiteral("Пользователь системы: Администратор"));
    EXPECT_EQ(f.StatusPanel1->text(), QStringLiteral("Количество операций: 0"));

    // The four pages must come in this fixed order, each with its caption.
    auto *tabs = f.findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
    ASSERT_TRUE(tabs);
    const QStringList pages = {"TabSheetOperations", "TabSheetDebt1", "TabSheetDebt2", "TabSheetReports"};
    const QStringList captions = {"Операции по счетам", "Нам должны", "Мы должны", "Отчеты"};
    ASSERT_EQ(tabs->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i]);
        EXPECT_EQ(tabs->tabText(i), captions[i]);
    }

    // Every tool button of the four bars, on its bar, with its command.
    const struct {
        const char *bar, *button, *command;
    } buttons[] = {
        {"ToolBar", "btnNew", "ActionIncome"},           {"ToolBar", "btnOutcome", "ActionOutcome"},
        {"ToolBar", "btnConvert", "ActionConvert"},      {"ToolBar", "btnTransfer", "ActionTransfer"},
        {"ToolBar", "btnCopy", "ActionCopyOperation"},   {"ToolBar", "btnEdit", "ActionEditOperation"},
        {"ToolBar", "btnDelete", "ActionDeleteOperation"}, {"ToolBar", "btnState", "ActionShowState"},
        {"ToolBar", "btnTotal", "ActionShowTotal"},      {"ToolBar", "btnSelect", "ActionSelect"},
        {"ToolBar", "btnPrint", "ActionPrintList"},      {"ToolBar", "btnExcel", "ActionExport"},
        {"ToolBar", "btnRefresh", "ActionRefresh"},      {"ToolBarDebtOut", "btnNew2", "ActionNewDebt"},
        {"ToolBarDebtOut", "btnEdit2", "ActionEditDebt"}, {"ToolBarDebtOut", "btnDelete2", "ActionDeleteDebt"},
        {"ToolBarDebtOut", "btnLiquidateDebt", "ActionLiquidateDebt"},
        {"ToolBarDebtOut", "btnPart", "ActionPartialDebt"},
        {"ToolBarDebtOut", "btnTotal1", "ActionShowTotalDebtFrom"},
        {"ToolBarDebtOut", "btnSelectDebt", "ActionSelectDebt"},
        {"ToolBarDebtOut", "btnPrintDebt", "ActionPrintDebt"},
        {"ToolBarDebtOut", "btnExportDebt", "ActionExportDebt"},
        {"ToolBarDebtOut", "btnRefreshDebt", "ActionRefreshDebt"},
        {"ToolBarDebtOut1", "btnNew3", "ActionNewDebtTo"},
        {"ToolBarDebtOut1", "btnEdit3", "ActionEditDebtTo"},
        {"ToolBarDebtOut1", "btnDelete3", "ActionDeleteDebtTo"},
        {"ToolBarDebtOut1", "btnLiquidateDebt1", "ActionLiquidateDebtTo"},
        {"ToolBarDebtOut1", "btnPart1", "ActionPartialDebtTo"},
        {"ToolBarDebtOut1", "btnTotal2", "ActionShowTotalDebtTo"},
        {"ToolBarDebtOut1", "btnSelectDebtTo", "ActionSelectDebtTo"},
        {"ToolBarDebtOut1", "btnPrintDebtTo", "ActionPrintDebtTo"},
        {"ToolBarDebtOut1", "btnExportDebtTo", "ActionExportDebtTo"},
        {"ToolBarDebtOut1", "btnRefreshDebtTo", "ActionRefreshDebtTo"},
        {"ToolBar1", "btnNew1", "ActionNewReport"},       {"ToolBar1", "btnEdit1", "ActionEditReport"},
        {"ToolBar1", "btnDelete1", "ActionDeleteReport"}, {"ToolBar1", "btnCalculate", "ActionCalculateReport"},
        {"ToolBar1", "btnRefreshReport", "ActionRefreshReport"},
    };
    // Every button is looked up on its own bar, so a button moved to another bar fails. Its
    // command is checked through defaultAction.
    for (const auto &b : buttons) {
        auto *bar = f.findChild<QToolBar *>(QString::fromLatin1(b.bar));
        ASSERT_TRUE(bar) << b.bar;
        auto *btn = bar->findChild<QToolButton *>(QString::fromLatin1(b.button));
        ASSERT_TRUE(btn) << b.button;
        EXPECT_EQ(btn->defaultAction(), f.Action(QString::fromLatin1(b.command))) << b.button;
        EXPECT_EQ(btn->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_FALSE(btn->icon().isNull()) << b.button;
    }
    // These commands exist without a tool button of their own.
    for (const char *a : {"ActionShowOperations", "ActionShowForms", "ActionShowActions", "ActionLoadFromBank",
                          "ActionShowAbout", "ActionSetLanguage"})
        EXPECT_TRUE(f.Action(QString::fromLatin1(a))) << a;
    // The documents menu and the bank loading item stay hidden.
    EXPECT_FALSE(f.itmDocs->menuAction()->isVisible());
    EXPECT_FALSE(f.findChild<QAction *>(QStringLiteral("itmLoadFromBank"))->isVisible());
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_F(MainFormTest, RightsShowOnlyGrantedCommandsAndTheirSeparators)
{
    // The new user holds only the Income and Total rights.
    const int user = AddUser(QStringLiteral("Кассир"), {"Income", "Total"});
    TMainForm &f = Open(user, 1, QStringLiteral("Кассир"));

    EXPECT_TRUE(shown(f, "ActionIncome"));
    EXPECT_TRUE(shown(f, "ActionShowTotal"));
    // The refresh commands stay shown without any right.
    for (const char *a : {"ActionRefresh", "ActionRefreshDebt", "ActionRefreshDebtTo", "ActionRefreshReport"})
        EXPECT_TRUE(shown(f, a)) << a;
    for (const char *a : {"ActionOutcome", "ActionConvert", "ActionTransfer", "ActionCopyOperation",
                          "ActionEditOperation", "ActionDeleteOperation", "ActionShowState", "ActionSelect",
                          "ActionPrintList", "ActionExport", "ActionNewDebt", "ActionEditDebt",
                          "ActionDeleteDebt", "ActionLiquidateDebt", "ActionPartialDebt", "ActionShowTotalDebtFrom",
                          "ActionSelectDebt", "ActionPrintDebt", "ActionExportDebt", "ActionNewDebtTo",
                          "ActionEditDebtTo", "ActionDeleteDebtTo", "ActionLiquidateDebtTo", "ActionPartialDebtTo",
                          "ActionShowTotalDebtTo", "ActionSelectDebtTo", "ActionPrintDebtTo", "ActionExportDebtTo",
                          "ActionNewReport", "ActionEditReport", "ActionDeleteReport", "ActionCalculateReport"})
        EXPECT_FALSE(f.Action(QString::fromLatin1(a))->isVisible()) << a;
    // On the journal bar, separators 1 and 3 stay visible alongside the granted commands while 2
    // and 4 are hidden. Every separator of the debt and report bars is hidden.
    EXPECT_TRUE(separator(f, "btnSep1")->isVisible());
    EXPECT_FALSE(separator(f, "btnSep2")->isVisible());
    EXPECT_TRUE(separator(f, "btnSep3")->isVisible());
    EXPECT_FALSE(separator(f, "btnSep4")->isVisible());
    for (const char *s : {"btnSep21", "btnSep22", "btnSep23", "btnSep24", "btnSep31", "btnSep41", "btnSep42"})
        EXPECT_FALSE(separator(f, s)->isVisible()) << s;

    // Users and rights are the administrator's: hidden, disabled, and their
    // handlers refuse even when reached directly.
    for (const char *a : {"ActionShowUsers", "ActionShowUserRights"}) {
        QAction *act = f.Action(QString::fromLatin1(a));
        EXPECT_FALSE(act->isVisible()) << a;
        EXPECT_FALSE(act->isEnabled()) << a;
    }
    // Menu commands such as the accounts list are not subject to rights.
    EXPECT_TRUE(f.Action(QStringLiteral("ActionShowAccounts"))->isVisible()) << "menus are not subject to rights";
}

TEST_F(MainFormTest, AdministratorsOwnCommandsRunOnlyForUserOne)
{
    int runs = 0;
    // The extension runs while the form is built, so the handler is bound before Open returns.
    RegisterMainExtension(QStringLiteral("test-users"), [&runs](TMainWindow &f) {
        f.SetHandler(QStringLiteral("ActionShowUsers"), [&runs] { ++runs; });
    });
    TMainForm &f = Open();
    UnregisterMainExtension(QStringLiteral("test-users"));
    EXPECT_TRUE(shown(f, "ActionShowUsers"));
    EXPECT_TRUE(shown(f, "ActionShowUserRights"));
    f.Execute(QStringLiteral("ActionShowUsers"));
    EXPECT_EQ(runs, 1);
    // A handler bound to a still enabled command re-checks the user.
    state().CurrentUserID = 2;
    f.Execute(QStringLiteral("ActionShowUsers"));
    EXPECT_EQ(runs, 1);
}

TEST_F(MainFormTest, CommandBoundaryShowsErrorsAndSkipsRefusedCommands)
{
    int runs = 0;
    RegisterMainExtension(QStringLiteral("test-fail"), [&runs](TMainWindow &f) {
        f.SetHandler(QStringLiteral("ActionNewDebt"), [&runs] {
            ++runs;
            throw DbError(QStringLiteral("no such table: NOWHERE"));
        });
    });
    // A guest with no rights is refused the command before its handler runs.
    const int user = AddUser(QStringLiteral("Гость"), {});
    TMainForm &f = Open(user, 1, QStringLiteral("Гость"));
    UnregisterMainExtension(QStringLiteral("test-fail"));
    f.Execute(QStringLiteral("ActionNewDebt"));
    EXPECT_EQ(runs, 0) << "the rights refused the command";
    state().CurrentUserID = 1;
    // The action is made visible and enabled by hand so that trigger reaches the throwing handler.
    f.Action(QStringLiteral("ActionNewDebt"))->setVisible(true);
    f.Action(QStringLiteral("ActionNewDebt"))->setEnabled(true);
    f.Action(QStringLiteral("ActionNewDebt"))->trigger();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(fake->messages.size(), 1);
    // The command boundary catches the DbError and shows its text as the one message.
    EXPECT_EQ(fake->messages[0], QStringLiteral("no such table: NOWHERE"));
}

TEST_F(MainFormTest, WithoutSettingsFileNothingIsReadAndCloseWritesTheKeys)
{
    TMainForm &f = Open();
    // Without a settings file, the defaults are font size 8, 4 rate decimals, the account column
    // unchecked and 200 for the description column.
    EXPECT_EQ(state().GridFontSize, 8);
    EXPECT_EQ(state().RateDecimals, 4);
    EXPECT_FALSE(f.CheckBoxShowAccountColumn->isChecked());
    EXPECT_EQ(f.JournalPage->ColumnWidth(3), 200);
    // "Дата и время записи" with the sort picture needs more than its 150.
    const int lastWidth = f.JournalPage->ColumnWidth(15);
    EXPECT_GT(lastWidth, 150);
    // The amount columns hold the widest amount, 999 999 999 999.99.
    const int amountWidth = f.JournalPage->ColumnWidth(4);
    EXPECT_GT(amountWidth, 80);
    EXPECT_EQ(f.JournalPage->ColumnWidth(6), amountWidth);
    // Closing writes a MainForm section with the 16 GridCol keys in column order, followed by
    // ShowAccountInList and GridFontSize.
    f.close();
    const QStringList lines = ReadSettings().split('\n', Qt::SkipEmptyParts);
    QStringList expected = {"[MainForm]"};
    // These are the default widths, with the two amount columns and the last column taken as
    // measured above.
    const int widths[] = {34, 80, 40, 200, amountWidth, 40, amountWidth, 40, 150, 150, 150, 150, 150, 150, 150,
                          lastWidth};
    for (int i = 0; i < 16; ++i)
        expected << QStringLiteral("GridCol%1=%2").arg(i).arg(widths[i]);
    expected << "ShowAccountInList=0" << "GridFontSize=8";
    EXPECT_EQ(lines, expected);
}

TEST_F(MainFormTest, WriterKeepsOtherKeysAndUpdatesInPlace)
{
    // The file holds another section and unknown MainForm keys, which the writer must keep in
    // place.
    WriteSettings("[Other]\nA=1\n[MainForm]\nRateDigit=1\nGridCol3=190\nExport=0\n");
    TMainForm &f = Open();
    EXPECT_EQ(f.JournalPage->ColumnWidth(3), 190);
    f.JournalPage->SetColumnWidth(3, 220);
    f.close();
    const QStringList lines = ReadSettings().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 7);
    // GridCol3 is rewritten where it stood, and the other lines keep their order.
    EXPECT_EQ(lines.mid(0, 6), QStringList({"[Other]", "A=1", "[MainForm]", "RateDigit=1", "GridCol3=220", "Export=0"}));
    // The six kept lines are followed by 17 appended keys: the 15 GridCol keys not yet present,
    // ShowAccountInList and GridFontSize.
    EXPECT_EQ(lines.size(), 6 + 17);
    EXPECT_EQ(lines.last(), "GridFontSize=8");
}

TEST_F(MainFormTest, RateDigitSelectsEightDecimalsOnlyForExactlyOne)
{
    const struct {
        const char *value;
        int decimals;
    } cases[] = {{"1", 8}, {"01", 4}, {"yes", 4}, {"0", 4}};
    for (const auto &c : cases) {
        // RateDecimals lives in the shared state and survives a closed form, so it is reset before
        // each case.
        state().RateDecimals = 4;
        WriteSettings(QStringLiteral("[MainForm]\nRateDigit=%1\n").arg(c.value));
        Open();
        EXPECT_EQ(state().RateDecimals, c.decimals) << c.value;
        // The window is closed before the next case opens a new one.
        form.reset();
    }
}

TEST_F(MainFormTest, GridFontSizeIsBroughtIntoRange)
{
    // A size above the range is brought down to 24.
    WriteSettings("[MainForm]\nGridFontSize=30\n");
    TMainForm &f = Open();
    EXPECT_EQ(f.edtGridFontSize->value(), 24);
    EXPECT_EQ(state().GridFontSize, 24);
    // The row height follows the font size plus 10: 24 gives 34, and later 10 gives 20.
    EXPECT_EQ(state().GridRowHeight, 34);
    for (QTableView *g : {f.DBGrid, f.DBGridDebtOut, f.DBGridDebtTo, f.DBGridReport}) {
        EXPECT_EQ(g->font().pointSize(), 24) << g->objectName().toStdString();
        EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), 34);
    }
    // The field drives the grids afterwards.
    f.edtGridFontSize->setValue(10);
    EXPECT_EQ(f.DBGrid->font().pointSize(), 10);
    EXPECT_EQ(state().GridRowHeight, 20);
}

TEST_F(MainFormTest, MalformedValueStopsTheReaderButTheWindowOpens)
{
    // The reader stops at the first malformed value. GridCol0 is applied, GridCol1 raises the
    // error, and GridCol2, RateDigit and GridFontSize are never read.
    WriteSettings("[MainForm]\nGridCol0=50\nGridCol1=abc\nGridCol2=99\nRateDigit=1\nGridFontSize=12\n");
    TMainForm &f = Open();
    ASSERT_EQ(fake->messages.size(), 1);
    // The single message names the text that failed to parse.
    EXPECT_TRUE(fake->messages[0].contains(QStringLiteral("abc")));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.JournalPage->ColumnWidth(0), 50) << "keys before the error stay applied";
    EXPECT_EQ(f.JournalPage->ColumnWidth(2), 40) << "keys after it are not";
    EXPECT_EQ(state().RateDecimals, 4);
    EXPECT_EQ(state().GridFontSize, 8);

    fake->messages.clear();
    form.reset();
    // A malformed font size alone is reported too, and the default of 8 stays.
    WriteSettings("[MainForm]\nGridFontSize=abc\n");
    Open();
    EXPECT_EQ(fake->messages.size(), 1);
    EXPECT_EQ(state().GridFontSize, 8);
}

TEST_F(MainFormTest, AccountColumnSwitchWaitsForTheReloadAfterShow)
{
    WriteSettings("[MainForm]\nShowAccountInList=0\n");
    // The form is built by hand, not through Open, so FormShow and AfterShowReload can be run one
    // at a time.
    form = std::make_unique<TMainForm>();
    form->SettingsFileName = SettingsPath();
    TMainForm &f = *form;
    const int accountCol = 11;
    // StartupPending stays true until the reload after showing.
    EXPECT_TRUE(f.StartupPending);
    state().CurrentLanguageID = 1;
    f.FormShow();
    EXPECT_FALSE(f.CheckBoxShowAccountColumn->isChecked());
    // Before that reload, the unchecked box does not hide the account column.
    EXPECT_FALSE(f.DBGrid->isColumnHidden(accountCol)) << "shown as the window description has it";
    f.AfterShowReload();
    // Once the reload has run, the box drives the column. Checked shows it at width 150, and
    // unchecked hides it.
    EXPECT_FALSE(f.StartupPending);
    f.CheckBoxShowAccountColumn->setChecked(true);
    EXPECT_FALSE(f.DBGrid->isColumnHidden(accountCol));
    EXPECT_EQ(f.JournalPage->ColumnWidth(accountCol), 150);
    f.CheckBoxShowAccountColumn->setChecked(false);
    EXPECT_TRUE(f.DBGrid->isColumnHidden(accountCol));
}

TEST_F(MainFormTest, NullButtonClearsTheAccountSelector)
{
    TMainForm &f = Open();
    EXPECT_EQ(f.GetAccountID(), 1);
    EXPECT_EQ(f.cmbAccounts->currentText(), QStringLiteral("Основной счет"));
    // btnNull leaves no item selected, and GetAccountID then returns -1.
    f.findChild<QToolButton *>(QStringLiteral("btnNull"))->click();
    EXPECT_EQ(f.cmbAccounts->currentIndex(), -1);
    EXPECT_EQ(f.GetAccountID(), -1);
    f.FillAccounts(1);
    EXPECT_EQ(f.GetAccountID(), 1);
    // FillAccounts selects the item carrying the given id. An unknown id leaves none selected.
    f.FillAccounts(77);
    EXPECT_EQ(f.GetAccountID(), -1) << "no item carries the id";
}

TEST_F(MainFormTest, TitleClicksToggleTheSortAndMarkTheTitle)
{
    TMainForm &f = Open();
    // The journal starts sorted on OPERDATE, marked on column 1.
    EXPECT_EQ(f.Sort.Field, "OPERDATE");
    EXPECT_EQ(f.Sort.Column, 1);
    auto *hdr = f.DBGrid->horizontalHeader();
    emit hdr->sectionClicked(1);
    EXPECT_TRUE(f.TitleClicked);
    EXPECT_EQ(f.Sort.Order, "DESC");
    // A second click on the same title flips the order. A new column starts at ASC.
    emit hdr->sectionClicked(1);
    EXPECT_EQ(f.Sort.Order, "ASC");
    emit hdr->sectionClicked(8);
    EXPECT_EQ(f.Sort.Field, "ARTICLEDESC");
    EXPECT_EQ(f.Sort.Order, "ASC");
    EXPECT_EQ(f.Sort.Column, 8);
    // The sort picture moves to the clicked title and leaves the old one blank.
    EXPECT_TRUE(f.DBGrid->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    EXPECT_FALSE(f.DBGrid->model()->headerData(8, Qt::Horizontal, Qt::DecorationRole).isNull());
    emit hdr->sectionClicked(3);
    EXPECT_EQ(f.Sort.Field, "DESCRIPTION") << "the painted description sorts by the stored column";
    // Column 0 ignores clicks but still sets the TitleClicked mark.
    emit hdr->sectionClicked(0);
    EXPECT_EQ(f.Sort.Field, "DESCRIPTION") << "the type column does not sort";
    EXPECT_TRUE(f.TitleClicked);

    // The debt and report grids share the mark and keep their own sort.
    f.GridCellClick(f.DebtPage);
    EXPECT_FALSE(f.TitleClicked);
    emit f.DBGridReport->horizontalHeader()->sectionClicked(1);
    EXPECT_TRUE(f.TitleClicked);
    // The report grid keeps its own ReportSort and leaves the journal's Sort untouched.
    EXPECT_EQ(f.ReportSort.Order, "DESC");
    EXPECT_EQ(f.Sort.Field, "DESCRIPTION");
}

TEST(MainSettingsInt, AcceptsWholeNumbersOnly)
{
    // SettingsInt trims spaces and accepts a sign and leading zeros. Empty text, letters,
    // decimals, inner spaces and trailing units throw TSettingsError.
    EXPECT_EQ(SettingsInt(" 12 "), 12);
    EXPECT_EQ(SettingsInt("-3"), -3);
    EXPECT_EQ(SettingsInt("01"), 1);
    for (const char *bad : {"", "abc", "1.5", "1 2", "12px"})
        EXPECT_THROW(SettingsInt(QString::fromLatin1(bad)), TSettingsError) << bad;
}

TEST_F(MainFormTest, AboutWindowNamesVersionAndKind)
{
    state().CurrentLanguageID = 1;
    const QString ru = TAboutForm::AboutText(Language::Russian);
    EXPECT_TRUE(ru.startsWith(QStringLiteral("Многовалютная финансовая система - \r\nTobrix Pro (версия 2.51 L)\r\n\r\n")));
    EXPECT_TRUE(
        TAboutForm::AboutText(Language::English)
            .startsWith(QStringLiteral("Multicurrency financial system - \r\nTobrix Pro (version 2.51 L)\r\n\r\n")));
    // An unknown language yields no text at all.
    EXPECT_TRUE(TAboutForm::AboutText(Language::Unknown).isEmpty());
    // The letter ending the version text follows the connection kind: L for SQLite and N for
    // FireBird.
    conn().setKind(DbKind::FireBird); // the text only: nothing is read
    EXPECT_TRUE(TAboutForm::AboutText(Language::Russian).contains(QStringLiteral("(версия 2.51 N)\r\n")));
    conn().setKind(DbKind::SQLite);

    TMainForm &f = Open(1, 2);
    fake->onDialog(QStringLiteral("AboutForm"), [](QDialog *d) {
        auto *about = static_cast<TAboutForm *>(d);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About Tobrix Pro..."));
        EXPECT_TRUE(about->lblAbout->text().contains(QStringLiteral("version 2.51 L)")));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    f.Action(QStringLiteral("ActionShowAbout"))->trigger();
    EXPECT_EQ(fake->dialogsShown, QStringList({"AboutForm"}));
}

namespace {

bool WaitCursorShown()
{
    // Only the top override cursor is looked at, and only a wait shape counts.
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

} // namespace

// The client library blocks the window while the server works: the pointer
// says so for as long as a command runs, and is the person's again after
// it, whether the command ended well or with an error.
TEST_F(MainFormTest, CommandsShowTheWaitCursorWhileTheirStatementsRun)
{
    // The handler runs one good statement and then one that fails on a missing table.
    RegisterMainExtension(QStringLiteral("test-busy"), [](TMainWindow &f) {
        f.SetHandler(QStringLiteral("ActionNewDebt"), [] {
            Statement(conn(), QStringLiteral("SELECT COUNT(*) FROM OUSER")).exec();
            Statement(conn(), QStringLiteral("SELECT X FROM NOWHERE")).exec();
        });
    });
    TMainForm &f = Open();
    UnregisterMainExtension(QStringLiteral("test-busy"));
    // Nothing may still hold the override cursor once the window is shown.
    ASSERT_FALSE(QGuiApplication::overrideCursor()) << "nothing runs once the window is shown";

    const struct {
        const char *what, *command;
        bool fails;
    } cases[] = {
        {"the journal's reload", "ActionRefresh", false},
        {"a command whose second statement fails", "ActionNewDebt", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int statements = 0, busy = 0;
        // AfterEachStatement calls back after each statement, counting the statements and how many
        // ran under the wait cursor. Resetting it removes the hook before the checks.
        auto watch = std::make_unique<AfterEachStatement>([&] {
            ++statements;
            busy += WaitCursorShown();
        });
        bool busyWhileTold = true;
        fake->messages.clear();
        // onMessage records whether any override cursor was set when the message box came up.
        fake->onMessage = [&](const QString &) { busyWhileTold = QGuiApplication::overrideCursor() != nullptr; };
        f.Execute(QString::fromLatin1(c.command));
        watch.reset();
        fake->onMessage = {};
        EXPECT_GT(statements, 0);
        EXPECT_EQ(busy, statements) << "every statement ran under the wait cursor";
        EXPECT_FALSE(QGuiApplication::overrideCursor()) << "the cursor is restored after the command";
        // Only the failing command reports, with exactly one message.
        ASSERT_EQ(fake->messages.size(), c.fails ? 1 : 0);
        if (c.fails) {
            EXPECT_FALSE(busyWhileTold) << "the error box waits for the person: no wait cursor over it";
        }
    }
}
