#include "dateedit.h"
#include "programstate.h"
#include "textutil.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

TDateEdit::TDateEdit(const QString &name, QWidget *parent) : QWidget(parent)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    Edit = new QLineEdit(this);
    Edit->setObjectName(name);
    Edit->setPlaceholderText(DatePlaceholder());
    Edit->setMaxLength(10);
    Edit->setFixedWidth(Edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    Button = new QToolButton(this);
    Button->setObjectName(name + QStringLiteral("Button"));
    Button->setText(QStringLiteral("…"));
    Button->setFocusPolicy(Qt::NoFocus);
    h->addWidget(Edit);
    h->addWidget(Button);
    setFocusProxy(Edit);
    connect(Button, &QToolButton::clicked, this, &TDateEdit::showCalendar);
}

QString DatePlaceholder()
{
    return state().isEnglish() ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("дд.мм.гггг");
}

void TDateEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        Edit->setPlaceholderText(DatePlaceholder());
    QWidget::changeEvent(event);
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
    return DateFromText(Edit->text().trimmed());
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
