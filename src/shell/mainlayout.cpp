// The main window's widgets as the window description lays them out.
#include "dmunit.h"
#include "frmmain.h"
#include "maincommands.h"
#include "qtelide.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Background of the alternate rows in every grid BuildGrid makes; the other rows stay white.
const QColor kCream(255, 251, 240); // the toolkit's clCream

// Cell alignments for the column tables below; left and right alignment also centre the text
// vertically.
constexpr auto kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr auto kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr auto kCenter = Qt::AlignCenter;

// Builds one column description. Field and sort names are Latin-1 identifiers and the title is
// UTF-8 so Cyrillic captions survive. An empty sortField gives an empty SortField, which the debt
// table's comment treats as a column that does not sort.
TGridColumn col(const char *field, const char *title, int width, Qt::Alignment align, const char *sortField)
{
    TGridColumn c;
    c.FieldName = QString::fromLatin1(field);
    c.Title = QString::fromUtf8(title);
    c.Width = width;
    c.Align = align;
    c.SortField = QString::fromLatin1(sortField);
    return c;
}

// An amount shows whole: its column grows to the longest one and holds the
// widest amount even before one is in view.
TGridColumn amountCol(const char *field, const char *title, int width, const char *sortField)
{
    // Amounts are always right-aligned; the caller picks only the field, title, width and sort
    // name.
    TGridColumn c = col(field, title, width, kRight, sortField);
    c.WholeContents = true;
    c.WholeTexts = WidestAmountTexts;
    return c;
}

// Dates show whole at any font size.
TGridColumn wholeCol(const char *field, const char *title, int width, Qt::Alignment align, const char *sortField)
{
    TGridColumn c = col(field, title, width, align, sortField);
    c.WholeContents = true;
    return c;
}

// Currency names are mostly short and show whole, a long one up to a bound.
TGridColumn currencyCol(const char *field, int width, const char *sortField)
{
    // Currency columns carry no title and are left-aligned; the sort name passed is the same field
    // they show.
    TGridColumn c = wholeCol(field, "", width, kLeft, sortField);
    c.NameColumn = true;
    return c;
}

// Icon columns are centred and get an empty sort name, so the painted type picture has no sort of
// its own.
TGridColumn iconCol(const char *field, const char *title, int width)
{
    TGridColumn c = col(field, title, width, kCenter, "");
    c.IconColumn = true;
    return c;
}

// Sort names: the grid's field, except the painted columns, which sort by
// the stored column they show.
std::vector<TGridColumn> journalColumns()
{
    // Sixteen columns, the count mainsettings.cpp's kJournalColumns stores widths for. Their order
    // fixes the indexes kJournalTitles in maintranslate.cpp addresses; for example, index 10 is
    // CONTRAGENTDESC. The painted amount and description columns sort by SUMTO, SUMFROM and
    // DESCRIPTION rather than by their shown fields.
    return {
        iconCol("PIC", "Тип", 34),
        wholeCol("OPERDATE", "Дата", 80, kCenter, "OPERDATE"),
        wholeCol("OPERNUMBER", "№", 40, kLeft, "OPERNUMBER"),
        col("DESCRIPTIONDECODE", "Описание операции", 200, kLeft, "DESCRIPTION"),
        amountCol("STO", "Доход", 80, "SUMTO"),
        currencyCol("CURRTODESC", 40, "CURRTODESC"),
        amountCol("SFROM", "Расход", 80, "SUMFROM"),
        currencyCol("CURRFROMDESC", 40, "CURRFROMDESC"),
        col("ARTICLEDESC", "Статья", 150, kLeft, "ARTICLEDESC"),
        col("PROJECTDESC", "Проект", 150, kLeft, "PROJECTDESC"),
        col("CONTRAGENTDESC", "Контрагент", 150, kLeft, "CONTRAGENTDESC"),
        col("ACCOUNTDESC", "Счет", 150, kLeft, "ACCOUNTDESC"),
        col("TACCOUNTDESC", "Корр.счет", 150, kLeft, "TACCOUNTDESC"),
        col("OUSERDESC", "Автор записи", 150, kLeft, "OUSERDESC"),
        col("EDITOUSERDESC", "Изменил запись", 150, kLeft, "EDITOUSERDESC"),
        col("EDITDATE", "Дата и время записи", 150, kLeft, "EDITDATE"),
    };
}

