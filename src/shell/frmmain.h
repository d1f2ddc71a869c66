#pragma once
// The main window: four pages (operations journal, debts owed to us, our
// debts, report definitions), the main menu, the account selector of the
// journal and the status bar. The frame lives in several files by job:
//   frmmain.cpp          create, show, close, account selector, commands
//   mainlayout.cpp       widgets, tool bars, menus, popups, grids
//   maintranslate.cpp    the two languages
//   mainsettings.cpp     "settings.ini"
//   journalpage.cpp      the journal list (GetRecords, grid handlers)
//   frmmain_opcommands.cpp  the operation commands
// Subsystems above the shell plug in through mainextension.h and see the
// window as a TMainWindow.
#include "journalquery.h"
#include "mainpage.h"
#include "mainwindow.h"
#include "orderread.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QKeyEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TJournalModel;
class TTotalForm;
struct TCurrencyTotal;
struct JournalContext;
struct JournalRow;
struct JournalListView;
struct JournalNext;

// When the window reads its lists for the first time. Start-up creates the
// window before the login and has it read them once, for the user who
// logged in, after the show; a window made without a login reads them as
// it is created.
enum class TFirstLists { AtCreate, AfterLogin };


class TMainForm : public QMainWindow, public TMainWindow {
    Q_OBJECT
public:
    // `journalInsertRows`: the journal's step while the rest of its order
    // goes in (TJournalModel::kInsertStep).
    explicit TMainForm(QWidget *parent = nullptr, TFirstLists firstLists = TFirstLists::AtCreate,
                       long journalInsertRows = TListSteps().InsertRows);
    ~TMainForm() override;

    static QString CaptionText();

    // ---- Commands (mainwindow.h) ----------------------------------------
    QAction *Action(const QString &name) const override;
    void SetHandler(const QString &name, THandler handler) override;
    void Execute(const QString &name) override;
    QWidget *Widget() override { return this; }
    QToolBar *DebtToolBar(bool ours) const override { return ours ? ToolBarDebtOut1 : ToolBarDebtOut; }

    // ---- Pages ----------------------------------------------------------
    QList<TMainPage *> Pages() const { return {JournalPage, DebtPage, DebtToPage, ReportPage}; }
    TMainPage *PageOfGrid(const QObject *grid) const;

    // From the end of FormCreate until the reload after the first show.
    bool StartupPending = false;
    QChar SavedDecimalSeparator = QLatin1Char('.');

    // ---- Loaders (mainwindow.h) -----------------------------------------
    void GetRecords(qint64 id, qint64 accountId, const QString &sortField, const QString &sortOrder) override;
    void ReloadJournalOnCurrentRow() override;
    void GetDebtRecords(qint64 id, const QString &sortField, const QString &sortOrder) override;
    void GetDebtToRecords(qint64 id, const QString &sortField, const QString &sortOrder) override;
    void GetReportRecords(qint64 id, const QString &sortField, const QString &sortOrder) override;
    void GetCurrencyRecord();
    // Reopens the currency list: every currency, or only the given one.
    void LoadCurrencies(qint64 onlyCurrency);
    QList<TCurrencyRow> QueryCurrency;

    // The journal's rows; the current record read in full from the database.
    TJournalModel *JournalModel() const;
    int JournalRowCount() const;
    qint64 CurrentJournalID() const;

    // ---- Account selector -----------------------------------------------
    qint64 GetAccountID() const override;
    void FillAccounts(qint64 id);

    // ---- Steps of the window's life -------------------------------------
    void FormCreate();
    void FormShow();
    void AfterShowReload();
    void FormClose();
    void UpdateRowCountPanel();
    void SetTranslate();
    void SetGridColumnWidth();
    void ReadShowSettings();
    void SaveSettingsToIniFile();
    QString SettingsFileName; // "settings.ini" in the working directory

    // ---- Handlers of this window ----------------------------------------
    void cmbAccountsChange();
    void CheckBoxShowAccountColumnChange();
    void edtGridFontSizeChange();
    void ActionSelectAccountExecute();
    void ActionNullAccountExecute();
    void ActionShowOperationsExecute() {}
    void ActionShowAboutExecute();
    void ActionRefreshExecute();
    void ActionRefreshDebtExecute();
    void ActionRefreshDebtToExecute();
    void ActionRefreshReportExecute();
    void ActionSelectExecute();
    void ActionShowTotalExecute();

