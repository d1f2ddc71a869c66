/*
 * Finds texts that a window's widgets cut short or cover, as readable findings such as "a/b:
 * "Save" needs 41 px, has 38". CutTexts walks the window and its visible descendants, checks each
 * one's children for overlaps, and sends each widget to the checker for its type. Each checker
 * sets a needed size, measured from the font, against the room left by the widget's size and its
 * style's metrics. CutCells and TextsCutInColumn do the same for a table's cell texts, column by
 * column. An empty list means nothing was found cut.
 */
#include "textfit.h"
#include "qtelide.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <map>

namespace {

// Drops mnemonic ampersands as Qt draws them: "&&" shows one '&' and a lone '&' shows nothing. A
// private-use character holds each "&&" through the removal, so "Save && &Close" becomes "Save &
// Close".
QString Shown(const QString &text, bool mnemonic)
{
    if (!mnemonic)
        return text;
    QString t = text;
    t.replace(QLatin1String("&&"), QChar(0xE000));
    t.remove(u'&');
    t.replace(QChar(0xE000), u'&');
    return t;
}

// Names a widget by its object name, or by its class when it has none, after the window's name.
QString Name(const QWidget *window, const QWidget *w)
{
    QString n = w->objectName();
    if (n.isEmpty())
        n = QString::fromLatin1(w->metaObject()->className());
    return window->objectName() + u'/' + n;
}

QString Finding(const QWidget *window, const QWidget *w, const QString &text, int need, int room)
{
    return QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(Name(window, w), text).arg(need).arg(room);
}

// Qt lays text out in fractions of a pixel and elides a text whose natural
// width exceeds its room by any fraction: measure so, rounded up.
int Advance(const QFont &font, const QString &text)
{
    // For example, a natural width of 40.2 px counts as 41.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// Gives the width of the widest line; an empty text measures 0.
int Widest(const QFont &font, const QString &text)
{
    int w = 0;
    for (const QString &line : text.split(u'\n'))
        w = std::max(w, Advance(font, line));
    return w;
}

void CheckLabel(const QWidget *window, const QLabel *l, QStringList &out)
{
    QString text = l->text();
    // A label showing a picture, or only blanks, has no text to cut.
    if (text.trimmed().isEmpty() || !l->pixmap().isNull())
        return;
    // Rich text is measured as the plain text it shows, without its tags.
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    // Qt treats '&' as a mnemonic in a label only when the label has a buddy.
    text = Shown(text, l->buddy() != nullptr);
    const QFontMetrics fm = l->fontMetrics();
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    // A wrapping label can take any width, so only its height is checked, against what it needs at
    // its current width.
    if (l->wordWrap()) {
        const int need = l->heightForWidth(l->width());
        if (need > l->height())
            out << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                       .arg(Name(window, l), text)
                       .arg(need)
                       .arg(l->height());
        return;
    }
    int indent = l->indent();
    // A negative indent means Qt's own: half an 'x' when the label has a frame, else none.
    if (indent < 0)
        indent = l->frameWidth() > 0 ? fm.horizontalAdvance(u'x') / 2 : 0;
    const int need = Widest(l->font(), text);
    if (need > room.width() - indent)
        out << Finding(window, l, text, need, room.width() - indent);
    // A line a few pixels lower than its font loses no more than descenders.
    const int lines = int(text.count(u'\n')) + 1;
    // For example, 2 lines of 16 px need 32: a room of 29 passes, while 28 is reported.
    if (lines * fm.height() > room.height() + 3)
        out << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                   .arg(Name(window, l), text)
                   .arg(lines * fm.height())
                   .arg(room.height());
}

void CheckButton(const QWidget *window, const QAbstractButton *b, QStringList &out)
{
    const QString text = Shown(b->text(), true);
    if (text.trimmed().isEmpty())
        return;
    const QStyle *s = b->style();
    const int textWidth = Widest(b->font(), text);
    // Check boxes and radio buttons lose their indicator and its spacing from the width left for
    // the text.
    if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) {
        const bool check = qobject_cast<const QCheckBox *>(b) != nullptr;
        const int indicator = s->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                              s->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
        if (textWidth > b->width() - indicator)
            out << Finding(window, b, text, textWidth, b->width() - indicator);
        return;
    }
    if (const auto *t = qobject_cast<const QToolButton *>(b)) {
        // An icon-only tool button shows no text; others are held to their size hint.
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        const int need = t->sizeHint().width();
        if (need > t->width())
            out << Finding(window, b, text, need, t->width());
        return;
    }
    if (const auto *p = qobject_cast<const QPushButton *>(b)) {
        // What the style asks for a button's label: the text, the picture
        // four pixels before it, the frame on both sides and the button's
        // margin.
        int need = textWidth + (p->icon().isNull() ? 0 : p->iconSize().width() + 4) +
                   2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) +
                   s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        // A default or auto-default button's indicator takes room on both sides.
        if (p->isDefault() || p->autoDefault())
            need += 2 * s->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, b);
        if (p->menu())
            need += s->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b);
        if (need > p->width())
            out << Finding(window, b, text, need, p->width());
    }
}

