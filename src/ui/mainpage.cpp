/*
 * Backs each main-window page: a TGridModel turns the page's column list and sort state into the
 * grid's titles and cells, a delegate paints them, and TMainPage ties one model at a time to its
 * TGridView. Loads go through the page's Loader. A load asked for while the grid is hidden is held
 * in m_waiting, and settle() runs it when the grid is shown or when a caller asks for the page's
 * model or current row. Column fits are counted through FitOnce and m_fitsHeld, so a load's resets
 * cause one measurement at its end, and fits for a hidden grid wait for its Show event. Key
 * presses and scroll bar moves toward the top first read rows still to come above, so the grid can
 * reach the list's real first row.
 */
#include "mainpage.h"
#include "dmunit.h"
#include "numbers.h"
#include "qttextfit.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <exception>

namespace {
const QColor kTitleBlue(0, 0, 255);
}

int TGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_page)
        return 0;
    return int(m_page->Columns.size());
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !m_page || section < 0 ||
        section >= int(m_page->Columns.size()))
        return {};
    const TGridColumn &c = m_page->Columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return c.Title;
    case Qt::ForegroundRole:
        // Titles left blank keep the header's own colour.
        return c.Title.trimmed().isEmpty() ? QVariant() : QVariant(kTitleBlue);
    case Qt::DecorationRole:
        // Only the sorted column carries a picture, chosen by the order, and none without the data
        // module.
        if (section == m_page->Sort.Column && dm)
            return dm->ImageList.icon(m_page->Sort.Order == QLatin1String("ASC") ? 33 : 34);
        return {};
    case Qt::TextAlignmentRole:
        return QVariant(int(c.TitleAlignCenter ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_page || index.column() >= int(m_page->Columns.size()))
        return {};
    const TGridColumn &c = m_page->Columns[size_t(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant(int(c.Align));
    // The row is a row of the whole list: the grid's window adds its own top before asking.
    return Cell(index.row(), c, role);
}

void TGridModel::HeaderChanged()
{
    const int n = columnCount();
    // With no columns the range would end at -1, so nothing is signalled.
    if (n > 0)
        emit headerDataChanged(Qt::Horizontal, 0, n - 1);
}

int TEmptyGridModel::rowCount(const QModelIndex &) const
{
    return 0;
}

void TGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    // Indexes come from the grid's window, so its Top() plus the row gives the list's row; for any
    // other model the page is null and the cell is painted as an amount.
    const auto *window = qobject_cast<const TGridWindow *>(index.model());
    TMainPage *page = window && window->Rows() ? window->Rows()->Page() : nullptr;
    // The view alternates the colours by the rows of its window, which
    // moves a row at a time: the list's own rows alternate them here.
    QStyleOptionViewItem opt(option);
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (window && view && view->alternatingRowColors()) {
        // Example: window top 5 and view row 2 give list row 7, which is odd. When the flag flips,
        // the background already under the cell has the other shade, so it is refilled, except on
        // selected rows, whose highlight covers it.
        const bool odd = (window->Top() + index.row()) % 2 != 0;
        if (odd != opt.features.testFlag(QStyleOptionViewItem::Alternate)) {
            opt.features.setFlag(QStyleOptionViewItem::Alternate, odd);
            if (!(opt.state & QStyle::State_Selected))
                painter->fillRect(opt.rect, opt.palette.brush(odd ? QPalette::AlternateBase : QPalette::Base));
        }
    }
    if (!page || index.column() >= int(page->Columns.size()) ||
        !page->Columns[size_t(index.column())].IconColumn) {
        TAmountDelegate::paint(painter, opt, index);
        return;
    }
    // Icon columns show only a 16-pixel picture on white, centred across and at the top. Example:
    // left 100, right 139 give (100 + 139 + 1 - 16) / 2 = 112, which leaves 12 pixels on each
    // side.
    painter->fillRect(option.rect, Qt::white);
    const QVariant v = index.data(Qt::DecorationRole);
    if (v.canConvert<QIcon>()) {
        const QPixmap pm = v.value<QIcon>().pixmap(16, 16);
        const QRect r = option.rect;
        const int left = (r.left() + r.right() + 1 - 16) / 2;
        painter->drawPixmap(left, r.top(), pm);
    }
}

TMainPage::TMainPage(const QString &formName, TGridView *grid, QToolBar *toolBar, QMenu *popup,
                     std::vector<TGridColumn> columns, TSortState &sort, QObject *parent)
    : QObject(parent), FormName(formName), Grid(grid), ToolBar(toolBar), Popup(popup),
      Columns(std::move(columns)), Sort(sort)
{
    Grid->setItemDelegate(new TGridDelegate(Grid));
    Grid->installEventFilter(this);
    Grid->viewport()->installEventFilter(this);
    // The scroll bar taken to its top (dragged, clicked, the wheel) shows
    // the list's first rows, not the first of those read so far.
    QScrollBar *bar = Grid->verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int) {
        // sliderPosition already holds where the action goes, so rows are read only when a move
        // lands on the minimum and rows remain above.
        if (bar->sliderPosition() > bar->minimum() || !m_model || !m_model->RowsToComeAbove())
            return;
        if (Guard)
            Guard([this] { m_model->ReadRowsAbove(); });
        else
            m_model->ReadRowsAbove();
        // Rows read above push the window down. Putting the slider back on the minimum shows the
        // list's new first row.
        bar->setSliderPosition(bar->minimum()); // the slider applies it once this returns
    });
    // A horizontal scroll bar that comes with wider columns (a fit after a
    // load), or rows that go in above, change the room and the scroll range
    // under the current row: one cut by the bottom edge comes whole in sight.
    connect(bar, &QAbstractSlider::rangeChanged, this, &TMainPage::keepCurrentWhole);
    // An empty model gives the grid its columns and no rows until a loader replaces it.
    SetModel(new TEmptyGridModel(this));
    // Until the page's subsystem installs its loader there is nothing to
    // read: the grid shows its columns and no rows.
    Loader = [](qint64, const QString &, const QString &) {};
}

