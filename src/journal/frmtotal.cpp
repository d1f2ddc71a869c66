#include "frmtotal.h"

#include "frmbuttons.h"
#include "journalquery.h"
#include "numbers.h"
#include "programstate.h"
#include "qttextfit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

// The low byte is red, the next is green and the third is blue. Example: 0xFF0000 gives QColor(0,
// 0, 255), pure blue.
QColor ToolkitColor(int color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

// Paints from the cell objects: the currency cell on its colour, the sum in
// its colour.
class TotalDelegate : public QStyledItemDelegate {
public:
    TotalDelegate(TTotalForm *form) : QStyledItemDelegate(form), m_form(form) {}
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // View rows start at 0, but the form numbers its data rows from 1 because row 0 is the
        // title row, so one is added before the lookup.
        const int row = index.row() + 1;
        if (index.column() == 0 && m_form->Object(0, row)) {
            option->backgroundBrush = m_form->CellBackground(0, row);
        } else if (index.column() == 1 && m_form->Object(1, row)) {
            option->palette.setColor(QPalette::Text, m_form->CellTextColor(1, row));
            // The highlighted-text colour is set too, so a selected sum keeps its colour, for
            // example red for a negative balance.
            option->palette.setColor(QPalette::HighlightedText, m_form->CellTextColor(1, row));
        }
    }

private:
    TTotalForm *m_form;
};

} // namespace

TTotalForm::TTotalForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TotalForm"));
    setWindowTitle(QStringLiteral("Итого по выборке"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    resize(226, 224);

    TotalGrid = new QTableWidget(this);
    TotalGrid->setObjectName(QStringLiteral("TotalGrid"));
    // The grid is read-only, has no row numbers and allows a single selected cell.
    TotalGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TotalGrid->verticalHeader()->setVisible(false);
    TotalGrid->verticalHeader()->setDefaultSectionSize(17);
    TotalGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    TotalGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    TotalGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    TotalGrid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    TotalGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The form owns the delegate, and the delegate reads the form's objects on each paint.
    TotalGrid->setItemDelegate(new TotalDelegate(this));

    ArrangeGridOverOkPanel(this, TotalGrid, Panel, btnOK);
}

TTotalForm::~TTotalForm()
{
    // The map owns its objects through unique_ptr, so clearing it frees them.
    FormDestroy();
}

void TTotalForm::FormDestroy()
{
    m_objects.clear();
}

void TTotalForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The row height always comes from the settings. The font size is taken from them only when it
    // is positive, and otherwise the grid's current size stays.
    TotalGrid->verticalHeader()->setDefaultSectionSize(state().GridRowHeight);
    QFont f = TotalGrid->font();
    f.setPointSize(state().GridFontSize > 0 ? state().GridFontSize : f.pointSize());
    TotalGrid->setFont(f);
    // The font may have changed, so the columns and the window are fitted again.
    FitFigures();
}

void TTotalForm::FitFigures()
{
    // The drawn widths are the least: a sum of twelve digits with its sign,
    // in the grid's font, widens its column and the window with it.
    GrowColumns(TotalGrid, [this](int c) {
        TColumnFit fit;
        const auto *h = TotalGrid->horizontalHeaderItem(c);
        // Only columns whose stored alignment includes right alignment, such as the sum column,
        // are also fitted to their contents.
        fit.Contents = h && (h->data(Qt::UserRole).toInt() & Qt::AlignRight);
        return fit;
    });
    WidenToGrid(this, TotalGrid);
}

void TTotalForm::Clear()
{
    // The objects are dropped with the cells, so colours from an earlier fill never reach a new
    // row at the same position.
    m_objects.clear();
    TotalGrid->clear();
    TotalGrid->setRowCount(0);
    TotalGrid->setColumnCount(0);
}

void TTotalForm::AddColumn(int width, Qt::Alignment textAlign, const QString &title)
{
    const int c = TotalGrid->columnCount();
    TotalGrid->setColumnCount(c + 1);
    auto *h = new QTableWidgetItem(title);
    h->setTextAlignment(Qt::AlignCenter);
    h->setForeground(QColor(0, 0, 255));
    TotalGrid->setHorizontalHeaderItem(c, h);
    TotalGrid->setColumnWidth(c, width);
    // The column's text alignment is kept on its header item; AddRow and FitFigures both read it
    // from there.
    TotalGrid->horizontalHeaderItem(c)->setData(Qt::UserRole, int(textAlign));
}

int TTotalForm::AddRow()
{
    const int r = TotalGrid->rowCount();
    TotalGrid->setRowCount(r + 1);
    // Every cell gets an item at once, so SetCell and SetObject find one to write to.
    for (int c = 0; c < TotalGrid->columnCount(); ++c) {
        auto *item = new QTableWidgetItem;
        item->setTextAlignment(Qt::Alignment(TotalGrid->horizontalHeaderItem(c)->data(Qt::UserRole).toInt()));
        TotalGrid->setItem(r, c, item);
    }
    return r + 1;
}

void TTotalForm::SetCell(int column, int row, const QString &text)
{
    // Row 0 writes the column title. Any other row writes to view row row-1, and a missing item is
    // skipped.
    if (row == 0) {
        if (auto *h = TotalGrid->horizontalHeaderItem(column))
            h->setText(text);
        return;
    }
    if (auto *item = TotalGrid->item(row - 1, column))
        item->setText(text);
}

void TTotalForm::SetObject(int column, int row, const TSGRowObject &object)
{
    // A second object for the same cell replaces the first, which is freed.
    m_objects[{column, row}] = std::make_unique<TSGRowObject>(object);
    if (row > 0)
        if (auto *item = TotalGrid->item(row - 1, column))
            item->setData(Qt::UserRole, object.Color); // repaint
}

const TSGRowObject *TTotalForm::Object(int column, int row) const
{
    const auto it = m_objects.find({column, row});
    return it == m_objects.end() ? nullptr : it->second.get();
}

QColor TTotalForm::CellBackground(int column, int row) const
{
    const TSGRowObject *o = Object(column, row);
    return column == 0 && o ? ToolkitColor(o->Color) : QColor(Qt::white);
}

QColor TTotalForm::CellTextColor(int column, int row) const
{
    const TSGRowObject *o = Object(column, row);
    return column == 1 && o ? ToolkitColor(o->Color) : QColor(Qt::black);
}

void FillTotalForm(TTotalForm &form, const std::vector<TCurrencyTotal> &totals)
{
    form.Clear();
    form.AddColumn(100, Qt::AlignCenter, UiText(QStringLiteral("Валюта"), QStringLiteral("Currency")));
    form.AddColumn(120, Qt::AlignRight | Qt::AlignVCenter, UiText(QStringLiteral("Сумма"), QStringLiteral("Sum")));
    for (const TCurrencyTotal &t : totals) {
        const int r = form.AddRow();
        form.SetCell(0, r, t.Description);
        form.SetCell(1, r, FormatGrouped(t.Balance));
        // Column 0 keeps the currency id and a yellow background (0x00FFFF). Column 1 is red
        // (0x0000FF) for a negative balance and black (0) otherwise.
        form.SetObject(0, r, TSGRowObject{int(t.CurrencyID), 0x00FFFF});
        form.SetObject(1, r, TSGRowObject{0, t.Balance < 0 ? 0x0000FF : 0});
    }
    if (state().language() == Language::English)
        form.setWindowTitle(QStringLiteral("Total from filter"));
    // Fitted here for the new figures, and again on show in the settings' font.
    form.FitFigures();
}
