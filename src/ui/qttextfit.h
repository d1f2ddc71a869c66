#pragma once
// Texts that fit. The widths a window starts with are good for the common
// case; a title, a translation or an amount longer than that must still
// show whole. Grids grow a column (never narrow it) to its title and to the
// texts it has to show whole; windows of a fixed size grow to what their
// layout needs once their texts are set.
#include <QStringList>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;
class QHeaderView;
class QLineEdit;
class QTableView;
class QWidget;

// A title wider than this many average characters (a currency's or an
// account's name, up to 255 characters) gets no wider a column: the header
// ends it by "…" and the whole title is the section's tool tip.
constexpr int kHeaderTitleChars = 30;
// The room a header gives a title, in its own (bold) font.
int HeaderTitleRoom(const QHeaderView *header);
// Whether the section shows its title cut (ended by "…").
bool HeaderTitleCut(const QHeaderView *header, int logicalIndex);
// Width a header section needs to show the title, whole up to the title
// room; `sortPicture` leaves room for the picture a sorted column carries
// beside its title.
int HeaderWidthFor(const QHeaderView *header, const QString &title, bool sortPicture);

// A column is sized at every load, sort and refresh, so only what a screen
// can show is measured: the rows from the first one in view, this many.
// Reading more would format (and decode) rows nobody looks at; a longer
// amount further down loses its left digits, its tooltip whole.
constexpr int kMeasuredRows = 200;

// What a column must show whole.
struct TColumnFit {
    bool Title = true;       // the title the model gives the column
    bool SortPicture = false; // with room for the sort picture
    bool Contents = false;   // the text of the cells (of the rows in view
                             // and after them, up to kMeasuredRows)
    QStringList Texts;       // texts the column may come to show (states, labels)
    int MaxWidth = 0;        // above 0: the texts grow the column to this at
                             // most (its title still shows up to the title
                             // room)
};

// Grows the column to what `fit` asks; a hidden or zero-width column (one
// the window hides on purpose) stays as it is.
void GrowColumn(QTableView *view, int column, const TColumnFit &fit);
// Grows every column by the rule the function gives for it.
void GrowColumns(QTableView *view, const std::function<TColumnFit(int column)> &rule);

// The width a grid needs to show all its columns without a horizontal
// scroll bar, its frame and a vertical scroll bar included.
int GridWidthFor(const QTableView *view);
// Widens a window by what its grid lacks to show all columns; a fixed-size
// window stays fixed at the new width.
void WidenToGrid(QWidget *window, const QTableView *view);

// Grows a window to at least what its layout needs (after its texts were
// set or translated); a fixed-size window stays fixed at the new size.
void GrowToLayout(QWidget *window);

// Width an entry field needs to show whole the widest amount a money column
// (decimal 15,2) holds: 15 digits with the sign and the group separators,
// as either interface language writes it, in the field's own font.
int MoneyFieldWidth(const QLineEdit *field);
// The same for a number as large as `largest` (negative for a field that
// takes a minus) with the given decimals.
int NumberFieldWidth(const QLineEdit *field, double largest, int decimals);

// Width a push button needs to show its text and picture whole.
int ButtonWidthFor(const QWidget *button);
// Widens the button to that when it is narrower (a fixed width stays fixed).
void GrowButton(QWidget *button);

// A header that ends a title too long for its section by "…" (Qt 6.4's
// header clips it on both sides instead): the grids whose titles are names.
class TElidingHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
};

// The delegate of grids of amounts: a right-aligned text that does not fit
// its cell loses its left part, never its right one ("…455 398.66" rather
// than "52 455 …"), and every cell's whole text is its tool tip.
class TAmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