void TMainPage::SetModel(TGridModel *model)
{
    QList<int> widths;
    QList<bool> hidden;
    // Widths and hidden flags carry over only from a previous model; the first model takes the
    // widths in Columns.
    if (m_model) {
        for (int i = 0; i < int(Columns.size()); ++i) {
            widths << ColumnWidth(i);
            hidden << Grid->isColumnHidden(i);
        }
    }
    TGridModel *old = m_model;
    model->setParent(this);
    model->SetPage(this);
    m_model = model;
    Grid->SetRows(model);
    for (int i = 0; i < int(Columns.size()); ++i) {
        Grid->horizontalHeader()->resizeSection(i, i < widths.size() ? widths[i] : Columns[size_t(i)].Width);
        Grid->setColumnHidden(i, i < hidden.size() && hidden[i]);
    }
    // The old model is freed only after the grid has moved to the new one, and its connections go
    // with it.
    if (old && old != model)
        old->deleteLater();
    // New rows or titles (a reload, a translation) may need wider columns.
    connect(model, &QAbstractItemModel::modelReset, this, &TMainPage::FitColumns);
    connect(model, &QAbstractItemModel::headerDataChanged, this, &TMainPage::FitColumns);
    FitColumns();
}

void TMainPage::FitColumns()
{
    // Measuring a screenful of cells (debt figures, decoded descriptions)
    // is a load's dearest part after the read: not for a grid nobody sees,
    // nor for rows a load is about to scroll away from.
    m_fitWanted = true;
    // Otherwise the fit waits in m_fitWanted for the grid's Show event or for the last FitOnce to
    // end.
    if (m_fitsHeld == 0 && Grid->isVisible())
        fitNow();
}

bool TMainPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::Show) {
        // Guard is called unchecked: Load fills m_waiting only when Guard is set.
        if (m_waiting)
            Guard([this] { settle(); });
        if (m_fitWanted && m_fitsHeld == 0)
            fitNow();
    }
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Rows are read before the grid moves, so Up on row 0 lands on the row just read above it.
        readAboveBefore(key);
        // A consumed Home or End never reaches the grid's own key handling.
        if (moveToEnd(key))
            return true;
    }
    // Queued, because the resize reaches the page before the view has its new scroll range.
    if (watched == Grid->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &TMainPage::keepCurrentWhole, Qt::QueuedConnection); // once the view has its new scroll range
    return QObject::eventFilter(watched, event);
}

void TMainPage::keepCurrentWhole()
{
    const QRect current = Grid->visualRect(Grid->currentIndex());
    const int height = Grid->viewport()->height();
    // Example: viewport height 200 and a cell from 190 to 209 is cut by the bottom edge, so it is
    // scrolled whole into sight.
    if (current.isValid() && current.top() < height && current.bottom() >= height)
        Grid->scrollTo(Grid->currentIndex());
}

