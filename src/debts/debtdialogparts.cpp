#include "debtdialogparts.h"

#include "dateedit.h"
#include "frmoperation.h"
#include "numbers.h"
#include "programstate.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace debtui {

QLabel *BlueLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    return l;
}

QLineEdit *Edit(QWidget *parent, const char *name, bool numeric)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (numeric) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setAcceptDrops(false);
        e->setFixedWidth(110);
    }
    return e;
}

QComboBox *List(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    c->setMinimumContentsLength(20);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QPushButton *PickButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(28);
    return b;
}

TDateEdit *PickOnlyDate(QWidget *parent, const char *name)
{
    auto *d = new TDateEdit(QString::fromLatin1(name), parent);
    d->Edit->setReadOnly(true);
    d->Edit->setPlaceholderText(QString());
    return d;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(90);
    return b;
}

bool NumericKeyPress(QLineEdit *field, QKeyEvent *key)
{
    if (key->matches(QKeySequence::Paste))
        return true;
    const QString t = key->text();
    if (t.isEmpty())
        return false; // arrows, Home, End
    const QChar c = t.at(0);
    if (c >= u'0' && c <= u'9')
        return false;
    if (c == u'\b' || c == u'\r' || c == u'\n' || c == u'\t' || c == QChar(0x1b) || c == QChar(0x7f))
        return false;
    if (c == u',' || c == u'.') {
        QString rest = field->text();
        if (field->hasSelectedText())
            rest.remove(field->selectionStart(), field->selectedText().size());
        if (!rest.contains(u'.'))
            field->insert(QStringLiteral("."));
        return true;
    }
    if (key->modifiers() & Qt::ControlModifier)
        return false;
    return true;
}

void Normalise(QLineEdit *field, int decimals)
{
    if (const auto v = AmountOf(field->text()))
        field->setText(FormatFixed(*v, decimals));
}

void FillPeriod(QComboBox *list, qint64 id)
{
    list->clear();
    const bool en = state().isEnglish();
    const char *ru[] = {"в день", "в неделю", "в месяц", "в год"};
    const char *enT[] = {"in day", "in week", "in month", "in year"};
    for (int i = 0; i < 4; ++i)
        list->addItem(en ? QString::fromLatin1(enT[i]) : QString::fromUtf8(ru[i]), QVariant(qint64(i + 1)));
    TOperationForm::ChooseItem(list, id > 0 ? id : 1);
}

QString PerDayText(const QString &currencyCode)
{
    return currencyCode + (state().isEnglish() ? QStringLiteral(" in day") : QStringLiteral(" в день"));
}

} // namespace debtui
