#include "qttextfit.h"
#include "qtelide.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

// Qt lays text out in fractions of a pixel and elides a text that is wider
// than its room by any fraction: round up, and keep a pixel in hand.
int TextWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

} // namespace

namespace {

QFont BoldHeaderFont(const QHeaderView *header)
{
    // A section over a selected row is drawn bold: measure it so.
    QFont bold = header->font();
    bold.setBold(true);
    return bold;
}

// The section's width for the text as it stands.
int SectionWidth(const QHeaderView *header, const QString &text, bool sortPicture)
{
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.orientation = header->orientation();
    opt.fontMetrics = QFontMetrics(BoldHeaderFont(header));
    opt.text = text;
    if (sortPicture) {
        const int extent = header->style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, header);
        QPixmap room(extent, extent);
        room.fill(Qt::transparent);
        opt.icon = QIcon(room);
    }
    if (opt.text.isEmpty() && !sortPicture)
        return 0;
    // The style counts whole pixels; the title is laid out in fractions.
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header).width() + 1;
}

} // namespace

int HeaderTitleRoom(const QHeaderView *header)
{
    return int(std::ceil(QFontMetricsF(BoldHeaderFont(header)).averageCharWidth() * kHeaderTitleChars));
}

bool HeaderTitleCut(const QHeaderView *header, int logicalIndex)
{
    const QAbstractItemModel *model = header->model();
    if (!model || logicalIndex < 0)
        return false;
    const QString title = model->headerData(logicalIndex, header->orientation(), Qt::DisplayRole).toString();
    return !title.trimmed().isEmpty() && header->sectionSize(logicalIndex) < SectionWidth(header, title, false);
}

namespace {

// The widths a header's titles were measured to, kept with the header:
// every fit asks again for each title of its grid, and the style answers
// the same for the same text and picture until the header's style, its
// style sheet (its own, a parent's or the program's) or its font changes.
// Each of those sends the header an event, which lets the widths go; a
// header that is gone takes its widths with it.
class HeaderWidths : public QObject {
public:
    static QHash<QString, int> &of(const QHeaderView *header)
    {
        for (QObject *child : header->children())
            if (auto *kept = dynamic_cast<HeaderWidths *>(child))
                return kept->m_widths;
        return (new HeaderWidths(const_cast<QHeaderView *>(header)))->m_widths;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            m_widths.clear();
        return false;
    }

private:
    explicit HeaderWidths(QHeaderView *header) : QObject(header) { header->installEventFilter(this); }
    QHash<QString, int> m_widths;
};

} // namespace

int HeaderWidthFor(const QHeaderView *header, const QString &title, bool sortPicture)
{
    QHash<QString, int> &widths = HeaderWidths::of(header);
    const QString key = (sortPicture ? u'1' : u'0') + title;
    if (const auto it = widths.constFind(key); it != widths.cend())
        return *it;
    if (widths.size() >= 4096)
        widths.clear();
    QString text = title.trimmed().isEmpty() ? QString() : title;
    // A title beyond the room is measured as the header shows it then: its
    // start ended by "…".
    const QFont bold = BoldHeaderFont(header);
    const int room = HeaderTitleRoom(header);
    if (TextWidth(bold, text) > room)
        text = QFontMetrics(bold).elidedText(text, Qt::ElideRight, room);
    return *widths.insert(key, SectionWidth(header, text, sortPicture));
}

namespace {

// The advances of the texts grids were fitted to, by font: a list loaded
// again (a sort, a refresh, a filter, the other page) shows mostly the
// same names, dates and amounts, and laying a text out costs far more than
// finding it. The advance of a text in a font is always the same, so the
// widths are those measured; a font's texts are forgotten past a bound.
class AdvanceCache {
public:
    explicit AdvanceCache(const QFont &font) : m_metrics(font), m_texts(cache(font)) {}
    double advance(const QString &text)
    {
        const auto it = m_texts.constFind(text);
        if (it != m_texts.cend())
            return *it;
        if (m_texts.size() >= kTexts)
            m_texts.clear();
        return *m_texts.insert(text, m_metrics.horizontalAdvance(text));
    }

private:
    static constexpr qsizetype kTexts = 1 << 15;
    static QHash<QString, double> &cache(const QFont &font)
    {
        static QHash<QString, QHash<QString, double>> byFont;
        return byFont[font.key()];
    }
    QFontMetricsF m_metrics;
    QHash<QString, double> &m_texts;
};

} // namespace

