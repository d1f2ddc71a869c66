/*
 * Reference-book list windows. RefGridModel presents a loaded RowSet, with titles, sort icons and
 * number formatting per GridColumn, and PicDelegate paints the row icon in column 0. TListWindow
 * builds the popup menu, the layout and the grid's event filters. TRefListForm builds its actions
 * and tool bar from a RefBookDef and loads rows sorted by SortField and SortOrder. It runs new,
 * edit, delete and refresh under each action's rights. Subclasses supply newRecord and editRecord
 * and call reload with an id so the list reopens on that record. TNameOnlyListForm takes its card
 * and its writes from a NameOnlyBook.
 */
#include "frmreflist.h"
#include "frmrefcard.h"
#include "listgrid.h"

#include "actionrights.h"
#include "errormessage.h"
#include "dmunit.h"
#include "programstate.h"
#include "rights.h"
#include "uiseam.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QColor kCream(255, 251, 240);
const QColor kTitleBlue(0, 0, 255);
// Indexes into dm->ImageList: the row icon of column 0, then the ascending and descending marks
// shown on the sort title.
const int kRowIcon = 32, kAscIcon = 33, kDescIcon = 34;
} // namespace

// ---------------------------------------------------------------- model

RefGridModel::RefGridModel(const std::vector<GridColumn> &columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns), m_titleIcons(columns.size(), -1)
{
}

int RefGridModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so no index has child rows.
    return parent.isValid() ? 0 : m_rows.size();
}

int RefGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RefGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const GridColumn &c = m_columns[size_t(index.column())];
    // A column with decimals of 0 or more is numeric: it is right-aligned and shown grouped.
    if (role == Qt::TextAlignmentRole && c.decimals >= 0)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // The PIC column gives no text; PicDelegate paints it.
    if (role != Qt::DisplayRole || c.field == QLatin1String("PIC"))
        return {};
    const QVariant v = m_rows.value(index.row(), c.field);
    // A null value shows empty rather than as a formatted zero.
    if (c.decimals >= 0)
        return v.isNull() ? QString() : FormatGroupedDecimals(v.toDouble(), c.decimals);
    return v.toString();
}

QVariant RefGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn &c = m_columns[size_t(section)];
    switch (role) {
    // The English title is used only when one is given; otherwise the Russian title shows.
    case Qt::DisplayRole: return m_language == Language::English && !c.titleEn.isEmpty() ? c.titleEn : c.title;
    case Qt::DecorationRole:
        // No icon shows when the index is -1 or no image module exists.
        return m_titleIcons[size_t(section)] >= 0 && dm ? QVariant(dm->ImageList.icon(m_titleIcons[size_t(section)]))
                                                      : QVariant();
    case Qt::ForegroundRole:
        // Column 0 keeps the default colour and every other title is blue.
        return section == 0 ? QVariant() : QVariant(kTitleBlue);
    default:
        return {};
    }
}

