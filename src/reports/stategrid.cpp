/*
 * Shows rows of texts in a QTableWidget whose own header stands as row 0, so every public row
 * number is one more than the widget's row index. AddColumn stores each column's cell alignment in
 * its header item, AddRow reads it back for every new cell, and FitColumns uses it to pick out
 * amount columns. Colour objects sit in a map keyed by column and row in that public numbering,
 * and the delegate looks them up while painting.
 */
#include "stategrid.h"
#include "qttextfit.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

class StateGridDelegate : public TAmountDelegate {
public:
    explicit StateGridDelegate(TStateGrid *grid) : TAmountDelegate(grid), m_grid(grid) {}
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        TAmountDelegate::initStyleOption(option, index);
        // Converts the model's row index to the grid's numbering, where 0 is the header: model row
        // 0 looks up the object stored for row 1.
        const int row = index.row() + 1;
        // A cell without an object keeps the base delegate's style.
        if (!m_grid->Object(index.column(), row))
            return;
        if (index.column() == 0) {
            option->backgroundBrush = m_grid->CellBackground(0, row);
        } else {
            const QColor c = m_grid->CellTextColor(index.column(), row);
            option->palette.setColor(QPalette::Text, c);
            // Setting HighlightedText as well keeps the object's colour on a selected cell.
            option->palette.setColor(QPalette::HighlightedText, c);
        }
    }

private:
    TStateGrid *m_grid;
};

} // namespace

TStateGrid::TStateGrid(const QString &name, QWidget *parent) : QTableWidget(parent)
{
    setObjectName(name);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Titles are currency names, up to 255 characters.
    setHorizontalHeader(new TElidingHeader(Qt::Horizontal, this));
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new StateGridDelegate(this));
}

TStateGrid::~TStateGrid() = default;

void TStateGrid::ClearAll()
{
    m_objects.clear();
    clear();
    setRowCount(0);
    setColumnCount(0);
}

void TStateGrid::AddColumn(int width, Qt::Alignment cellAlign, const QString &title)
{
    const int c = columnCount();
    setColumnCount(c + 1);
    auto *h = new QTableWidgetItem(title);
    h->setTextAlignment(Qt::AlignCenter);
    h->setForeground(ToolkitColor(0xFF0000)); // titles in blue
    // The header item's user data carries the alignment that every cell of this column gets, with
    // vertical centring always added.
    h->setData(Qt::UserRole, int(cellAlign | Qt::AlignVCenter));
    setHorizontalHeaderItem(c, h);
    setColumnWidth(c, width);
}

void TStateGrid::FitColumns()
{
    GrowColumns(this, [this](int c) {
        TColumnFit fit;
        const auto *h = horizontalHeaderItem(c);
        // Only columns whose stored alignment includes AlignRight are marked to be measured by
        // their contents.
        fit.Contents = h && (h->data(Qt::UserRole).toInt() & Qt::AlignRight);
        return fit;
    });
}

int TStateGrid::AddRow()
{
    const int r = rowCount();
    setRowCount(r + 1);
    for (int c = 0; c < columnCount(); ++c) {
        auto *item = new QTableWidgetItem;
        // Reads the alignment stored by AddColumn, so each column must be added through AddColumn
        // before any rows are.
        item->setTextAlignment(Qt::Alignment(horizontalHeaderItem(c)->data(Qt::UserRole).toInt()));
        setItem(r, c, item);
    }
    return r + 1;
}

int TStateGrid::RowCount() const
{
    return rowCount() + 1;
}

void TStateGrid::SetCell(int column, int row, const QString &text)
{
    // Row 0 writes the column's title; other rows shift down by one to the widget's row, and a
    // cell with no item is ignored.
    if (row == 0) {
        if (auto *h = horizontalHeaderItem(column))
            h->setText(text);
    } else if (auto *i = item(row - 1, column)) {
        i->setText(text);
    }
}

QString TStateGrid::Cell(int column, int row) const
{
    if (row == 0) {
        const auto *h = horizontalHeaderItem(column);
        return h ? h->text() : QString();
    }
    const auto *i = item(row - 1, column);
    return i ? i->text() : QString();
}

void TStateGrid::SetObject(int column, int row, const TSGRowObject &object)
{
    // Assigning replaces and frees any object already stored for this cell; the object is copied
    // in, and the repaint lets the delegate apply its colour at once.
    m_objects[{column, row}] = std::make_unique<TSGRowObject>(object);
    viewport()->update();
}

const TSGRowObject *TStateGrid::Object(int column, int row) const
{
    const auto it = m_objects.find({column, row});
    return it == m_objects.end() ? nullptr : it->second.get();
}

QColor TStateGrid::CellBackground(int column, int row) const
{
    const TSGRowObject *o = Object(column, row);
    // Outside column 0, or where there is no object, an invalid QColor is returned.
    return column == 0 && o ? ToolkitColor(o->Color) : QColor();
}

QColor TStateGrid::CellTextColor(int column, int row) const
{
    const TSGRowObject *o = Object(column, row);
    return column > 0 && o ? ToolkitColor(o->Color) : QColor();
}