// The debt grids: the currency columns show the leaving currency in the
// first grid and the arriving one in the second. Computed columns do not
// sort until the debt subsystem gives them a sort name.
std::vector<TGridColumn> debtColumns(bool ours)
{
    // DebtPage passes false and gets CURRFROMDESC; DebtToPage passes true and gets CURRTODESC. The
    // one chosen field fills all six currency columns that follow the amounts.
    const char *curr = ours ? "CURRTODESC" : "CURRFROMDESC";
    // Twenty-six columns, 0 to 25, the indexes kDebtTitles addresses. The amount column always
    // shows SFROM, but its sort name follows ours: SUMTO for the second grid, SUMFROM for the
    // first.
    return {
        iconCol("PIC", "", 24),
        col("STATE", "Состояние", 80, kLeft, ""),
        col("OPERDATE", "Дата выдачи", 80, kCenter, "OPERDATE"),
        col("DESCRIPTIONDECODE", "Описание операции", 200, kLeft, "DESCRIPTION"),
        col("SFROM", "Сумма", 80, kRight, ours ? "SUMTO" : "SUMFROM"),
        col(curr, "", 40, kLeft, ""),
        col("PERCENT", "Ставка, %", 70, kRight, "PERCENTDEBT"),
        col("INPERIODDESC", "", 60, kLeft, ""),
        col("PERCENTSUM", "Проценты", 80, kRight, ""),
        col(curr, "", 40, kLeft, ""),
        col("SFINE", "Штраф в день", 80, kRight, "FINESUM"),
        col(curr, "", 40, kLeft, ""),
        col("TOTALFINE", "Итого штраф", 80, kRight, ""),
        col(curr, "", 40, kLeft, ""),
        col("STOPAY", "К оплате", 80, kRight, ""),
        col(curr, "", 40, kLeft, ""),
        col("STO", "Оплачено", 80, kRight, "PAYSUM"),
        col(curr, "", 40, kLeft, ""),
        col("DATETO", "Выдано до", 80, kCenter, "DATETO"),
        col("RETURNDATE", "Дата возврата", 90, kCenter, "RETURNDATE"),
        col("ARTICLEDESC", "Статья", 150, kLeft, "ARTICLEDESC"),
        col("PROJECTDESC", "Проект", 150, kLeft, "PROJECTDESC"),
        col("CONTRAGENTDESC", "Контрагент", 150, kLeft, "CONTRAGENTDESC"),
        col("OUSERDESC", "Автор записи", 150, kLeft, "OUSERDESC"),
        col("EDITOUSERDESC", "Изменил запись", 150, kLeft, "EDITOUSERDESC"),
        col("EDITDATE", "Дата и время записи", 150, kLeft, "EDITDATE"),
    };
}

// Five columns; kReportTitles retitles indexes 1 to 4 and leaves the icon column's empty title
// alone.
std::vector<TGridColumn> reportColumns()
{
    return {
        iconCol("PIC", "", 24),
        col("DESCRIPTION", "Отчет", 300, kLeft, "DESCRIPTION"),
        col("OUSERDESC", "Автор записи", 150, kLeft, "OUSERDESC"),
        col("EDITOUSERDESC", "Изменил запись", 150, kLeft, "EDITOUSERDESC"),
        col("EDITDATE", "Дата и время записи", 150, kLeft, "EDITDATE"),
    };
}

// Adds a tab page with a tight vertical layout. BuildToolBar and BuildGrid append to
// page->layout(), so widgets stack top to bottom in the order they are built.
QWidget *tabPage(QTabWidget *tabs, const char *name, const char *caption)
{
    auto *w = new QWidget(tabs);
    w->setObjectName(QString::fromLatin1(name));
    tabs->addTab(w, QString::fromUtf8(caption));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    return w;
}

} // namespace

