#include "qtelide.h"
#include "qttextfit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

namespace {

const char *const kElides = "tobrixElidesAtEnd";
const char *const kOwnTip = "tobrixOwnToolTip";

// The widgets' own style options, so the face drawn here is the one Qt
// draws, only with a shorter text.
struct ComboAccess : QComboBox {
    using QComboBox::initStyleOption;
};
struct EditAccess : QLineEdit {
    using QLineEdit::initStyleOption;
};

QStyleOptionComboBox ComboOption(const QComboBox *list)
{
    QStyleOptionComboBox opt;
    (list->*(&ComboAccess::initStyleOption))(&opt);
    return opt;
}

QStyleOptionFrame FieldOption(const QLineEdit *field)
{
    QStyleOptionFrame opt;
    (field->*(&EditAccess::initStyleOption))(&opt);
    return opt;
}

// The room of a list's face as the style lays its text out.
int FaceRoom(const QComboBox *list, const QStyleOptionComboBox &opt)
{
    const QRect r = list->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, list);
    int room = r.width() - 2;
    if (!opt.currentIcon.isNull())
        room -= opt.iconSize.width() + 4;
    return room;
}

// The rectangle a field lays its text out in (Qt keeps 2 pixels on each
// side within the contents).
QRect FieldTextRect(const QLineEdit *field)
{
    const QStyleOptionFrame opt = FieldOption(field);
    QRect r = field->style()->subElementRect(QStyle::SE_LineEditContents, &opt, field);
    r = r.marginsRemoved(field->textMargins());
    return r.adjusted(2, 0, -2, 0);
}

// The text in its room: whole, or its start ended by "…". Qt lays text out
// in fractions of a pixel: a text wider than the room by any fraction is cut.
QString Fitted(const QFont &font, const QString &text, int room)
{
    if (std::ceil(QFontMetricsF(font).horizontalAdvance(text)) <= room)
        return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(room, 0));
}

QString FaceText(const QComboBox *list)
{
    return list->currentIndex() < 0 ? QString() : list->currentText();
}

QString FittedFace(const QComboBox *list)
{
    const QStyleOptionComboBox opt = ComboOption(list);
    return Fitted(list->font(), FaceText(list), FaceRoom(list, opt));
}

QString FittedField(const QLineEdit *field)
{
    return Fitted(field->font(), field->text(), FieldTextRect(field).width());
}

// The whole text as the tool tip while it does not fit; the widget's own
// tip otherwise.
void UpdateTip(QWidget *w, const QString &whole, const QString &fitted)
{
    const QString tip = fitted != whole ? whole : w->property(kOwnTip).toString();
    if (w->toolTip() != tip)
        w->setToolTip(tip);
}

void Refresh(QComboBox *list)
{
    if (!list->isEditable())
        UpdateTip(list, FaceText(list), FittedFace(list));
}

void Refresh(QLineEdit *field)
{
    UpdateTip(field, field->text(), FittedField(field));
}

bool PaintFace(QComboBox *list)
{
    if (list->isEditable() || list->currentIndex() < 0)
        return false;
    // What the tests read as shown is what is painted.
    const QString fitted = ShownText(list);
    if (fitted == list->currentText())
        return false;
    // What QComboBox paints, with the shorter text.
    QStylePainter painter(list);
    painter.setPen(list->palette().color(QPalette::Text));
    QStyleOptionComboBox opt = ComboOption(list);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.currentText = fitted;
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    return true;
}

bool PaintField(QLineEdit *field)
{
    if (field->hasFocus() || field->echoMode() != QLineEdit::Normal)
        return false;
    const QString fitted = ShownText(field);
    if (fitted == field->text())
        return false;
    // The panel as QLineEdit draws it, the text from its start.
    QPainter p(field);
    const QStyleOptionFrame opt = FieldOption(field);
    field->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, field);
    const QRect r = FieldTextRect(field);
    p.setClipRect(r.adjusted(-2, 0, 2, 0));
    p.setFont(field->font());
    p.setPen(field->palette().color(QPalette::Text));
    const Qt::Alignment h = QStyle::visualAlignment(field->layoutDirection(), field->alignment()) & Qt::AlignHorizontal_Mask;
    p.drawText(r, int(h | Qt::AlignVCenter), fitted);
    return true;
}

// An item of an open list too narrow for its name: the whole name as its tip.
bool ItemTip(QAbstractItemView *view, QHelpEvent *help)
{
    const QModelIndex index = view->indexAt(help->pos());
    if (!index.isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect rect = view->visualRect(index);
    if (std::ceil(QFontMetricsF(view->font()).horizontalAdvance(text)) + 8 <= rect.width())
        return false;
    QToolTip::showText(help->globalPos(), WrappedToolTip(text, view), view->viewport(), rect);
    return true;
}

// The room of a label's text as QLabel lays it out.
QRect LabelTextRect(const QLabel *label)
{
    QRect r = label->contentsRect();
    const int m = label->margin();
    r.adjust(m, m, -m, -m);
    const int indent = label->indent() > 0 ? label->indent() : (label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(u'x') / 2 : 0);
    if (label->alignment() & Qt::AlignLeft)
        r.setLeft(r.left() + indent);
    else if (label->alignment() & Qt::AlignRight)
        r.setRight(r.right() - indent);
    return r;
}

QString FittedLabel(const QLabel *label)
{
    return Fitted(label->font(), label->text(), LabelTextRect(label).width());
}

bool PaintLabel(QLabel *label)
{
    // A text that became rich or wrapped is Qt's to lay out.
    if (!ElidesPlainLabel(label))
        return false;
    const QString fitted = ShownText(label);
    UpdateTip(label, label->text(), fitted);
    if (fitted == label->text())
        return false;
    QPainter p(label);
    label->style()->drawItemText(&p, LabelTextRect(label), int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
                                 label->palette(), label->isEnabled(), fitted, label->foregroundRole());
    return true;
}

class TElider : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            if (auto *list = qobject_cast<QComboBox *>(watched))
                return PaintFace(list);
            if (auto *field = qobject_cast<QLineEdit *>(watched))
                return PaintField(field);
            if (auto *label = qobject_cast<QLabel *>(watched))
                return PaintLabel(label);
            break;
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            if (auto *list = qobject_cast<QComboBox *>(watched))
                Refresh(list);
            else if (auto *field = qobject_cast<QLineEdit *>(watched))
                Refresh(field);
            break;
        case QEvent::ToolTip:
            // A label's text has no signal of its change: its tip is settled
            // when asked for.
            if (auto *label = qobject_cast<QLabel *>(watched)) {
                UpdateTip(label, label->text(), FittedLabel(label));
                return ShowWrappedToolTip(label, static_cast<QHelpEvent *>(event));
            }
            if (auto *viewport = qobject_cast<QWidget *>(watched))
                if (auto *view = qobject_cast<QAbstractItemView *>(viewport->parentWidget()))
                    return ItemTip(view, static_cast<QHelpEvent *>(event));
            break;
        default:
            break;
        }
        return false;
    }
};

