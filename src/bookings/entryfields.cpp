/*
 * Makes and drives the input widgets the booking dialogs are built from. A choice list keeps a
 * wanted id as a widget property, so ChosenListId can still answer when no item carries that id. A
 * number field can likewise carry an exact worked-out figure beside the rounded text it shows, and
 * FigureOf prefers that figure until the user edits the text. The date field ignores typed keys
 * and the wheel apart from its popup keys. Number fields take their limits and widths from
 * OPERATION columns, and ColumnFieldRefusal checks values against those columns too.
 */
#include "entryfields.h"

#include "numbers.h"
#include "qtelide.h"
#include "storedtable.h"
#include "qttextfit.h"
#include "textutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Names of dynamic Qt properties stored on the widgets themselves: a list's wanted id, a field's
// exact figure, the text shown with it, and whether the edit watcher is connected.
const char *kWantedId = "tobrixWantedId";
const char *kExact = "tobrixExactFigure";
const char *kExactText = "tobrixExactText";
const char *kExactWatched = "tobrixExactWatched";
void MakeBlue(QWidget *w)
{
    // Both text roles are set, since widgets differ in which one draws their text.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    p.setColor(QPalette::ButtonText, Qt::blue);
    w->setPalette(p);
}

} // namespace

// ---- the date -----------------------------------------------------------------

TCalendarDateEdit::TCalendarDateEdit(QWidget *parent, const QString &name) : QDateEdit(parent)
{
    setObjectName(name);
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setDate(QDate::currentDate());
    setMinimumWidth(120);
}

void TCalendarDateEdit::setDateText(const QString &text)
{
    // Text that gives no valid date leaves the current date unchanged.
    const QDate d = DateFromText(text);
    if (d.isValid())
        setDate(d);
}

void TCalendarDateEdit::keyPressEvent(QKeyEvent *e)
{
    // Only focus keys, Enter, Escape and the popup keys (F4, Alt+Down) reach QDateEdit. Every
    // other key, digits and plain arrows included, is accepted and dropped, so the date cannot be
    // typed or stepped.
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F4:
        QDateEdit::keyPressEvent(e);
        return;
    case Qt::Key_Down:
        if (e->modifiers() & Qt::AltModifier) {
            QDateEdit::keyPressEvent(e);
            return;
        }
        break;
    default:
        break;
    }
    e->accept();
}

void TCalendarDateEdit::wheelEvent(QWheelEvent *e)
{
    // An ignored wheel event goes on to the parent, so scrolling over the field never changes the
    // date.
    e->ignore();
}

// Tab leaves the field instead of stepping through day, month and year.
bool TCalendarDateEdit::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// ---- widget makers ------------------------------------------------------------

QLabel *MakeBlueLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    MakeBlue(l);
    return l;
}

QCheckBox *MakeBlueCheckBox(const QString &text, QWidget *parent, const char *name)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    MakeBlue(c);
    return c;
}

QLineEdit *MakeEntryField(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    ElideAtEnd(e);
    return e;
}

QLineEdit *MakeNumberField(QWidget *parent, const char *name, const char *column)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Limits and width both come from the named OPERATION column, so the field accepts what that
    // column can store.
    const StoredColumn &stored = OperationTable().column(QLatin1String(column));
    LimitNumberField(e, LimitsOf(stored));
    // The largest figure the column holds shows whole, its first digit too.
    e->setFixedWidth(std::max(120, NumberFieldWidth(e, stored.largest(), stored.decimals)));
    return e;
}

QLineEdit *MakeMoneyField(QWidget *parent, const char *name)
{
    // Every money field uses the SUMTO column's limits, then widens to MoneyFieldWidth when that
    // is wider than the width just set.
    auto *e = MakeNumberField(parent, name, "SUMTO");
    e->setFixedWidth(std::max(e->width(), MoneyFieldWidth(e)));
    return e;
}

QComboBox *MakeChoiceBox(QWidget *parent, const char *name, int minimumContentsLength)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false); // pick only; typing a prefix chooses the item
    c->setMinimumContentsLength(minimumContentsLength);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QPushButton *MakePickButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus); // not visited by Tab
    b->setFixedWidth(28);
    return b;
}

// ---- choice lists ---------------------------------------------------------------

void ChooseListItem(QComboBox *list, qint64 id)
{
    // The id is stored even when no item carries it: findData then gives -1, the list shows no
    // item, and ChosenListId still returns the id (7 for a missing 7).
    list->setProperty(kWantedId, QVariant(id));
    list->setCurrentIndex(list->findData(QVariant(id)));
}

qint64 ChosenListId(const QComboBox *list)
{
    // A current item's data wins; with no item, the stored wanted id is returned, or 0 when none
    // was ever set.
    if (list->currentIndex() >= 0)
        return list->currentData().toLongLong();
    return list->property(kWantedId).toLongLong();
}

void FillChoosing(QComboBox *list, ChoiceBook book, qint64 id)
{
    FillChoiceList(list, book);
    ChooseListItem(list, id > 0 ? id : 1);
}

void RepickList(QWidget *parent, QComboBox *list, ChoiceBook book, ReferencePicker pick,
                const std::function<void(qint64)> &picked)
{
    // A cancelled pick (no id) still refills the list and chooses the previous id again; either
    // way, focus returns to the list.
    const qint64 previous = ChosenListId(list);
    const auto id = pick(parent, previous);
    FillChoosing(list, book, id ? *id : previous);
    if (id && picked)
        picked(*id);
    list->setFocus();
}