void TMainPage::readAboveBefore(const QKeyEvent *key)
{
    if (!m_model || !m_model->RowsToComeAbove())
        return;
    // Without a current row, row 0 counts.
    const int row = std::max(0, Grid->CurrentRow());
    const int rowHeight = std::max(1, Grid->verticalHeader()->defaultSectionSize());
    bool up = false;
    switch (key->key()) {
    case Qt::Key_Home:
        up = true;
        break;
    case Qt::Key_PageUp:
        // Example: height 200 and row height 20 read above for rows 0 to 11.
        up = row <= Grid->viewport()->height() / rowHeight + 1; // a page up lands on the first row held
        break;
    case Qt::Key_Up:
        up = row == 0;
        break;
    default:
        break;
    }
    if (!up)
        return;
    if (Guard)
        Guard([this] { m_model->ReadRowsAbove(); });
    else
        m_model->ReadRowsAbove();
}

bool TMainPage::moveToEnd(const QKeyEvent *key)
{
    // Keypad keys count as plain keys. Any other modifier, or a grid that does not select whole
    // rows, leaves Home and End to the grid.
    if ((key->key() != Qt::Key_Home && key->key() != Qt::Key_End) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_model ||
        Grid->selectionBehavior() != QAbstractItemView::SelectRows)
        return false;
    // An empty list gives -1, which clears the current row.
    LocateRow(key->key() == Qt::Key_Home ? 0 : m_model->rowCount() - 1);
    return true;
}

TGridModel *TMainPage::Model() const
{
    settle();
    return m_model;
}

void TMainPage::settle() const
{
    if (!m_waiting)
        return;
    // The request is taken out before it runs, so a settle() reached from inside the load finds
    // nothing and does not run it twice.
    const WaitingLoad w = std::move(*m_waiting);
    m_waiting.reset();
    const_cast<TMainPage *>(this)->runLoad(w.Id, w.Field, w.Order);
}

TMainPage::FitOnce::FitOnce(TMainPage &page) : m_page(page), m_unwinding(std::uncaught_exceptions())
{
    ++m_page.m_fitsHeld;
}

TMainPage::FitOnce::~FitOnce()
{
    // A failing load leaves the fit to the next one: measuring rows may
    // read them, and nothing may throw out of here.
    if (--m_page.m_fitsHeld == 0 && m_page.m_fitWanted && std::uncaught_exceptions() == m_unwinding)
        m_page.FitColumns();
}

void TMainPage::fitNow()
{
    m_fitWanted = false;
    // Each column's measuring rule comes from its TGridColumn; a column past the list gets the
    // default TColumnFit.
    GrowColumns(Grid, [this](int c) {
        TColumnFit fit;
        if (c >= int(Columns.size()))
            return fit;
        const TGridColumn &col = Columns[size_t(c)];
        fit.SortPicture = !col.SortField.isEmpty();
        fit.Contents = col.WholeContents;
        if (col.NameColumn)
            fit.MaxWidth = int(std::ceil(QFontMetricsF(Grid->font()).averageCharWidth() * kNameColumnChars));
        if (col.WholeTexts)
            fit.Texts = col.WholeTexts();
        return fit;
    });
}

void TMainPage::Load(qint64 id, const QString &sortField, const QString &sortOrder)
{
    // A later request made while the grid is hidden replaces an earlier one.
    if (LoadsWhenShown && Guard && Loader && !Grid->isVisible()) {
        m_waiting = WaitingLoad{id, sortField, sortOrder};
        return;
    }
    m_waiting.reset();
    runLoad(id, sortField, sortOrder);
}

void TMainPage::runLoad(qint64 id, const QString &sortField, const QString &sortOrder)
{
    // Fits asked for by the loader's model resets wait until the loader returns.
    FitOnce fit(*this);
    if (Loader)
        Loader(id, sortField, sortOrder);
}

int TMainPage::CurrentRow() const
{
    settle();
    return Grid->CurrentRow();
}

qint64 TMainPage::CurrentID() const
{
    const int r = CurrentRow();
    // 0 stands for no current row.
    return r >= 0 && m_model ? m_model->IdAt(r) : 0;
}

