#include "gridview.h"
#include "mainpage.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

int TGridWindow::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int TGridWindow::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rows ? 0 : m_rows->columnCount();
}

QVariant TGridWindow::data(const QModelIndex &index, int role) const
{
    if (!m_rows || !index.isValid())
        return {};
    return m_rows->data(m_rows->index(m_top + index.row(), index.column()), role);
}

Qt::ItemFlags TGridWindow::flags(const QModelIndex &index) const
{
    if (!m_rows || !index.isValid())
        return QAbstractTableModel::flags(index);
    return m_rows->flags(m_rows->index(m_top + index.row(), index.column()));
}

bool TGridWindow::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_rows || !index.isValid())
        return false;
    return m_rows->setData(m_rows->index(m_top + index.row(), index.column()), value, role);
}

QVariant TGridWindow::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_rows || orientation != Qt::Horizontal)
        return {};
    return m_rows->headerData(section, orientation, role);
}

TGridView::TGridView(QWidget *parent) : QTableView(parent), m_window(new TGridWindow(this))
{
    setModel(m_window);
    // The view's own row count changing sets its header's offset from the
    // scroll bar, which counts rows of the whole list here.
    connect(verticalHeader(), &QHeaderView::sectionCountChanged, this, &TGridView::keepHeaderStill);
}

void TGridView::SetRows(TGridModel *rows)
{
    TGridWindow &w = *m_window;
    if (w.m_rows)
        disconnect(w.m_rows, nullptr, this, nullptr);
    w.beginResetModel();
    w.m_rows = rows;
    w.m_top = 0;
    w.m_count = 0;
    m_current = QPersistentModelIndex();
    w.endResetModel();
    if (!rows) {
        refresh();
        return;
    }
    // A page's list goes before its grid when the window closes.
    connect(rows, &QObject::destroyed, this, [this] {
        m_window->beginResetModel();
        m_window->m_rows = nullptr;
        m_window->m_top = m_window->m_count = 0;
        m_window->endResetModel();
    });
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_window->beginResetModel(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        m_window->m_top = 0;
        m_window->m_count = std::min(RowCount(), rowsInSight());
        m_window->endResetModel();
        refresh();
    });
    // Rows that arrive above the ones in sight (the rest of an order read
    // after its last rows, at the top or after the rows still to come)
    // leave the same rows in sight.
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &, int first, int last) {
        const int top = TopRow();
        m_insertShift = RowCount() > 0 && first <= top && (first == 0 || Rows()->RowsToComeAbove()) ? last - first + 1 : 0;
    });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] {
        m_window->m_top += m_insertShift;
        m_insertShift = 0;
        refresh();
    });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        int &top = m_window->m_top;
        if (last < top)
            top -= last - first + 1;
        else if (first < top)
            top = first;
        refresh();
    });
    connect(rows, &QAbstractItemModel::layoutChanged, this, &TGridView::refresh);
    connect(rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        const TGridWindow &w = *m_window;
        const int first = std::max(from.row(), w.m_top) - w.m_top;
        const int last = std::min(to.row(), w.m_top + w.m_count - 1) - w.m_top;
        if (first <= last)
            emit m_window->dataChanged(w.index(first, from.column()), w.index(last, to.column()));
    });
    connect(rows, &QAbstractItemModel::headerDataChanged, m_window, &QAbstractItemModel::headerDataChanged);
    refresh();
}

int TGridView::RowCount() const
{
    return Rows() ? Rows()->rowCount() : 0;
}

int TGridView::CurrentRow() const
{
    return m_current.isValid() ? m_current.row() : -1;
}

int TGridView::CurrentColumn() const
{
    return m_current.isValid() ? m_column : -1;
}

QModelIndex TGridView::CellOf(int row, int column) const
{
    const int top = TopRow();
    if (row < top || row >= top + m_window->m_count)
        return {};
    return m_window->index(row - top, column);
}

void TGridView::SetCurrentRow(int row, int column)
{
    if (!Rows() || row < 0 || row >= RowCount()) {
        m_current = QPersistentModelIndex();
        showCurrent();
        return;
    }
    m_current = Rows()->index(row, 0);
    if (column >= 0)
        m_column = column;
    ScrollToRow(row);
    showCurrent();
}

void TGridView::ScrollToRow(int row, ScrollHint hint)
{
    const int whole = wholeRows();
    int top = TopRow();
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + whole)
            top = row - whole + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - whole + 1;
        break;
    case PositionAtCenter:
        top = row - whole / 2;
        break;
    }
    top = std::clamp(top, 0, std::max(0, RowCount() - whole));
    if (top == TopRow())
        return;
    m_window->m_top = top;
    refresh();
}

void TGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The current cell put back in the window after it moved is where the
    // user left it: nothing scrolls to it.
    if (m_settingCurrent || !index.isValid() || index.model() != m_window)
        return;
    const int row = TopRow() + index.row();
    ScrollToRow(row, hint);
    const QModelIndex cell = CellOf(row, index.column());
    if (!cell.isValid())
        return;
    // Sideways as the table view scrolls; the row is in sight already.
    ++m_inBase;
    QTableView::scrollTo(cell, EnsureVisible);
    --m_inBase;
    keepHeaderStill();
    applyRange();
}

void TGridView::updateGeometries()
{
    ++m_inBase;
    QTableView::updateGeometries();
    --m_inBase;
    keepHeaderStill();
    refresh();
}

void TGridView::scrollContentsBy(int dx, int)
{
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    if (m_inBase)
        return;
    const int top = verticalScrollBar()->value();
    if (top == TopRow())
        return;
    m_window->m_top = top;
    refresh();
}