void CheckGroupBox(const QWidget *window, const QGroupBox *g, QStringList &out)
{
    const QString text = Shown(g->title(), true);
    if (text.trimmed().isEmpty())
        return;
    // Needs the title's width plus a fixed 12 px, and for a checkable box also its indicator and
    // spacing.
    int need = Advance(g->font(), text) + 12;
    if (g->isCheckable())
        need += g->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, g) +
                g->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, g);
    if (need > g->width())
        out << Finding(window, g, text, need, g->width());
}

void CheckTabs(const QWidget *window, const QTabBar *bar, QStringList &out)
{
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = Shown(bar->tabText(i), true);
        const QRect r = bar->tabRect(i);
        // A tab lying partly outside the bar is reported as such, and its text is not measured.
        if (r.left() < 0 || r.right() >= bar->width()) {
            out << QStringLiteral("%1: tab \"%2\" lies outside the bar").arg(Name(window, bar), text);
            continue;
        }
        const int icon = bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4;
        const int need = Advance(bar->font(), text);
        // Room is the tab less the style's horizontal tab space, and less any icon with 4 px after
        // it.
        const int room = r.width() - space - icon;
        if (need > room)
            out << Finding(window, bar, text, need, room);
    }
}

void CheckLineEdit(const QWidget *window, const QLineEdit *e, QStringList &out)
{
    // A combo box shows data of any length; its own room is not ours to fix.
    if (qobject_cast<const QComboBox *>(e->parentWidget()) || e->echoMode() != QLineEdit::Normal)
        return;
    // An empty edit is measured by its placeholder.
    const QString text = e->text().isEmpty() ? e->placeholderText() : e->text();
    if (text.isEmpty())
        return;
    // A long name shown by its start, ended by "…", whole in the tool tip.
    if (ElidesAtEnd(e) && ShownText(e).endsWith(QChar(0x2026)) && e->toolTip() == e->text())
        return;
    const QMargins m = e->textMargins();
    int room = e->width() - m.left() - m.right() - 2 * 2; // the edit's own 2-pixel margins
    // With a width of 100, no text margins and a 1-px frame, the room is 100 - 4 - 2 = 94.
    if (e->hasFrame())
        room -= 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    const int need = Advance(e->font(), text);
    if (need > room)
        out << Finding(window, e, text, need, room);
}

void CheckHeader(const QWidget *window, const QHeaderView *h, QStringList &out)
{
    const QAbstractItemModel *m = h->model();
    // Only horizontal headers with a model have titles to check.
    if (!m || h->orientation() != Qt::Horizontal)
        return;
    const QStyle *s = h->style();
    const int margin = s->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const int iconExtent = s->pixelMetric(QStyle::PM_SmallIconSize, nullptr, h);
    // A section over the selected row is drawn bold.
    QFont bold = h->font();
    bold.setBold(true);
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c) || h->sectionSize(c) == 0)
            continue;
        const QString title = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.trimmed().isEmpty())
            continue;
        const QVariant deco = m->headerData(c, Qt::Horizontal, Qt::DecorationRole);
        const bool icon = deco.isValid() && (!deco.value<QIcon>().isNull() || !deco.value<QPixmap>().isNull());
        // Room is the section less its margin on both sides, and less an icon plus one more margin
        // when the section shows one: 80 px with a 4-px margin and no icon leave 72.
        const int room = h->sectionSize(c) - 2 * margin - (icon ? iconExtent + margin : 0);
        const int need = Advance(bold, title);
        if (need > room)
            out << QStringLiteral("%1, column %2: \"%3\" needs %4 px, has %5")
                       .arg(Name(window, h->parentWidget() ? h->parentWidget() : h))
                       .arg(c)
                       .arg(title)
                       .arg(need)
                       .arg(room);
    }
}