qint64 TMainPage::ReloadID() const
{
    // A waiting load's id wins, since the grid does not hold its rows yet.
    return m_waiting ? m_waiting->Id : CurrentID();
}

void TMainPage::LocateRow(int row)
{
    settle();
    if (!m_model || row < 0 || row >= m_model->rowCount()) {
        Grid->SetCurrentRow(-1);
        return;
    }
    // Hidden columns are skipped forward, but the search stops on the last column even if it is
    // hidden.
    int col = std::max(0, Grid->CurrentColumn());
    while (col < int(Columns.size()) - 1 && Grid->isColumnHidden(col))
        ++col;
    Grid->SetCurrentRow(row, col);
    // SetCurrentRow brings the row into sight; scrollTo then scrolls sideways to the cell.
    Grid->scrollTo(Grid->CellOf(row, col));
}

void TMainPage::Locate(qint64 id)
{
    settle();
    if (!m_model)
        return;
    const int row = m_model->RowOfId(id);
    // An id not in the list selects the first row, or nothing when the list is empty.
    LocateRow(row >= 0 ? row : 0);
}

void TMainPage::LocateLast()
{
    settle();
    if (m_model)
        LocateRow(m_model->rowCount() - 1);
}

int TMainPage::ColumnOfField(const QString &field) const
{
    for (int i = 0; i < int(Columns.size()); ++i)
        if (Columns[size_t(i)].FieldName == field)
            return i;
    return -1;
}

bool TMainPage::ToggleSort(int column)
{
    if (column < 0 || column >= int(Columns.size()) || Columns[size_t(column)].SortField.isEmpty())
        return false;
    const QString field = Columns[size_t(column)].SortField;
    // A new column starts ascending, and the same column flips its order. Any order other than
    // "ASC" flips to ascending.
    if (column != Sort.Column)
        SetSort(field, QStringLiteral("ASC"), column);
    else
        SetSort(field, Sort.Order == QLatin1String("ASC") ? QStringLiteral("DESC") : QStringLiteral("ASC"),
                column);
    return true;
}

void TMainPage::SetSort(const QString &field, const QString &order, int column)
{
    Sort.Field = field;
    Sort.Order = order;
    Sort.Column = column;
    // Only the titles are redrawn: reloading in the new order is left to the caller.
    TitlesChanged();
}

void TMainPage::TitlesChanged()
{
    if (m_model)
        m_model->HeaderChanged();
}

QStringList WidestAmountTexts()
{
    // Largest amounts of either sign, for measuring the widest amount text.
    return {FormatGrouped(999999999999.99), FormatGrouped(-999999999999.99)};
}

void TMainPage::SetGridMetrics(int fontSize, int rowHeight, bool refit)
{
    QFont f = Grid->font();
    const double before = QFontMetricsF(f).averageCharWidth();
    f.setPointSize(fontSize);
    const double after = QFontMetricsF(f).averageCharWidth();
    // Visible, non-icon columns scale with the average character width. Example: width 100, with 6
    // before and 7.5 after, gives 125.
    if (refit && before > 0 && after != before) {
        QHeaderView *h = Grid->horizontalHeader();
        for (int c = 0; c < int(Columns.size()); ++c)
            if (!Columns[size_t(c)].IconColumn && !Grid->isColumnHidden(c) && h->sectionSize(c) > 0)
                h->resizeSection(c, int(std::lround(h->sectionSize(c) * after / before)));
    }
    Grid->setFont(f);
    Grid->verticalHeader()->setMinimumSectionSize(1);
    Grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    FitColumns();
}

void TMainPage::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= int(Columns.size()))
        return;
    Columns[size_t(column)].Width = width;
    Grid->horizontalHeader()->resizeSection(column, width);
}

int TMainPage::ColumnWidth(int column) const
{
    if (column < 0 || column >= int(Columns.size()))
        return 0;
    // A hidden column keeps the width it had when it was last shown.
    if (Grid->isColumnHidden(column))
        return Columns[size_t(column)].Width;
    return Grid->horizontalHeader()->sectionSize(column);
}

void TMainPage::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= int(Columns.size()))
        return;
    if (!visible && !Grid->isColumnHidden(column))
        Columns[size_t(column)].Width = Grid->horizontalHeader()->sectionSize(column);
    Grid->setColumnHidden(column, !visible);
    if (visible)
        Grid->horizontalHeader()->resizeSection(column, Columns[size_t(column)].Width);
}