// Makes one QAction per command definition, owned by the form, and records it in m_actionByName
// under its object name. The same name is what Execute receives when the action fires.
void TMainForm::BuildActions()
{
    for (const TCommandDef &def : MainCommandDefs()) {
        auto *a = new QAction(QString::fromUtf8(def.Caption), this);
        a->setObjectName(QString::fromLatin1(def.Name));
        // A negative icon index leaves the action without an icon.
        if (def.Icon >= 0)
            a->setIcon(dm->ImageList.icon(def.Icon));
        // Tests for an empty C string, so Hint must not be null; an empty hint sets neither the
        // tooltip nor the status tip.
        if (*def.Hint) {
            a->setToolTip(QString::fromUtf8(def.Hint));
            a->setStatusTip(QString::fromUtf8(def.Hint));
        }
        a->setIconVisibleInMenu(true);
        const QString name = a->objectName();
        // The name is copied into the lambda at build time. With the form as context, the
        // connection ends when the form is destroyed.
        connect(a, &QAction::triggered, this, [this, name] { Execute(name); });
        m_actionByName.insert(name, a);
    }
}

// Each pair is (object name for the bar widget, command name). An empty command inserts a
// separator that takes the button name, so it can be found later by name, as BuildLayout does with
// btnSep23. Command actions are shared with menus and popups, so names go on the bar's buttons,
// not on the actions.
QToolBar *TMainForm::BuildToolBar(QWidget *page, const QString &name,
                                  const QList<QPair<QString, QString>> &buttons)
{
    auto *bar = new QToolBar(page);
    bar->setObjectName(name);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    bar->setFloatable(false);
    // Caps the bar's font at 8 points; a smaller system font is kept as it is.
    QFont f = bar->font();
    f.setPointSizeF(qMin(f.pointSizeF(), 8.0));
    bar->setFont(f);
    for (const auto &[button, command] : buttons) {
        if (command.isEmpty()) {
            QAction *sep = bar->addSeparator();
            sep->setObjectName(button);
            continue;
        }
        QAction *a = Action(command);
        bar->addAction(a);
        // widgetForAction returns the button the bar made for this action; naming that button
        // leaves the shared action still named after its command.
        if (QWidget *w = bar->widgetForAction(a)) {
            w->setObjectName(button);
            // Reached with Tab (Space runs it), not taken by a click: the
            // keyboard reaches every command of a page, and a click leaves
            // the focus in the list.
            w->setFocusPolicy(Qt::TabFocus);
        }
    }
    // Commands that do not fit go to the bar's extension menu: its button is
    // reached with Tab too.
    if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setFocusPolicy(Qt::TabFocus);
    // Appended after whatever the page already holds; on the journal page this puts the bar below
    // the filter group and above the grid.
    page->layout()->addWidget(bar);
    return bar;
}

// Makes a read-only grid with whole-row single selection, white and cream alternating rows and no
// row header. Context menus come through customContextMenuRequested, which BuildPopup connects.
TGridView *TMainForm::BuildGrid(QWidget *page, const QString &name)
{
    auto *g = new TGridView(page);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setAlternatingRowColors(true);
    QPalette pal = g->palette();
    pal.setColor(QPalette::AlternateBase, kCream);
    pal.setColor(QPalette::Base, Qt::white);
    g->setPalette(pal);
    g->verticalHeader()->setVisible(false);
    // Clickable titles feed sectionClicked, which BuildPages connects to GridTitleClick for each
    // page.
    g->horizontalHeader()->setSectionsClickable(true);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->horizontalHeader()->setHighlightSections(false);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    g->setWordWrap(false);
    g->setTextElideMode(Qt::ElideRight);
    // Per-pixel horizontal scrolling, so wide columns do not jump a whole column at a time.
    g->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // The form sees this grid's events through its own event filter before the grid handles them.
    g->installEventFilter(this);
    page->layout()->addWidget(g);
    return g;
}