void TGridView::keyPressEvent(QKeyEvent *event)
{
    CursorAction action;
    switch (event->key()) {
    case Qt::Key_Up: action = MoveUp; break;
    case Qt::Key_Down: action = MoveDown; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    default: QTableView::keyPressEvent(event); return;
    }
    // The view's own handling compares the new cell with the old one, and
    // after the window moved under them the two may be the same cell: the
    // row the move lands on is made current here.
    const QModelIndex to = moveCursor(action, event->modifiers());
    if (to.isValid()) {
        m_current = Rows()->index(TopRow() + to.row(), 0);
        m_column = to.column();
        showCurrent();
        scrollTo(to);
    }
    event->accept();
}

QModelIndex TGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int n = RowCount();
    if (n == 0)
        return {};
    int column = CurrentColumn();
    if (column < 0) {
        column = 0;
        while (column < m_window->columnCount() - 1 && isColumnHidden(column))
            ++column;
    }
    const int current = CurrentRow();
    if (current < 0) {
        ScrollToRow(0);
        return CellOf(0, column);
    }
    const qint64 h = rowHeight();
    const qint64 height = viewport()->height();
    int row = current;
    switch (cursorAction) {
    case MoveUp:
        row = std::max(0, current - 1);
        break;
    case MoveDown:
        row = std::min(n - 1, current + 1);
        break;
    case MovePageUp: {
        // The row a viewport's height above the current row's top.
        const qint64 y = current * h - height;
        row = y < 0 ? 0 : int(y / h);
        break;
    }
    case MovePageDown: {
        // The row a viewport's height below the current row's bottom.
        const qint64 y = current * h + h - 1 + height;
        row = y >= n * h ? n - 1 : int(y / h);
        break;
    }
    default: {
        // Along the row (and Ctrl+Home, Ctrl+End to its first or last
        // cell): the table view's own move, on the row in sight.
        ScrollToRow(current);
        const QModelIndex cell = CellOf(current, column);
        if (!cell.isValid())
            return {};
        ++m_settingCurrent;
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        --m_settingCurrent;
        const QModelIndex to = QTableView::moveCursor(cursorAction, modifiers);
        if (!to.isValid())
            return {};
        column = to.column();
        row = TopRow() + to.row();
        // A row of one cell has no first or last cell to go to: Home and End
        // then take the first and last row, as in a list.
        if ((cursorAction == MoveHome || cursorAction == MoveEnd) &&
            ((modifiers & Qt::ControlModifier) || m_window->columnCount() == 1))
            row = cursorAction == MoveHome ? 0 : n - 1;
        break;
    }
    }
    ScrollToRow(row);
    return CellOf(row, column);
}

void TGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_settingCurrent && Rows()) {
        if (current.isValid()) {
            m_current = Rows()->index(TopRow() + current.row(), 0);
            m_column = current.column();
        } else {
            m_current = QPersistentModelIndex();
        }
    }
    QTableView::currentChanged(current, previous);
}

void TGridView::paintEvent(QPaintEvent *event)
{
    keepHeaderStill();
    QTableView::paintEvent(event);
}

int TGridView::rowHeight() const
{
    return std::max(1, verticalHeader()->defaultSectionSize());
}

int TGridView::wholeRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int TGridView::rowsInSight() const
{
    return std::max(1, (viewport()->height() + rowHeight() - 1) / rowHeight());
}

void TGridView::refresh()
{
    // A change made while the window moves (a scroll bar's new range
    // scrolling the current row whole into sight) moves it again after.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    for (int turns = 0; turns < 8; ++turns) {
        m_refreshAgain = false;
        refreshOnce();
        if (!m_refreshAgain)
            break;
    }
    m_refreshing = false;
}

void TGridView::refreshOnce()
{
    TGridWindow &w = *m_window;
    const int n = RowCount();
    w.m_top = std::clamp(w.m_top, 0, std::max(0, n - wholeRows()));
    const int count = std::clamp(n - w.m_top, 0, rowsInSight());
    ++m_settingCurrent; // rows leaving the window take the view's current cell along
    if (count > w.m_count) {
        w.beginInsertRows({}, w.m_count, count - 1);
        w.m_count = count;
        w.endInsertRows();
    } else if (count < w.m_count) {
        w.beginRemoveRows({}, count, w.m_count - 1);
        w.m_count = count;
        w.endRemoveRows();
    }
    --m_settingCurrent;
    if (w.m_count > 0 && w.columnCount() > 0)
        emit w.dataChanged(w.index(0, 0), w.index(w.m_count - 1, w.columnCount() - 1));
    applyRange();
    showCurrent();
    viewport()->update();
}

void TGridView::applyRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int whole = wholeRows();
    ++m_inBase;
    bar->setRange(0, std::max(0, RowCount() - whole));
    bar->setPageStep(whole);
    bar->setSingleStep(1);
    bar->setValue(TopRow());
    --m_inBase;
}

void TGridView::showCurrent()
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return;
    const int row = CurrentRow();
    ++m_settingCurrent;
    const QModelIndex cell = CellOf(row, std::clamp(m_column, 0, std::max(0, m_window->columnCount() - 1)));
    if (cell.isValid()) {
        if (selection->currentIndex() != cell || !selection->isRowSelected(cell.row(), {}))
            selection->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection->currentIndex().isValid() || selection->hasSelection()) {
        selection->clear();
    }
    --m_settingCurrent;
}

void TGridView::keepHeaderStill()
{
    if (verticalHeader()->offset() != 0)
        verticalHeader()->setOffset(0);
}