void RefGridModel::setRows(RowSet rows)
{
    // A reset drops the view's current index, which is why loadRows chooses the current row again
    // afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RefGridModel::setTitleIcon(int column, int iconIndex)
{
    // An out-of-range column is ignored, so clearing the icon of a column that does not exist does
    // nothing.
    if (column < 0 || column >= int(m_titleIcons.size()))
        return;
    m_titleIcons[size_t(column)] = iconIndex;
    // Tells the header to repaint just this title with its new icon.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void RefGridModel::setLanguage(Language language)
{
    m_language = language;
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void PicDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    painter->fillRect(option.rect, Qt::white);
    if (!dm)
        return;
    const QPixmap pm = dm->ImageList.pixmap(kRowIcon);
    const int left = int(std::lround((option.rect.left() + option.rect.right() + 1 - 16) / 2.0));
    painter->drawPixmap(left, option.rect.top(), 16, 16, pm);
}

// ---------------------------------------------------------------- window

TListWindow::TListWindow(QWidget *parent) : QDialog(parent) {}

void TListWindow::FinishListFrame(RefGridModel *model, const QList<QAction *> &popup)
{
    // rows() and rowCount() go through this pointer, so this method must run before either is
    // used.
    m_rowsModel = model;
    PopupMenuList = new QMenu(this);
    PopupMenuList->setObjectName(QStringLiteral("PopupMenuList"));
    // A null entry becomes a separator, so {New, Edit, Delete, nullptr, Refresh} puts a line
    // before Refresh.
    for (QAction *a : popup) {
        if (a)
            PopupMenuList->addAction(a);
        else
            PopupMenuList->addSeparator();
    }
    AttachPopupMenu(DBGrid, PopupMenuList);
    DBGrid->installEventFilter(this);
    // Keys reach the grid itself while mouse clicks reach its viewport, so both pass through
    // eventFilter.
    DBGrid->viewport()->installEventFilter(this);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(ToolBar);
    // ToolBar and DBGrid must already exist; the grid takes all the extra height.
    m_layout->addWidget(DBGrid, 1);
}

const RowSet &TListWindow::rows() const
{
    return m_rowsModel->rows();
}

int TListWindow::rowCount() const
{
    return m_rowsModel->rowCount();
}

int TListWindow::currentRow() const
{
    return CurrentListRow(DBGrid);
}

qint64 TListWindow::currentId() const
{
    return IdOfListRow(rows(), currentRow());
}

void TListWindow::GetCurrentID()
{
    // In a picker the chosen record's id is left in SelectedID for the caller, and the dialog
    // closes as accepted.
    SelectedID = currentId();
    done(QDialog::Accepted);
}

TRefListForm::TRefListForm(const RefBookDef &book, QWidget *parent) : TListWindow(parent), m_book(book)
{
    setObjectName(book.objectName);
    setWindowTitle(book.caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(book.width, book.height);

    ActionNew = MakeListAction(this, "ActionNew", QStringLiteral("Добавить"), QStringLiteral("Добавить запись"), 0);
    ActionEdit = MakeListAction(this, "ActionEdit", QStringLiteral("Исправить"), book.editHint, 1);
    ActionDelete = MakeListAction(this, "ActionDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить запись"), 2);
    ActionRefresh = MakeListAction(this, "ActionRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить данные"), 36);
    connect(ActionNew, &QAction::triggered, this, &TRefListForm::ActionNewExecute);
    connect(ActionEdit, &QAction::triggered, this, &TRefListForm::ActionEditExecute);
    connect(ActionDelete, &QAction::triggered, this, &TRefListForm::ActionDeleteExecute);
    connect(ActionRefresh, &QAction::triggered, this, &TRefListForm::ActionRefreshExecute);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(book.toolBarName);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->setIconSize(QSize(16, 16));
    const QList<QAction *> commands = {ActionNew, ActionEdit, ActionDelete};
    for (int i = 0; i < commands.size(); ++i) {
        ToolBar->addAction(commands[i]);
        // QList::value gives an empty name when buttonNames is shorter than the command list.
        if (QWidget *w = ToolBar->widgetForAction(commands[i]))
            w->setObjectName(book.buttonNames.value(i));
    }
    ToolBar->addSeparator();
    ToolBar->addAction(ActionRefresh);
    if (QWidget *w = ToolBar->widgetForAction(ActionRefresh))
        w->setObjectName(book.buttonNames.value(3));

    m_model = new RefGridModel(book.columns, this);
    DBGrid = new QTableView(this);
    ConfigureListGrid(DBGrid, m_model, book.columns);
    // Column 0 is drawn by the delegate instead of from the model's text.
    DBGrid->setItemDelegateForColumn(0, new PicDelegate(DBGrid));
    DBGrid->setAlternatingRowColors(true);
    QPalette pal = DBGrid->palette();
    pal.setColor(QPalette::AlternateBase, kCream);
    DBGrid->setPalette(pal);
    DBGrid->setShowGrid(true);
    DBGrid->horizontalHeader()->setSectionsClickable(true);
    // Without the interval test, a double click on the name title would sort descending and then
    // flip straight back to ascending.
    connect(DBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The second click of a double click on a title is no second sort.
        const bool second = m_lastTitleSection == section && m_lastTitleClick.isValid() &&
                            m_lastTitleClick.elapsed() < QApplication::doubleClickInterval();
        m_lastTitleSection = section;
        m_lastTitleClick.start();
        if (!second)
            DBGridTitleClick(section);
    });
    // A click in a cell clears the title flag, so a later double click opens the card.
    connect(DBGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { DBGridCellClick(); });
    FinishListFrame(m_model, {ActionNew, ActionEdit, ActionDelete, nullptr, ActionRefresh});

    // The starting sort column gets the ascending mark; FormShow resets it to column 1.
    m_model->setTitleIcon(SortColumn, kAscIcon);
}