    // Operation commands (frmmain_opcommands.cpp).
    void ActionIncomeExecute();
    void ActionOutcomeExecute();
    void ActionConvertExecute();
    void ActionTransferExecute();
    void ActionCopyOperationExecute();
    void ActionEditOperationExecute();
    void ActionDeleteOperationExecute();

    // Grid events, routed for all four grids through their pages.
    void GridTitleClick(TMainPage *page, int column);
    void GridCellClick(TMainPage *page);
    void GridDoubleClick(TMainPage *page);
    bool GridKeyDown(TMainPage *page, QKeyEvent *event);
    bool JournalKeyDown(QKeyEvent *event);

    // The menu bar's first menu opened (F10, or Alt pressed and let go
    // alone), and the next or the previous page shown with the focus in
    // its list (Ctrl+Tab, Ctrl+PgDn; Ctrl+Shift+Tab, Ctrl+PgUp).
    void OpenMainMenu();
    void ShowNextPage(bool forward);

    // ---- Widgets under their names --------------------------------------
    QTabWidget *MainPageControl = nullptr;
    QWidget *TabSheetOperations = nullptr, *TabSheetDebt1 = nullptr, *TabSheetDebt2 = nullptr,
            *TabSheetReports = nullptr;
    QGroupBox *GroupBoxFilter = nullptr;
    QLabel *lblAccount = nullptr, *lblFont = nullptr;
    QComboBox *cmbAccounts = nullptr;
    QToolButton *btnRef = nullptr, *btnNull = nullptr;
    QCheckBox *CheckBoxShowAccountColumn = nullptr;
    QSpinBox *edtGridFontSize = nullptr;
    QToolBar *ToolBar = nullptr, *ToolBarDebtOut = nullptr, *ToolBarDebtOut1 = nullptr, *ToolBar1 = nullptr;
    TGridView *DBGrid = nullptr, *DBGridDebtOut = nullptr, *DBGridDebtTo = nullptr, *DBGridReport = nullptr;
    QMenu *PopupMenuList = nullptr, *PopupMenuDebtFrom = nullptr, *PopupMenuDebtTo = nullptr,
          *PopupMenuListReport = nullptr;
    QMenu *itmRef = nullptr, *itmDocs = nullptr, *itmAnalysis = nullptr, *itmService = nullptr,
          *itmHelp = nullptr;
    QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildActions();
    void BuildLayout();
    void BuildMenus();
    QToolBar *BuildToolBar(QWidget *page, const QString &name, const QList<QPair<QString, QString>> &buttons);
    TGridView *BuildGrid(QWidget *page, const QString &name);
    QMenu *BuildPopup(QTableView *grid, const QString &name, const QStringList &commands);
    void BuildPages();
    void BindOwnHandlers();
    void BindOperationHandlers();
    void InstallJournalPage(long insertRows);
    void InstallExtensions();
    void ApplyRights();
    void ApplyGridMetrics(int fontSize, int rowHeight, bool refit = false);
    void RunGuarded(const std::function<void()> &step);
    void SetFilterIcon(int index);
    // What the operation commands need of the window, and their answer.
    JournalContext OperationContext() const;
    JournalRow CurrentOperationRow() const;
    JournalListView JournalListShown() const;
    void ApplyJournalNext(const JournalNext &next);
    // The keyboard's ways round the window (frmmain.cpp).
    void BuildKeyboardNavigation();

    QHash<QString, QAction *> m_actionByName;
    QHash<QString, THandler> m_handlers;
    bool m_shownOnce = false;
    TFirstLists m_firstLists = TFirstLists::AtCreate;
    qint64 m_journalAccount = 1; // the account the journal was last opened for
    int m_filterIcon = 22;
};

// Opens the main menu when Alt is pressed and let go alone in the window,
// as the platforms whose style does not do it themselves lack.
class TAltAloneWatcher : public QObject {
public:
    explicit TAltAloneWatcher(TMainForm *form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool InForm(const QObject *watched) const;
    bool MenusActive() const;
    TMainForm *m_form;
    bool m_armed = false; // Alt is down and nothing else was pressed with it
};

// A menu caption as the user reads it: without the marks of its mnemonic.
QString CaptionWithoutMnemonic(QString caption);

// The print command: prepares the report and shows it in the preview; a
// missing or faulty template is reported in a message box.
void PrintJournalList(TMainForm &form);