void GrowColumn(QTableView *view, int column, const TColumnFit &fit)
{
    const QAbstractItemModel *model = view->model();
    QHeaderView *header = view->horizontalHeader();
    if (!model || column < 0 || column >= model->columnCount() || view->isColumnHidden(column) ||
        header->sectionSize(column) == 0)
        return;
    int need = 0;
    if (fit.Title || fit.SortPicture) {
        const QString title =
            fit.Title ? model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
        need = HeaderWidthFor(header, title, fit.SortPicture);
    }
    AdvanceCache advances(view->font());
    double longest = 0;
    for (const QString &t : fit.Texts)
        longest = std::max(longest, advances.advance(t));
    if (fit.Contents) {
        const int rows = model->rowCount();
        const int first = rows > kMeasuredRows ? std::max(0, view->rowAt(0)) : 0;
        const int last = std::min(rows, first + kMeasuredRows);
        for (int r = first; r < last; ++r) {
            const QString t = model->data(model->index(r, column), Qt::DisplayRole).toString();
            if (!t.isEmpty())
                longest = std::max(longest, advances.advance(t));
        }
    }
    if (longest > 0) {
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        int texts = int(std::ceil(longest)) + 1 + 2 * margin + 1;
        if (fit.MaxWidth > 0)
            texts = std::min(texts, fit.MaxWidth);
        need = std::max(need, texts);
    }
    if (need > header->sectionSize(column))
        header->resizeSection(column, need);
}

void GrowColumns(QTableView *view, const std::function<TColumnFit(int column)> &rule)
{
    if (!view->model())
        return;
    const int n = view->model()->columnCount();
    for (int c = 0; c < n; ++c)
        GrowColumn(view, c, rule(c));
}

int GridWidthFor(const QTableView *view)
{
    const QHeaderView *h = view->horizontalHeader();
    int w = h->length() + 2 * view->frameWidth();
    if (view->verticalHeader()->isVisibleTo(view))
        w += view->verticalHeader()->width();
    // Rows that do not fit the height bring a vertical scroll bar, which
    // takes its width from the columns.
    const int rowsHeight = view->verticalHeader()->length() + (h->isVisibleTo(view) ? h->height() : 0);
    if (view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        rowsHeight > view->height() - 2 * view->frameWidth())
        w += view->verticalScrollBar()->sizeHint().width();
    return w;
}

void WidenToGrid(QWidget *window, const QTableView *view)
{
    if (window->layout())
        window->layout()->activate();
    const int extra = window->width() - view->width();
    const int need = GridWidthFor(view) + std::max(0, extra);
    if (need <= window->width())
        return;
    if (window->minimumWidth() == window->maximumWidth())
        window->setFixedWidth(need);
    else
        window->resize(need, window->height());
}

void GrowToLayout(QWidget *window)
{
    QLayout *layout = window->layout();
    if (!layout)
        return;
    layout->invalidate();
    layout->activate();
    const QSize need = layout->minimumSize().expandedTo(window->size());
    if (need == window->size())
        return;
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(need);
    else
        window->resize(need);
}

int MoneyFieldWidth(const QLineEdit *field)
{
    return NumberFieldWidth(field, -9999999999999.99, 2);
}

int NumberFieldWidth(const QLineEdit *field, double largest, int decimals)
{
    QStringList texts{QString::number(largest, 'f', decimals)};
    for (const QLocale &l : {QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::English, QLocale::UnitedStates),
                             QLocale::system()})
        texts << l.toString(largest, 'f', decimals);
    int need = 0;
    for (const QString &t : texts)
        need = std::max(need, TextWidth(field->font(), t));
    // The field's text margins, the 2 pixels Qt keeps on each side and the
    // frame.
    const QMargins m = field->textMargins();
    need += m.left() + m.right() + 2 * 2;
    if (field->hasFrame())
        need += 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    return need;
}

int ButtonWidthFor(const QWidget *button)
{
    const auto *b = qobject_cast<const QAbstractButton *>(button);
    if (!b)
        return button->width();
    const QStyle *s = b->style();
    QString text = b->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    int contents = TextWidth(b->font(), text);
    // The picture and the text are centred together, two pixels apart.
    if (!b->icon().isNull())
        contents += b->iconSize().width() + 4;
    const int frame = s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const int margin = s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    return contents + 2 * frame + margin;
}

void GrowButton(QWidget *button)
{
    const int need = ButtonWidthFor(button);
    if (need <= button->width())
        return;
    if (button->minimumWidth() == button->maximumWidth())
        button->setFixedWidth(need);
    else
        button->setMinimumWidth(need);
}

// ---- TAmountDelegate ---------------------------------------------------------------------

void TAmountDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->displayAlignment & Qt::AlignRight)
        option->textElideMode = Qt::ElideLeft;
}

void TElidingHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
    const int room = sectionSize(logicalIndex) - 2 * margin - 2;
    QFont bold = font();
    bold.setBold(true);
    if (TextWidth(bold, option->text) > room)
        option->text = QFontMetrics(font()).elidedText(option->text, Qt::ElideRight, std::max(room, 0));
}

bool TAmountDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    // A tool tip of the model's own comes first.
    if (event && event->type() == QEvent::ToolTip && index.isValid() &&
        index.data(Qt::ToolTipRole).toString().isEmpty()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.trimmed().isEmpty()) {
            // Wrapped within the screen: a name runs to 255 characters.
            QToolTip::showText(event->globalPos(), WrappedToolTip(text, view), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
