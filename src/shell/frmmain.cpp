#include "frmmain.h"
#include "actionrights.h"
#include "admin.h"
#include "busycursor.h"
#include "errormessage.h"
#include "connectionlost.h"
#include "dmunit.h"
#include "frmabout.h"
#include "journalmodel.h"
#include "journalprint.h"
#include "language.h"
#include "maincommands.h"
#include "mainextension.h"
#include "programstate.h"
#include "qtwindowrules.h"
#include "choicelists.h"
#include "refbooks.h"
#include "statement.h"
#include "uiseam.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

TMainForm::TMainForm(QWidget *parent, TFirstLists firstLists, long journalInsertRows)
    : QMainWindow(parent), m_firstLists(firstLists)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(CaptionText());
    SettingsFileName = QDir::current().filePath(QStringLiteral("settings.ini"));

    BuildActions();
    BuildLayout();
    BuildMenus();
    // 1075 x 618, wider where the platform's fonts need more room for the
    // journal's tool bar, so that no command falls into its overflow menu.
    int width = 1075;
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    width = qBound(width, ToolBar->sizeHint().width() + 24, qMax(width, avail.width()));
    resize(width, 618);
    move(avail.center() - rect().center());
    BuildPages();
    BindOwnHandlers();
    BindOperationHandlers();
    InstallJournalPage(journalInsertRows);
    InstallExtensions();

    BuildKeyboardNavigation();

    connect(cmbAccounts, &QComboBox::activated, this, [this](int) { RunGuarded([this] { cmbAccountsChange(); }); });
    connect(CheckBoxShowAccountColumn, &QCheckBox::toggled, this,
            [this](bool) { RunGuarded([this] { CheckBoxShowAccountColumnChange(); }); });
    connect(edtGridFontSize, &QSpinBox::valueChanged, this,
            [this](int) { RunGuarded([this] { edtGridFontSizeChange(); }); });

    FormCreate();
}

TMainForm::~TMainForm() = default;

QString TMainForm::CaptionText()
{
    const ProgramState &s = state();
    const Dialect &kind = conn().dialect();
    // The Russian caption names no edition.
    const QString head = UiText(QStringLiteral("Tobrix Pro - многовалютная финансовая система (версия "),
                                kind.editionName() + QStringLiteral(" - multicurrency financial system (version "));
    return head + s.ProgramVersion + u' ' + kind.editionMark() + u')';
}

// ---- Commands -------------------------------------------------------------

QAction *TMainForm::Action(const QString &name) const
{
    return m_actionByName.value(name, nullptr);
}

void TMainForm::SetHandler(const QString &name, THandler handler)
{
    m_handlers.insert(name, std::move(handler));
}

void TMainForm::RunGuarded(const std::function<void()> &step)
{
    try {
        // Gone again before an error is told: the box waits for the person.
        const BusyCursor busy;
        step();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Unexpected error"));
    }
}

void TMainForm::Execute(const QString &name)
{
    QAction *a = Action(name);
    // Keys and double clicks reach here too: a command the rights refused
    // does nothing, whatever invoked it.
    if (a && !CommandAllowed(a))
        return;
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd() || !*it)
        return;
    const THandler handler = *it;
    // A lost server connection met anywhere inside is told with this name.
    const CurrentCommand command(a ? CaptionWithoutMnemonic(a->text()) : QString());
    RunGuarded([&] {
        // The right is read again now and before each write the command
        // makes: another program may have taken it since the window showed.
        const RightScope rights(RightsOf(a));
        handler();
    });
}