// ---- numeric fields -------------------------------------------------------------

std::optional<double> AmountOf(const QString &text)
{
    // Blank text and a lone dot count as 0; anything else goes to ParseNumber, where an empty
    // result means not a number.
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("."))
        return 0.0;
    return ParseNumber(t);
}

std::optional<double> NumberOf(const QLineEdit *field)
{
    // Unlike AmountOf, an empty field yields no value, so callers can tell empty from 0; the text
    // is not trimmed here.
    if (field->text().isEmpty())
        return std::nullopt;
    return ParseNumber(field->text());
}

void NormaliseAmount(QLineEdit *field, int decimals)
{
    const auto v = AmountOf(field->text());
    if (!v)
        return;
    // A text set by code may hold more decimals than the column keeps: it
    // shows them as the column will hold it.
    const NumberLimits limits = NumberLimitsOf(field);
    const QString typed = field->text();
    const qsizetype dot = typed.indexOf(u'.');
    if (limits.whole > 0 && dot >= 0 && typed.size() - dot - 1 > limits.decimals)
        field->setText(FormatFixed(*v, std::max(decimals, limits.decimals)));
    else
        field->setText(LeftNumberText(typed, *v, decimals));
}

bool TypesCharacter(const QKeyEvent *key)
{
    // Tab and Backtab carry text too, and would count as typing without these two tests.
    return !key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
}

void ShowWorkedOut(QLineEdit *field, double exact, const QString &text)
{
    // The watcher is connected once per field, with the property marking it, so repeated calls do
    // not stack connections.
    if (!field->property(kExactWatched).toBool()) {
        field->setProperty(kExactWatched, true);
        // Whatever the user types is the figure from then on, even a text
        // equal to the one shown.
        QObject::connect(field, &QLineEdit::textEdited, field, [field] {
            field->setProperty(kExact, QVariant());
            field->setProperty(kExactText, QVariant());
        });
    }
    // textEdited fires only on user edits, never on setText, so the figure stored next survives
    // this call.
    field->setText(text);
    field->setProperty(kExact, QVariant(exact));
    // The text is read back from the field, so FigureOf compares against what the field actually
    // holds.
    field->setProperty(kExactText, QVariant(field->text()));
}

std::optional<double> FigureOf(const QLineEdit *field)
{
    const QVariant exact = field->property(kExact);
    // The exact figure counts only while the shown text is unchanged: 33.333333 shown as 33.33
    // reads back as 33.333333 until the user edits, after which the typed text is parsed.
    if (exact.isValid() && field->property(kExactText).toString() == field->text())
        return exact.toDouble();
    return NumberOf(field);
}

// ---- the commission pair ----------------------------------------------------------

void CommissionSumFromPercent(const QLineEdit *sum, const QLineEdit *percent, QLineEdit *commissionSum)
{
    // Both fields must hold a number, or the commission sum stays as it is; a sum of 1500 at 2
    // percent writes 30.00.
    const auto s = NumberOf(sum);
    const auto p = NumberOf(percent);
    if (!s || !p)
        return;
    const double c = *s * *p / 100.0;
    if (std::isfinite(c))
        commissionSum->setText(FormatFixed(c, 2));
}

void CommissionPercentFromSum(QLineEdit *commissionSum, const QLineEdit *sum, QLineEdit *percent, bool &typed)
{
    // The commission sum is normalised to 2 decimals first, and the percent is worked out from
    // that normalised text.
    NormaliseAmount(commissionSum, 2);
    const auto s = AmountOf(sum->text());
    const auto cs = AmountOf(commissionSum->text());
    // Empty texts count as 0 here; a zero sum leaves the percent unchanged instead of dividing. A
    // commission of 30 on 1500 writes 2.00.
    if (!s || !cs || *s == 0.0)
        return;
    const double p = *cs / *s * 100.0;
    if (!std::isfinite(p))
        return;
    percent->setText(FormatFixed(p, 2));
    // typed is cleared only when the percent was rewritten; each early return leaves it as it was.
    typed = false;
}

// ---- the limits of the columns ------------------------------------------------------

std::optional<QString> ColumnFieldRefusal(const QLineEdit *field, const QLabel *label, const QString &column)
{
    // The field as the user sees it named: its label without the colon.
    QString name = label ? label->text() : QString();
    // Drops '&' mnemonic markers and trailing colons and spaces, so "&Sum:" gives "Sum" and a null
    // label gives an empty name, used for both languages.
    name.remove(u'&');
    while (name.endsWith(u':') || name.endsWith(u' '))
        name.chop(1);
    return ColumnFieldRefusal(field, name, name, column);
}

std::optional<QString> ColumnFieldRefusal(const QLineEdit *field, const QString &nameRu, const QString &nameEn,
                                          const QString &column)
{
    // Unparsable text gives no refusal; empty text is checked as 0.
    const auto v = AmountOf(field->text());
    if (!v)
        return std::nullopt;
    const auto refusal = ColumnRefusal(OperationTable().column(column), QVariant(*v), nameRu, nameEn);
    return refusal ? std::optional<QString>(refusal->text()) : std::nullopt;
}