void CheckToolBar(const QWidget *window, const QToolBar *bar, QStringList &out)
{
    for (QAction *a : bar->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QWidget *w = bar->widgetForAction(a);
        // A visible action whose widget the bar hid has been pushed into the overflow menu;
        // actions without a widget are not checked.
        if (w && !w->isVisible())
            out << QStringLiteral("%1: \"%2\" is hidden in the overflow menu").arg(Name(window, bar), a->text());
    }
}

bool ShowsText(const QWidget *w)
{
    // A line edit inside a combo or spin box is counted through its owner, not on its own.
    if (qobject_cast<const QLineEdit *>(w))
        return !qobject_cast<const QComboBox *>(w->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox *>(w->parentWidget());
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

// Widgets of one parent that lie over one another hide each other's texts.
void CheckOverlaps(const QWidget *window, const QWidget *parent, QStringList &out)
{
    // The children of tool bars and tab bars are not checked against each other.
    if (qobject_cast<const QToolBar *>(parent) || qobject_cast<const QTabBar *>(parent))
        return;
    std::vector<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (w && !w->isWindow() && w->isVisible() && ShowsText(w) && !w->size().isEmpty())
            shown.push_back(w);
    }
    // Each pair is compared once, j after i, so an overlap is reported once.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                out << QStringLiteral("%1 and %2 cover each other").arg(Name(window, shown[i]), Name(window, shown[j]));
}

int CellRoom(const QTableView *view, int column)
{
    // Room is the column less one pixel for the grid line, and less the focus margin plus one on
    // both sides: 100 px with a grid and a margin of 2 leave 100 - 1 - 6 = 93.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->columnWidth(column) - (view->showGrid() ? 1 : 0) - 2 * margin;
}

} // namespace

QStringList CutTexts(QWidget *window)
{
    QStringList out;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    // The window itself is checked too.
    all.prepend(window);
    for (QWidget *w : all) {
        // Hidden widgets are skipped, as are descendants that are windows of their own or lie in
        // one.
        if (!w->isVisible() || (w != window && w->window() != window))
            continue;
        CheckOverlaps(window, w, out);
        // Only the checker for the first matching type runs for a widget.
        if (const auto *l = qobject_cast<QLabel *>(w))
            CheckLabel(window, l, out);
        else if (const auto *b = qobject_cast<QAbstractButton *>(w))
            CheckButton(window, b, out);
        else if (const auto *g = qobject_cast<QGroupBox *>(w))
            CheckGroupBox(window, g, out);
        else if (const auto *t = qobject_cast<QTabBar *>(w))
            CheckTabs(window, t, out);
        else if (const auto *e = qobject_cast<QLineEdit *>(w))
            CheckLineEdit(window, e, out);
        else if (const auto *h = qobject_cast<QHeaderView *>(w))
            CheckHeader(window, h, out);
        else if (const auto *bar = qobject_cast<QToolBar *>(w))
            CheckToolBar(window, bar, out);
    }
    return out;
}

QStringList TextsCutInColumn(const QTableView *view, int column, const QStringList &texts)
{
    QStringList out;
    const int room = CellRoom(view, column);
    for (const QString &t : texts) {
        // Every text is measured in the view's font against the one room of the column.
        const int need = Advance(view->font(), t);
        if (need > room)
            out << QStringLiteral("%1, column %2: \"%3\" needs %4 px, has %5")
                       .arg(view->objectName())
                       .arg(column)
                       .arg(t)
                       .arg(need)
                       .arg(room);
    }
    return out;
}

QStringList CutCells(const QTableView *view, const QList<int> &columns)
{
    QStringList out;
    const QAbstractItemModel *m = view->model();
    if (!m)
        return out;
    for (int c = 0; c < m->columnCount(); ++c) {
        // An empty columns list means all columns; hidden and zero-width columns are skipped.
        if ((!columns.isEmpty() && !columns.contains(c)) || view->isColumnHidden(c) || view->columnWidth(c) == 0)
            continue;
        QStringList texts;
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->data(m->index(r, c), Qt::DisplayRole).toString();
        // A value repeated in a column is measured and reported once.
        texts.removeDuplicates();
        out << TextsCutInColumn(view, c, texts);
    }
    return out;
}