void TRefListForm::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The current index goes on column 1, the name, rather than on the icon column.
    const QModelIndex i = m_model->index(row, 1);
    DBGrid->setCurrentIndex(i);
    DBGrid->selectRow(row);
    // Scroll only vertically: the row icon column stays in view.
    DBGrid->scrollTo(m_model->index(row, 0));
}

void TRefListForm::loadRows(qint64 id, const ListQuery &query)
{
    try {
        // If loading fails, the list is emptied and the error is shown; no row becomes current.
        m_model->setRows(LoadRows(query));
    } catch (const std::exception &e) {
        m_model->setRows({});
        ShowErrorMessage(e);
        return;
    }
    // Id 0, or an id no longer present, falls back to row 0. setCurrentRow ignores row 0 of an
    // empty list.
    const int row = id > 0 ? rows().rowOf(id) : -1;
    setCurrentRow(row >= 0 ? row : 0);
}

ListQuery TRefListForm::listQuery(const QString &sortField, const QString &sortOrder) const
{
    return RefListQuery(m_book, sortField, sortOrder);
}

void TRefListForm::GetRecords(qint64 id, const QString &sortField, const QString &sortOrder)
{
    ListQuery q;
    try {
        // A failure while building the query also empties the list, the same as a failed load.
        q = listQuery(sortField, sortOrder);
    } catch (const std::exception &e) {
        m_model->setRows({});
        ShowErrorMessage(e);
        return;
    }
    loadRows(id, q);
}

void TRefListForm::reload(qint64 id)
{
    // Keeps the sort the user last chose.
    GetRecords(id, SortField, SortOrder);
}