void TMainForm::BindOwnHandlers()
{
    auto bind = [this](const char *name, void (TMainForm::*fn)()) {
        SetHandler(QString::fromLatin1(name), [this, fn] { (this->*fn)(); });
    };
    bind("ActionSelectAccount", &TMainForm::ActionSelectAccountExecute);
    bind("ActionNullAccount", &TMainForm::ActionNullAccountExecute);
    bind("ActionShowOperations", &TMainForm::ActionShowOperationsExecute);
    bind("ActionShowAbout", &TMainForm::ActionShowAboutExecute);
    bind("ActionRefresh", &TMainForm::ActionRefreshExecute);
    bind("ActionRefreshDebt", &TMainForm::ActionRefreshDebtExecute);
    bind("ActionRefreshDebtTo", &TMainForm::ActionRefreshDebtToExecute);
    bind("ActionRefreshReport", &TMainForm::ActionRefreshReportExecute);
    bind("ActionSelect", &TMainForm::ActionSelectExecute);
    bind("ActionShowTotal", &TMainForm::ActionShowTotalExecute);
    SetHandler(QStringLiteral("ActionPrintList"), [this] { PrintJournalList(*this); });

    // The reference books' launchers. The account list may have changed the
    // accounts, so the selector is refilled on the same account afterwards.
    SetHandler(QStringLiteral("ActionShowAccounts"), [this] {
        ShowAccountList(this);
        FillAccounts(GetAccountID());
    });
    SetHandler(QStringLiteral("ActionShowArticles"), [this] { ShowArticleList(this); });
    SetHandler(QStringLiteral("ActionShowProjects"), [this] { ShowProjectList(this); });
    SetHandler(QStringLiteral("ActionShowContragents"), [this] { ShowContragentList(this); });
    SetHandler(QStringLiteral("ActionShowCurrency"), [this] { ShowCurrencyList(this); });

    // Administration. A language switch retranslates this window at once.
    SetHandler(QStringLiteral("ActionShowUsers"), [this] { ShowUserList(this); });
    SetHandler(QStringLiteral("ActionShowUserRights"), [this] { ShowUserRights(this); });
    SetHandler(QStringLiteral("ActionSetLanguage"), [this] {
        if (ShowLanguageList(this))
            SetTranslate();
    });
    SetHandler(QStringLiteral("ActionShowForms"), [this] { ShowFormList(this); });
    SetHandler(QStringLiteral("ActionShowActions"), [this] { ShowActionList(this); });
}

void TMainForm::InstallExtensions()
{
    for (const auto &[name, install] : MainExtensions())
        if (install)
            install(*this);
    // Users and rights belong to the administrator alone: whatever handler
    // an extension bound, it runs only for user 1.
    for (const char *name : {"ActionShowUsers", "ActionShowUserRights"}) {
        const QString n = QString::fromLatin1(name);
        const THandler inner = m_handlers.value(n);
        SetHandler(n, [inner] {
            if (state().CurrentUserID != 1)
                return;
            if (inner)
                inner();
        });
    }
}

// ---- Pages ----------------------------------------------------------------

TMainPage *TMainForm::PageOfGrid(const QObject *grid) const
{
    for (TMainPage *p : Pages())
        if (p && p->Grid == grid)
            return p;
    return nullptr;
}

void TMainForm::GetDebtRecords(qint64 id, const QString &sortField, const QString &sortOrder)
{
    RunGuarded([&] { DebtPage->Load(id, sortField, sortOrder); });
}

void TMainForm::ReloadJournalOnCurrentRow()
{
    const qint64 id = CurrentJournalID();
    const int row = JournalPage->CurrentRow();
    GetRecords(id, GetAccountID(), Sort.Field, Sort.Order);
    if (id > 0 && row >= 0 && JournalPage->Model() && JournalPage->Model()->RowOfId(id) < 0 && JournalRowCount() > 0)
        JournalPage->LocateRow(std::min(row, JournalRowCount() - 1));
}

void TMainForm::GetDebtToRecords(qint64 id, const QString &sortField, const QString &sortOrder)
{
    RunGuarded([&] { DebtToPage->Load(id, sortField, sortOrder); });
}

void TMainForm::GetReportRecords(qint64 id, const QString &sortField, const QString &sortOrder)
{
    RunGuarded([&] { ReportPage->Load(id, sortField, sortOrder); });
}

