#include "dateedit.h"
#include "programstate.h"
#include "textutil.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>

TDateEdit::TDateEdit(const QString &name, QWidget *parent) : QWidget(parent)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    Edit = new QLineEdit(this);
    Edit->setObjectName(name);
    Edit->setPlaceholderText(DatePlaceholder());
    Edit->setMaxLength(10);
    fitEdit();
    Button = new QToolButton(this);
    Button->setObjectName(name + QStringLiteral("Button"));
    Button->setText(QStringLiteral("…"));
    Button->setFocusPolicy(Qt::NoFocus);
    // Just the ellipsis: the field beside it takes the room.
    Button->setFixedWidth(Button->fontMetrics().horizontalAdvance(Button->text()) + 12);
    h->addWidget(Edit);
    h->addWidget(Button);
    setFocusProxy(Edit);
    connect(Button, &QToolButton::clicked, this, &TDateEdit::showCalendar);
}

QString DatePlaceholder()
{
    return UiText(QStringLiteral("дд.мм.гггг"), QStringLiteral("dd.mm.yyyy"));
}

void TDateEdit::fitEdit()
{
    // Room for a date or the placeholder, whichever is wider, inside the
    // frame and the edit's own margins, with the cursor after it: no more,
    // so that the calendar button beside it stays clear of the date.
    const QFontMetrics fm = Edit->fontMetrics();
    const int text = std::max(fm.horizontalAdvance(QStringLiteral("00.00.0000")),
                              fm.horizontalAdvance(Edit->placeholderText()));
    const int frame = Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Edit);
    Edit->setFixedWidth(text + 2 * frame + 2 * 2 + 3);
}

void TDateEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        Edit->setPlaceholderText(DatePlaceholder());
        fitEdit();
    }
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitEdit();
}

QString TDateEdit::text() const
{
    return Edit->text();
}

void TDateEdit::setText(const QString &text)
{
    Edit->setText(text);
}

QDate TDateEdit::date() const
{
    return m_parser ? m_parser(Edit->text().trimmed()) : DateFromText(Edit->text().trimmed());
}

bool TDateEdit::HoldsBadDate() const
{
    // A field only the calendar fills cannot be mended by typing; what a
    // view shows there is not the user's input. A disabled field is still
    // checked: the filter and report dialogs store its text all the same.
    return !Edit->isReadOnly() && !Edit->text().trimmed().isEmpty() && !date().isValid();
}

QString TDateEdit::LabelText() const
{
    if (m_label)
        return m_label->property("text").toString();
    if (QWidget *w = window())
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->buddy() == this || l->buddy() == Edit)
                return l->text();
    return {};
}

void TDateEdit::FocusText()
{
    Edit->setFocus(Qt::OtherFocusReason);
    Edit->selectAll();
}

void TDateEdit::showCalendar()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *cal = new QCalendarWidget(menu);
    cal->setGridVisible(true);
    const QDate current = date();
    cal->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    auto *wa = new QWidgetAction(menu);
    wa->setDefaultWidget(cal);
    menu->addAction(wa);
    connect(cal, &QCalendarWidget::clicked, this, [this, menu](const QDate &d) {
        Edit->setText(DateText(d));
        menu->close();
    });
    connect(cal, &QCalendarWidget::activated, this, [this, menu](const QDate &d) {
        Edit->setText(DateText(d));
        menu->close();
    });
    menu->popup(Button->mapToGlobal(QPoint(0, Button->height())));
}