void TRefListForm::PrepareAsPicker(qint64 currentId)
{
    narrowForPicker();
    // The picker always opens sorted by name, on the record it was given.
    GetRecords(currentId, QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"));
}

void TRefListForm::narrowForPicker()
{
    SelectMode = true;
    DBGrid->setColumnWidth(1, m_book.pickerNameWidth);
    // Hides columns 2 up to pickerLastHidden, bounded by the column count. With pickerLastHidden 4
    // and 3 columns, only column 2 is hidden.
    for (int c = 2; c <= m_book.pickerLastHidden && c < m_model->columnCount(); ++c)
        DBGrid->setColumnHidden(c, true);
    resize(m_book.pickerWidth, height());
}

void TRefListForm::DBGridTitleClick(int column)
{
    if (!listUsable())
        return;
    // Set before the column checks, so even a click on the PIC title swallows the double click
    // that may follow it.
    TitleClicked = true;
    if (column < 0 || column >= m_model->columnCount())
        return;
    const QString field = m_model->column(column).field;
    if (field == QLatin1String("PIC"))
        return;
    // Read before the sort changes, so the reload keeps the same record current.
    const qint64 id = currentId();
    SortField = field;
    // A new column starts ascending, while the same column toggles its order. For example, name
    // ascending clicked becomes descending, and a click on another column then sorts that column
    // ascending.
    if (column != SortColumn) {
        m_model->setTitleIcon(SortColumn, -1);
        SortOrder = QStringLiteral("ASC");
        m_model->setTitleIcon(column, kAscIcon);
        SortColumn = column;
    } else {
        m_model->setTitleIcon(column, -1);
        if (SortOrder == QLatin1String("ASC")) {
            SortOrder = QStringLiteral("DESC");
            m_model->setTitleIcon(column, kDescIcon);
        } else {
            SortOrder = QStringLiteral("ASC");
            m_model->setTitleIcon(column, kAscIcon);
        }
    }
    reload(id);
}

void TRefListForm::DBGridDblClick()
{
    // The double click that belongs to a title click is ignored once.
    if (TitleClicked) {
        TitleClicked = false;
        return;
    }
    if (SelectMode)
        GetCurrentID();
    else
        ActionEditExecute();
}

void TRefListForm::DBGridCellClick()
{
    TitleClicked = false;
}

bool TRefListForm::DBGridKeyDown(int key)
{
    // Three handlers are passed in order: pick or edit, delete, new.
    return RunListKey(key,
                      {[this] {
                           if (SelectMode)
                               GetCurrentID();
                           else
                               ActionEditExecute();
                       },
                       [this] { ActionDeleteExecute(); }, [this] { ActionNewExecute(); }},
                      DBGrid);
}

void TRefListForm::ActionNewExecute()
{
    // The rights scope lasts for the whole card and its write. Any exception is shown and the list
    // is left unreloaded.
    if (!CommandAllowed(ActionNew))
        return;
    try {
        const RightScope rights(RightsOf(ActionNew));
        newRecord();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TRefListForm::ActionEditExecute()
{
    // Editing needs a row to open.
    if (!CommandAllowed(ActionEdit) || rowCount() == 0)
        return;
    try {
        const RightScope rights(RightsOf(ActionEdit));
        editRecord(currentRow());
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

bool TRefListForm::deleteAllowed(qint64 id)
{
    // A protected row is refused without a word; a row in use gets the book's message.
    switch (CheckDeletable(m_book, id)) {
    case DeleteBlock::Protected:
        return false;
    case DeleteBlock::InUse:
        ui().message(this, InUseText(m_book));
        return false;
    case DeleteBlock::None:
        break;
    }
    return true;
}

void TRefListForm::deleteRecord(qint64 id)
{
    DeleteRefRow(m_book, id);
}

void TRefListForm::runDelete()
{
    const int row = currentRow();
    // The row is checked before RunListDelete asks for confirmation.
    const qint64 id = rows().id(row);
    if (!deleteAllowed(id))
        return;
    // The delete and the reload are handed over as callbacks, each given the affected id.
    RunListDelete(this, rows(), row, state().msgDeleteConfirm, [this](qint64 id) { deleteRecord(id); },
                  [this](qint64 id) { reload(id); });
}

void TRefListForm::ActionDeleteExecute()
{
    if (!CommandAllowed(ActionDelete) || rowCount() == 0 || !listUsable())
        return;
    try {
        const RightScope rights(RightsOf(ActionDelete));
        runDelete();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TRefListForm::ActionRefreshExecute()
{
    if (!listUsable())
        return;
    // Reloads with the current sort and stays on the current record.
    reload(currentId());
}

void TRefListForm::refuseAccess()
{
    // The book's own text is used when it has one, otherwise the general no-access message.
    ui().message(this, m_book.noAccessText.isEmpty() ? state().msgNoAccess : m_book.noAccessText);
    // Closing from inside the show step would leave a modal loop that is
    // about to start with nothing to end it; close once it runs.
    QTimer::singleShot(0, this, [this] {
        // If the window has already closed by the time this runs, it is not closed again.
        if (isVisible())
            done(QDialog::Rejected);
    });
    // The result reads as rejected even before the queued close runs.
    setResult(QDialog::Rejected);
}

void TRefListForm::FormShow()
{
    if (m_book.checkRights) {
        const int formId = GetFormIDByName(m_book.objectName);
        // Refusal does not stop this method: the rest of FormShow still runs, and the window
        // closes from the queued call.
        if (GetFormRight(state().CurrentUserID, formId) == 0)
            refuseAccess();
        ApplyActionRights(m_book.objectName,
                          {{QStringLiteral("Add"), ActionNew},
                           {QStringLiteral("Edit"), ActionEdit},
                           {QStringLiteral("Delete"), ActionDelete}});
    }
    SetTranslate();
    // Each show resets the sort to name ascending on column 1, clearing the mark on the previous
    // column first.
    m_model->setTitleIcon(SortColumn, -1);
    SortField = QStringLiteral("DESCRIPTION");
    SortOrder = QStringLiteral("ASC");
    SortColumn = 1;
    m_model->setTitleIcon(SortColumn, kAscIcon);
    TitleClicked = false;
    // A value of 0 or less keeps the grid's own row height and font.
    if (state().GridRowHeight > 0)
        DBGrid->verticalHeader()->setDefaultSectionSize(state().GridRowHeight);
    if (state().GridFontSize > 0) {
        QFont f = DBGrid->font();
        f.setPointSize(state().GridFontSize);
        DBGrid->setFont(f);
    }
    // Runs after the font change so the titles are fitted with the font in use.
    fitTexts();
}

void TRefListForm::fitTexts()
{
    FitListGridTitles(DBGrid);
    // A picker is narrow, but never so narrow that a command of its tool
    // bar falls into the overflow menu.
    if (SelectMode) {
        m_layout->activate();
        // The tool bar's preferred width plus what the window spends outside it. Window 300, bar
        // 290, hint 320 gives 330, so the window widens to 330. activate() first makes the bar's
        // width current.
        const int need = ToolBar->sizeHint().width() + (width() - ToolBar->width());
        if (need > width())
            resize(need, height());
    }
}

void TRefListForm::SetTranslate()
{
    // Other languages keep the Russian texts set in the constructor.
    if (state().language() != Language::English)
        return;
    setWindowTitle(m_book.captionEn);
    auto tr = [](QAction *a, const QString &caption, const QString &hint) {
        a->setText(caption);
        a->setToolTip(hint);
        a->setStatusTip(hint);
    };
    tr(ActionNew, QStringLiteral("Add"), QStringLiteral("Add record"));
    tr(ActionEdit, QStringLiteral("Edit"), QStringLiteral("Edit record"));
    tr(ActionDelete, QStringLiteral("Delete"), QStringLiteral("Delete record"));
    tr(ActionRefresh, QStringLiteral("Refresh"), QStringLiteral("Refresh data"));
    // Switches the titles to their English forms where given.
    m_model->setLanguage(Language::English);
}

void TRefListForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program runs FormShow, not one the window system sends, such as
    // a restore.
    if (!event->spontaneous())
        FormShow();
}

bool TRefListForm::eventFilter(QObject *watched, QEvent *event)
{
    // A returned value means the event was handled and gives the filter's result; no value falls
    // back to the default filtering.
    if (const auto consumed = FilterListEvent(
            watched, event, DBGrid, [this](int key) { return DBGridKeyDown(key); }, [this] { DBGridDblClick(); }))
        return *consumed;
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- name-only books

TNameOnlyListForm::TNameOnlyListForm(const RefBookDef &book, const NameOnlyBook &card, QWidget *parent)
    : TRefListForm(book, parent), m_card(card)
{
    GetRecords(0, QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"));
}

void TNameOnlyListForm::newRecord()
{
    // The card comes from the NameOnlyBook and is freed when this scope ends.
    std::unique_ptr<TRefCardForm> card(m_card.makeCard(this));
    if (ui().execDialog(card.get()) != QDialog::Accepted)
        return;
    // The insert's returned id is the row selected after the reload.
    reload(m_card.insert(card->edtDescription->text()));
}

void TNameOnlyListForm::editRecord(int row)
{
    const qint64 id = rows().id(row);
    const QString old = rows().text(row, QStringLiteral("DESCRIPTION"));
    std::unique_ptr<TRefCardForm> card(m_card.makeCard(this));
    card->edtDescription->setText(old);
    if (ui().execDialog(card.get()) != QDialog::Accepted)
        return;
    // An unchanged name causes no write and no reload.
    if (!NameChanged(old, card->edtDescription->text()))
        return;
    m_card.update(id, card->edtDescription->text());
    reload(id);
}