// Marks the widget; false when it was marked before.
bool Mark(QWidget *w)
{
    if (w->property(kElides).toBool())
        return false;
    w->setProperty(kElides, true);
    w->setProperty(kOwnTip, w->toolTip());
    w->installEventFilter(new TElider(w));
    return true;
}

} // namespace

void ElideAtEnd(QComboBox *list)
{
    if (list->minimumContentsLength() == 0)
        list->setMinimumContentsLength(20);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ElideItemsAtEnd(list);
}

void ElideItemsAtEnd(QComboBox *list)
{
    if (!Mark(list))
        return;
    if (QAbstractItemView *view = list->view()) {
        view->setTextElideMode(Qt::ElideRight);
        view->viewport()->installEventFilter(new TElider(view));
    }
    QObject::connect(list, &QComboBox::currentIndexChanged, list, [list] { Refresh(list); });
    if (QLineEdit *field = list->lineEdit())
        ElideAtEnd(field);
    Refresh(list);
}

void ElideAtEnd(QLineEdit *field)
{
    if (!Mark(field))
        return;
    QObject::connect(field, &QLineEdit::textChanged, field, [field] { Refresh(field); });
    Refresh(field);
}

void ElideAtEnd(QLabel *label)
{
    Mark(label);
    label->update();
}

void ElideAtEnd(QLabel *label, int chars)
{
    // A maximum bounds what the layout gives the label, its minimum too.
    label->setMaximumWidth(int(std::ceil(QFontMetricsF(label->font()).averageCharWidth() * chars)));
    ElideAtEnd(label);
}

bool ElidesPlainLabel(const QLabel *label)
{
    return !label->wordWrap() && label->textFormat() != Qt::RichText &&
           !(label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) && !label->hasScaledContents();
}

QString WrappedToolTip(const QString &tip, const QWidget *widget)
{
    if (tip.isEmpty() || Qt::mightBeRichText(tip))
        return tip;
    const QScreen *screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() / 3 : 400;
    if (QFontMetrics(QToolTip::font()).horizontalAdvance(tip) <= room)
        return tip;
    // A break may fall after any character of a run without spaces: a zero
    // width space between its characters. Rich text makes the tip wrap.
    QString breakable;
    int run = 0;
    for (const QChar c : tip) {
        breakable += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run >= 8 && !c.isHighSurrogate()) {
            breakable += QChar(0x200B);
            run = 0;
        }
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + breakable.toHtmlEscaped() + QStringLiteral("</p>");
}

bool ShowWrappedToolTip(QWidget *widget, QHelpEvent *help)
{
    QString tip = widget->toolTip();
    QRect rect;
    // A header section: its own tip, or its title while the section shows it
    // cut.
    if (auto *header = qobject_cast<QHeaderView *>(widget->parentWidget()); header && header->viewport() == widget) {
        const int section = header->logicalIndexAt(help->pos());
        const QAbstractItemModel *model = header->model();
        if (section < 0 || !model)
            return false;
        tip = model->headerData(section, header->orientation(), Qt::ToolTipRole).toString();
        if (tip.isEmpty() && HeaderTitleCut(header, section))
            tip = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        if (tip.isEmpty())
            return false;
        const int at = header->sectionViewportPosition(section);
        rect = header->orientation() == Qt::Horizontal ? QRect(at, 0, header->sectionSize(section), header->height())
                                                       : QRect(0, at, header->width(), header->sectionSize(section));
        QToolTip::showText(help->globalPos(), WrappedToolTip(tip, widget), widget, rect);
        return true;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget()); view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        rect = view->visualRect(index);
    }
    const QString wrapped = WrappedToolTip(tip, widget);
    if (wrapped == tip)
        return false;
    QToolTip::showText(help->globalPos(), wrapped, widget, rect);
    return true;
}

bool ElidesAtEnd(const QWidget *widget)
{
    return widget && widget->property(kElides).toBool();
}

QString ShownText(const QWidget *widget)
{
    if (const auto *list = qobject_cast<const QComboBox *>(widget)) {
        if (list->isEditable() && list->lineEdit())
            return ShownText(list->lineEdit());
        return ElidesAtEnd(list) ? FittedFace(list) : FaceText(list);
    }
    if (const auto *field = qobject_cast<const QLineEdit *>(widget)) {
        if (!ElidesAtEnd(field) || field->hasFocus())
            return field->text();
        return FittedField(field);
    }
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return ElidesAtEnd(label) ? FittedLabel(label) : label->text();
    return {};
}