void TMainForm::GridTitleClick(TMainPage *page, int column)
{
    TitleClicked = true;
    const qint64 id = page->CurrentID();
    // The new arrow and the new rows: one fit.
    TMainPage::FitOnce fit(*page);
    if (!page->ToggleSort(column))
        return;
    if (page == JournalPage)
        GetRecords(id, GetAccountID(), Sort.Field, Sort.Order);
    else if (page == DebtPage)
        GetDebtRecords(id, DebtSort.Field, DebtSort.Order);
    else if (page == DebtToPage)
        GetDebtToRecords(id, DebtToSort.Field, DebtToSort.Order);
    else if (page == ReportPage)
        GetReportRecords(id, ReportSort.Field, ReportSort.Order);
}

void TMainForm::GridCellClick(TMainPage *)
{
    TitleClicked = false;
}

void TMainForm::GridDoubleClick(TMainPage *page)
{
    if (page->OnEdit)
        RunGuarded(page->OnEdit);
}

bool TMainForm::GridKeyDown(TMainPage *page, QKeyEvent *event)
{
    // Left and Right scroll the grid sideways and keep the selected row.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        page->Grid->horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                                                             ? QAbstractSlider::SliderSingleStepSub
                                                             : QAbstractSlider::SliderSingleStepAdd);
        return true;
    }
    if (page->OnKey) {
        bool consumed = false;
        RunGuarded([&] { consumed = page->OnKey(event); });
        return consumed;
    }
    return false;
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (TMainPage *p = PageOfGrid(watched)) {
            // Tab leaves the grid for the next control, Shift+Tab for the one
            // before; the grid's own walk is the arrow keys'.
            const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
            if (GridKeyDown(p, key))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Keyboard navigation -------------------------------------------------------

QString CaptionWithoutMnemonic(QString caption)
{
    // "&&" is a shown ampersand, a lone "&" marks the letter.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&');
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption;
}

void TMainForm::BuildKeyboardNavigation()
{
    // The platform's own ways round a window, which no command owns: the
    // menus open with F10 or Alt alone, and Ctrl+Tab / Ctrl+PgDn go to the
    // next page, Ctrl+Shift+Tab / Ctrl+PgUp to the one before, whatever
    // control of the window has the focus.
    auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &run) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(QKeySequence(Qt::Key_F10), [this] { OpenMainMenu(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { ShowNextPage(true); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { ShowNextPage(true); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { ShowNextPage(false); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { ShowNextPage(false); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { ShowNextPage(false); });
    qApp->installEventFilter(new TAltAloneWatcher(this));
}

TAltAloneWatcher::TAltAloneWatcher(TMainForm *form) : QObject(form), m_form(form) {}

bool TAltAloneWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the program passes here: the cheap tests come first.
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Alt pressed alone arms; any other key pressed with it (a
        // mnemonic, Alt+Tab) disarms. A key comes here once for each
        // widget it passes on its way up: arming again does no harm.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Alt && key->isAutoRepeat())
            break;
        // Alt that leaves the menus (they were active) opens nothing.
        m_armed = key->key() == Qt::Key_Alt && !(key->modifiers() & ~Qt::AltModifier) && InForm(watched) &&
                  !MenusActive();
        break;
    }
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Alt || !m_armed)
            break;
        m_armed = false;
        // Once the menu bar has seen the key too: a menu a mnemonic opened
        // is left as it is; a style that only marks the first title on Alt
        // has it opened, as F10 does.
        QTimer::singleShot(0, m_form, [this] {
            if (!QApplication::activePopupWidget())
                m_form->OpenMainMenu();
        });
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::WindowDeactivate:
        m_armed = false;
        break;
    default:
        break;
    }
    return false;
}

bool TAltAloneWatcher::MenusActive() const
{
    return QApplication::activePopupWidget() || m_form->menuBar()->activeAction();
}

bool TAltAloneWatcher::InForm(const QObject *watched) const
{
    const auto *w = qobject_cast<const QWidget *>(watched);
    return w && w->window() == m_form;
}

void TMainForm::OpenMainMenu()
{
    for (QAction *a : menuBar()->actions())
        if (a->menu() && a->isVisible() && a->isEnabled()) {
            menuBar()->setActiveAction(a);
            return;
        }
}

void TMainForm::ShowNextPage(bool forward)
{
    const int n = MainPageControl->count();
    if (n == 0)
        return;
    int i = MainPageControl->currentIndex();
    for (int step = 0; step < n; ++step) {
        i = (i + (forward ? 1 : -1) + n) % n;
        if (MainPageControl->isTabVisible(i) && MainPageControl->isTabEnabled(i))
            break;
    }
    MainPageControl->setCurrentIndex(i);
    // The keyboard goes on in the page's list.
    for (TMainPage *p : Pages())
        if (MainPageControl->widget(i)->isAncestorOf(p->Grid))
            p->Grid->setFocus(Qt::TabFocusReason);
}

// ---- Create, show, close ----------------------------------------------------

void TMainForm::FormCreate()
{
    JournalPage->SetSort(QStringLiteral("OPERDATE"), QStringLiteral("ASC"), 1);
    DebtPage->SetSort(QStringLiteral("OPERDATE"), QStringLiteral("ASC"), 2);
    DebtToPage->SetSort(QStringLiteral("OPERDATE"), QStringLiteral("ASC"), 2);
    ReportPage->SetSort(QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"), 1);
    TitleClicked = false;
    RunGuarded([this] { FillAccounts(1); });
    // Read as user 1 before anyone logged in, these lists would be replaced
    // by the reload after the show before a person saw them.
    if (m_firstLists == TFirstLists::AtCreate) {
        GetRecords(0, 1, Sort.Field, Sort.Order);
        GetReportRecords(0, ReportSort.Field, ReportSort.Order);
        GetDebtRecords(0, DebtSort.Field, DebtSort.Order);
        GetDebtToRecords(0, DebtToSort.Field, DebtToSort.Order);
    }
    RunGuarded([this] { GetCurrencyRecord(); });
    StartupPending = true;
}

void TMainForm::ApplyRights()
{
    const GrantedCommands granted = CurrentUsersCommands();
    for (const TRightsGroup &g : MainRightsGroups()) {
        QList<QPair<QString, QAction *>> commands;
        for (const auto &[right, name] : g.Commands)
            commands.append({QString::fromLatin1(right), Action(QString::fromLatin1(name))});
        const int shown = ApplyActionRights(granted, QString::fromLatin1(g.FormName), commands);
        const QString sepName = QString::fromLatin1(g.Separator);
        for (TMainPage *p : Pages())
            if (auto *sep = p->ToolBar->findChild<QAction *>(sepName))
                sep->setVisible(shown > 0);
    }
}

void TMainForm::FormShow()
{
    ApplyRights();
    StatusPanel0->setText(QStringLiteral("Пользователь системы: ") + state().CurrentUserName);
    // The program never changes a process-wide decimal separator: numbers are
    // shown with '.' by the formatting helpers themselves.
    SavedDecimalSeparator = QLatin1Char('.');
    SetTranslate();
    const bool admin = state().CurrentUserID <= 1;
    for (const char *name : {"ActionShowUserRights", "ActionShowUsers"}) {
        QAction *a = Action(QString::fromLatin1(name));
        a->setVisible(admin);
        a->setEnabled(admin);
    }
    RunGuarded([this] {
        SetGridColumnWidth();
        ReadShowSettings();
    });
}

void TMainForm::AfterShowReload()
{
    GetRecords(0, GetAccountID(), Sort.Field, Sort.Order);
    GetDebtRecords(0, DebtSort.Field, DebtSort.Order);
    GetDebtToRecords(0, DebtToSort.Field, DebtToSort.Order);
    GetReportRecords(0, ReportSort.Field, ReportSort.Order);
    StartupPending = false;
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    FormShow();
    // Laid out now for the fonts of this screen: at a large font the
    // window's content asks for more than the screen holds.
    FitOnScreen(this);
    // Once the window is on screen the lists are read again for the user
    // who logged in.
    QTimer::singleShot(0, this, [this] { AfterShowReload(); });
}

void TMainForm::FormClose()
{
    RunGuarded([this] { SaveSettingsToIniFile(); });
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (m_shownOnce)
        FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::UpdateRowCountPanel()
{
    // Until the rest of an order read after its last rows is read, the
    // number is not known: the panel says that the rows are still coming.
    // A read that failed leaves the number out.
    const TJournalModel *model = JournalPage && JournalPage->Model() ? JournalModel() : nullptr;
    QString count;
    if (model && model->OrderReading())
        count = UiText(QStringLiteral("идёт загрузка…"), QStringLiteral("loading…"));
    else if (!model || model->OrderRowCount() >= 0)
        count = QString::number(model ? int(model->OrderRowCount()) : JournalRowCount());
    StatusPanel1->setText(UiText(QStringLiteral("Количество операций: "), QStringLiteral("Quantity of operations: ")) +
                          count);
}

// ---- Account selector -----------------------------------------------------------

qint64 TMainForm::GetAccountID() const
{
    const int i = cmbAccounts->currentIndex();
    if (i < 0)
        return -1;
    return cmbAccounts->itemData(i).toLongLong();
}

void TMainForm::FillAccounts(qint64 id)
{
    FillChoiceList(cmbAccounts, ChoiceBook::Accounts);
    cmbAccounts->setCurrentIndex(id > 0 ? cmbAccounts->findData(id) : -1);
}

void TMainForm::cmbAccountsChange()
{
    GetRecords(0, GetAccountID(), Sort.Field, Sort.Order);
}

void TMainForm::ActionSelectAccountExecute()
{
    const qint64 current = GetAccountID();
    const std::optional<qint64> picked = PickAccount(this, current);
    const qint64 id = picked ? *picked : current;
    FillAccounts(id);
    GetRecords(0, GetAccountID(), Sort.Field, Sort.Order);
    cmbAccounts->setFocus();
}

void TMainForm::ActionNullAccountExecute()
{
    cmbAccounts->setCurrentIndex(-1);
    GetRecords(0, -1, Sort.Field, Sort.Order);
    cmbAccounts->setFocus();
}

void TMainForm::CheckBoxShowAccountColumnChange()
{
    if (StartupPending)
        return;
    const int c = JournalPage->ColumnOfField(QStringLiteral("ACCOUNTDESC"));
    if (CheckBoxShowAccountColumn->isChecked()) {
        JournalPage->SetColumnVisible(c, true);
        JournalPage->SetColumnWidth(c, 150);
    } else {
        JournalPage->SetColumnVisible(c, false);
    }
}

void TMainForm::ApplyGridMetrics(int fontSize, int rowHeight, bool refit)
{
    for (TMainPage *p : Pages())
        p->SetGridMetrics(fontSize, rowHeight, refit);
}

void TMainForm::edtGridFontSizeChange()
{
    const int v = edtGridFontSize->value();
    ApplyGridMetrics(v, v + 10, true);
    state().GridFontSize = v;
    state().GridRowHeight = v + 10;
}

// ---- Other commands of the frame --------------------------------------------

void TMainForm::ActionShowAboutExecute()
{
    TAboutForm about(nullptr);
    ui().execDialog(&about);
}

void TMainForm::ActionRefreshExecute()
{
    ApplyRights();
    GetRecords(CurrentJournalID(), GetAccountID(), Sort.Field, Sort.Order);
}

void TMainForm::ActionRefreshDebtExecute()
{
    ApplyRights();
    GetDebtRecords(DebtPage->CurrentID(), DebtSort.Field, DebtSort.Order);
}

void TMainForm::ActionRefreshDebtToExecute()
{
    ApplyRights();
    GetDebtToRecords(DebtToPage->CurrentID(), DebtToSort.Field, DebtToSort.Order);
}

void TMainForm::ActionRefreshReportExecute()
{
    ApplyRights();
    GetReportRecords(ReportPage->CurrentID(), ReportSort.Field, ReportSort.Order);
}