// Empty strings become separators; every other entry is the shared action of that name. The menu
// is parented to the form, not to the grid.
QMenu *TMainForm::BuildPopup(QTableView *grid, const QString &name, const QStringList &commands)
{
    auto *m = new QMenu(this);
    m->setObjectName(name);
    for (const QString &c : commands) {
        if (c.isEmpty())
            m->addSeparator();
        else
            m->addAction(Action(c));
    }
    // For item views the request's position is in viewport coordinates, so it is mapped from the
    // viewport to place the popup under the cursor. Using the menu as context ends the connection
    // if the menu is deleted.
    connect(grid, &QWidget::customContextMenuRequested, m,
            [m, grid](const QPoint &p) { m->popup(grid->viewport()->mapToGlobal(p)); });
    return m;
}

// Builds the four tab pages, their toolbars, grids and popups, and the status bar. BuildToolBar
// and BuildPopup fetch actions by name, so they rely on the entries BuildActions inserted into
// m_actionByName.
void TMainForm::BuildLayout()
{
    // The tab widget fills the window and is what SetTranslate retitles through indexOf.
    MainPageControl = new QTabWidget(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    setCentralWidget(MainPageControl);

    // Tabs appear in this order: journal, the two debt lists, then reports.
    TabSheetOperations = tabPage(MainPageControl, "TabSheetOperations", "Операции по счетам");
    TabSheetDebt1 = tabPage(MainPageControl, "TabSheetDebt1", "Нам должны");
    TabSheetDebt2 = tabPage(MainPageControl, "TabSheetDebt2", "Мы должны");
    TabSheetReports = tabPage(MainPageControl, "TabSheetReports", "Отчеты");

    // The journal's filter group: account selector, account column switch,
    // grid font size.
    GroupBoxFilter = new QGroupBox(TabSheetOperations);
    GroupBoxFilter->setObjectName(QStringLiteral("GroupBoxFilter"));
    auto *h = new QHBoxLayout(GroupBoxFilter);
    h->setContentsMargins(8, 4, 8, 4);
    lblAccount = new QLabel(QStringLiteral("Счет:"), GroupBoxFilter);
    lblAccount->setObjectName(QStringLiteral("lblAccount"));
    cmbAccounts = new QComboBox(GroupBoxFilter);
    cmbAccounts->setObjectName(QStringLiteral("cmbAccounts"));
    cmbAccounts->setEditable(false);
    // Fixed width, so long account names do not push the rest of the filter row aside.
    cmbAccounts->setFixedWidth(265);
    btnRef = new QToolButton(GroupBoxFilter);
    btnRef->setObjectName(QStringLiteral("btnRef"));
    // Buttons drop a trailing "..." from their command's text unless the
    // icon text is given.
    Action(QStringLiteral("ActionSelectAccount"))->setIconText(QStringLiteral("..."));
    btnRef->setDefaultAction(Action(QStringLiteral("ActionSelectAccount")));
    btnNull = new QToolButton(GroupBoxFilter);
    btnNull->setObjectName(QStringLiteral("btnNull"));
    btnNull->setDefaultAction(Action(QStringLiteral("ActionNullAccount")));
    CheckBoxShowAccountColumn = new QCheckBox(QStringLiteral("показывать счет в списке операций"), GroupBoxFilter);
    CheckBoxShowAccountColumn->setObjectName(QStringLiteral("CheckBoxShowAccountColumn"));
    lblFont = new QLabel(QStringLiteral("Размер шрифта:"), GroupBoxFilter);
    lblFont->setObjectName(QStringLiteral("lblFont"));
    edtGridFontSize = new QSpinBox(GroupBoxFilter);
    edtGridFontSize->setObjectName(QStringLiteral("edtGridFontSize"));
    // The spin box bounds the grid font to 8 to 24 points. ReadShowSettings relies on this range
    // to clamp a stored size.
    edtGridFontSize->setRange(8, 24);
    edtGridFontSize->setValue(8);
    h->addWidget(lblAccount);
    h->addWidget(cmbAccounts);
    h->addWidget(btnRef);
    h->addWidget(btnNull);
    h->addSpacing(16);
    h->addWidget(CheckBoxShowAccountColumn);
    // The stretch pushes the font-size controls to the right edge of the group.
    h->addStretch(1);
    h->addWidget(lblFont);
    h->addWidget(edtGridFontSize);
    // Added before the toolbar, so the filter group sits at the top of the journal page.
    TabSheetOperations->layout()->addWidget(GroupBoxFilter);

    // An empty command is what tells BuildToolBar to insert a separator.
    const QString sep;
    ToolBar = BuildToolBar(TabSheetOperations, QStringLiteral("ToolBar"),
                           {{"btnNew", "ActionIncome"},
                            {"btnOutcome", "ActionOutcome"},
                            {"btnConvert", "ActionConvert"},
                            {"btnTransfer", "ActionTransfer"},
                            {"btnSep1", sep},
                            {"btnCopy", "ActionCopyOperation"},
                            {"btnEdit", "ActionEditOperation"},
                            {"btnDelete", "ActionDeleteOperation"},
                            {"btnSep2", sep},
                            {"btnState", "ActionShowState"},
                            {"btnTotal", "ActionShowTotal"},
                            {"btnSelect", "ActionSelect"},
                            {"btnSep3", sep},
                            {"btnPrint", "ActionPrintList"},
                            {"btnExcel", "ActionExport"},
                            {"btnSep4", sep},
                            {"btnRefresh", "ActionRefresh"}});
    DBGrid = BuildGrid(TabSheetOperations, QStringLiteral("DBGrid"));

    // ToolBarDebtOut belongs to the first debt tab and ToolBarDebtOut1 to the second; the names do
    // not follow the tab order.
    ToolBarDebtOut = BuildToolBar(TabSheetDebt1, QStringLiteral("ToolBarDebtOut"),
                                  {{"btnNew2", "ActionNewDebt"},
                                   {"btnEdit2", "ActionEditDebt"},
                                   {"btnDelete2", "ActionDeleteDebt"},
                                   {"btnSep21", sep},
                                   {"btnLiquidateDebt", "ActionLiquidateDebt"},
                                   {"btnPart", "ActionPartialDebt"},
                                   {"btnSep22", sep},
                                   {"btnTotal1", "ActionShowTotalDebtFrom"},
                                   {"btnSelectDebt", "ActionSelectDebt"},
                                   {"btnSep23", sep},
                                   {"btnPrintDebt", "ActionPrintDebt"},
                                   {"btnExportDebt", "ActionExportDebt"},
                                   {"btnSep24", sep},
                                   {"btnRefreshDebt", "ActionRefreshDebt"}});
    DBGridDebtOut = BuildGrid(TabSheetDebt1, QStringLiteral("DBGridDebtOut"));

    ToolBarDebtOut1 = BuildToolBar(TabSheetDebt2, QStringLiteral("ToolBarDebtOut1"),
                                   {{"btnNew3", "ActionNewDebtTo"},
                                    {"btnEdit3", "ActionEditDebtTo"},
                                    {"btnDelete3", "ActionDeleteDebtTo"},
                                    {"btnSep31", sep},
                                    {"btnLiquidateDebt1", "ActionLiquidateDebtTo"},
                                    {"btnPart1", "ActionPartialDebtTo"},
                                    {"btnSep32", sep},
                                    {"btnTotal2", "ActionShowTotalDebtTo"},
                                    {"btnSelectDebtTo", "ActionSelectDebtTo"},
                                    {"btnSep33", sep},
                                    {"btnPrintDebtTo", "ActionPrintDebtTo"},
                                    {"btnExportDebtTo", "ActionExportDebtTo"},
                                    {"btnSep34", sep},
                                    {"btnRefreshDebtTo", "ActionRefreshDebtTo"}});
    DBGridDebtTo = BuildGrid(TabSheetDebt2, QStringLiteral("DBGridDebtTo"));

    ToolBar1 = BuildToolBar(TabSheetReports, QStringLiteral("ToolBar1"),
                            {{"btnNew1", "ActionNewReport"},
                             {"btnEdit1", "ActionEditReport"},
                             {"btnDelete1", "ActionDeleteReport"},
                             {"btnSep41", sep},
                             {"btnCalculate", "ActionCalculateReport"},
                             {"btnSep42", sep},
                             {"btnRefreshReport", "ActionRefreshReport"}});
    DBGridReport = BuildGrid(TabSheetReports, QStringLiteral("DBGridReport"));
    // Hidden until the rights step shows it.
    ToolBarDebtOut->findChild<QAction *>(QStringLiteral("btnSep23"))->setVisible(false);

    // The journal popup mirrors its toolbar. The debt popups leave out print, export and refresh.
    // The report popup has no separators and no refresh.
    PopupMenuList = BuildPopup(DBGrid, QStringLiteral("PopupMenuList"),
                               {"ActionIncome", "ActionOutcome", "ActionConvert", "ActionTransfer", "",
                                "ActionCopyOperation", "ActionEditOperation", "ActionDeleteOperation", "",
                                "ActionShowState", "ActionShowTotal", "ActionSelect", "", "ActionPrintList",
                                "ActionExport", "", "ActionRefresh"});
    PopupMenuDebtFrom = BuildPopup(DBGridDebtOut, QStringLiteral("PopupMenuDebtFrom"),
                                   {"ActionNewDebt", "ActionEditDebt", "ActionDeleteDebt", "",
                                    "ActionLiquidateDebt", "ActionPartialDebt", "", "ActionShowTotalDebtFrom",
                                    "ActionSelectDebt"});
    PopupMenuDebtTo = BuildPopup(DBGridDebtTo, QStringLiteral("PopupMenuDebtTo"),
                                 {"ActionNewDebtTo", "ActionEditDebtTo", "ActionDeleteDebtTo", "",
                                  "ActionLiquidateDebtTo", "ActionPartialDebtTo", "", "ActionShowTotalDebtTo",
                                  "ActionSelectDebtTo"});
    PopupMenuListReport = BuildPopup(DBGridReport, QStringLiteral("PopupMenuListReport"),
                                     {"ActionNewReport", "ActionEditReport", "ActionDeleteReport",
                                      "ActionCalculateReport"});

    // The status bar: the user, then the journal's row count.
    QStatusBar *sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar"));
    StatusPanel0 = new QLabel(sb);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    // Both panels get a fixed width of 300, so the row count does not move as the user's name
    // changes length.
    StatusPanel0->setFixedWidth(300);
    ElideAtEnd(StatusPanel0); // a user's name is as long as its column holds
    StatusPanel1 = new QLabel(sb);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(300);
    sb->addWidget(StatusPanel0);
    sb->addWidget(StatusPanel1);
}

// Builds the menu bar from the shared actions, so a command looks and behaves the same in menu,
// toolbar and popup.
void TMainForm::BuildMenus()
{
    QMenuBar *mb = menuBar();
    mb->setObjectName(QStringLiteral("MainMenu"));
    // The menu's own action is named after the menu plus "Item", so the menu-bar entry can be
    // hidden or found apart from the QMenu object.
    auto menu = [&](const char *name, const char *caption) {
        QMenu *m = mb->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        return m;
    };
    itmRef = menu("itmRef", "&Справочники");
    for (const char *c : {"ActionShowAccounts", "ActionShowArticles", "ActionShowProjects", "ActionShowContragents"})
        itmRef->addAction(Action(QString::fromLatin1(c)));
    itmRef->addSeparator();
    itmRef->addAction(Action(QStringLiteral("ActionShowUsers")));
    itmRef->addAction(Action(QStringLiteral("ActionShowCurrency")));

    itmDocs = menu("itmDocs", "&Документы");
    itmDocs->addAction(Action(QStringLiteral("ActionShowOperations")));
    // Hidden at build time; SetTranslate does not retitle this menu.
    itmDocs->menuAction()->setVisible(false);

    itmAnalysis = menu("itmAnalysis", "&Анализ");
    itmAnalysis->addAction(Action(QStringLiteral("ActionShowAccountsState")));
    itmAnalysis->addAction(Action(QStringLiteral("ActionShowDynamic")));

    itmService = menu("itmService", "С&ервис");
    itmService->addAction(Action(QStringLiteral("ActionShowUserRights")));
    itmService->addAction(Action(QStringLiteral("ActionSetLanguage")));
    // Named so ReadShowSettings can find it and show it together with the two XML commands.
    itmService->addSeparator()->setObjectName(QStringLiteral("itmSepService"));
    itmService->addAction(Action(QStringLiteral("ActionSaveToXML")));
    itmService->addAction(Action(QStringLiteral("ActionLoadFromXML")));
    QAction *sep1 = itmService->addSeparator();
    sep1->setObjectName(QStringLiteral("itmSepService1"));
    // Hidden at build time with nothing here to show it.
    sep1->setVisible(false);
    // The bank statement item: hidden, and nothing shows it.
    QAction *bank = Action(QStringLiteral("ActionLoadFromBank"));
    // A separate item copies the command's icon and text at build time and forwards its trigger to
    // the command. Hiding it leaves the command's own visibility untouched, but later text changes
    // to the command do not reach the item.
    auto *itmLoadFromBank = new QAction(bank->icon(), bank->text(), itmService);
    itmLoadFromBank->setObjectName(QStringLiteral("itmLoadFromBank"));
    itmLoadFromBank->setVisible(false);
    connect(itmLoadFromBank, &QAction::triggered, bank, &QAction::trigger);
    itmService->addAction(itmLoadFromBank);

    itmHelp = menu("itmHelp", "Спра&вка");
    itmHelp->addAction(Action(QStringLiteral("ActionShowAbout")));
}

// Wraps each grid, toolbar, popup and column list into a TMainPage parented to the form. It must
// run after BuildLayout, whose widgets it passes. The debt pages take debtColumns(false) for the
// first tab and debtColumns(true) for the second.
void TMainForm::BuildPages()
{
    JournalPage = new TMainPage(QStringLiteral("MainForm"), DBGrid, ToolBar, PopupMenuList, journalColumns(),
                                Sort, this);
    DebtPage = new TMainPage(QStringLiteral("MainForm2"), DBGridDebtOut, ToolBarDebtOut, PopupMenuDebtFrom,
                             debtColumns(false), DebtSort, this);
    DebtToPage = new TMainPage(QStringLiteral("MainForm3"), DBGridDebtTo, ToolBarDebtOut1, PopupMenuDebtTo,
                               debtColumns(true), DebtToSort, this);
    ReportPage = new TMainPage(QStringLiteral("MainForm1"), DBGridReport, ToolBar1, PopupMenuListReport,
                               reportColumns(), ReportSort, this);
    // The debt lists grow with the books and sit behind their tabs: they are
    // read when a tab shows them (or a command needs their rows).
    for (TMainPage *p : {DebtPage, DebtToPage}) {
        p->LoadsWhenShown = true;
        // The debt pages' loads go through RunGuarded instead of running bare.
        p->Guard = [this](const std::function<void()> &load) { RunGuarded(load); };
    }
    // The lambdas capture the page pointer; pages and grids are children of the form, so the
    // connections never outlive them.
    for (TMainPage *p : Pages()) {
        QTableView *g = p->Grid;
        connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, p](int c) { GridTitleClick(p, c); });
        connect(g, &QAbstractItemView::clicked, this, [this, p](const QModelIndex &) { GridCellClick(p); });
        // Both pressed and clicked reach GridCellClick, so a single mouse click calls it twice,
        // once on press and once on release.
        connect(g, &QAbstractItemView::pressed, this, [this, p](const QModelIndex &) { GridCellClick(p); });
        connect(g, &QAbstractItemView::doubleClicked, this, [this, p](const QModelIndex &) { GridDoubleClick(p); });
    }
}
