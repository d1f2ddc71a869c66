#include "qtnumberfield.h"

#include "numbers.h"
#include "storedtable.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

const char *const kWhole = "tobrixWholeDigits";
const char *const kDecimals = "tobrixDecimals";
const char *const kMinus = "tobrixMinus";

// The text the field would hold with `typed` in place of the selection.
QString TextAfterTyping(const QLineEdit *field, const QString &typed)
{
    QString t = field->text();
    int at = field->cursorPosition();
    if (field->hasSelectedText()) {
        at = field->selectionStart();
        t.remove(at, field->selectedText().size());
    }
    return t.insert(at, typed);
}

// A figure copied from a grid or a printout is grouped by blanks (the
// grouped form's, or a locale's no-break ones).
bool IsGroupBlank(QChar c)
{
    return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F);
}

// What is pasted or dropped goes in as typing would put it in, or not at
// all: a paste that would leave a figure its column cannot hold is refused
// whole, as each of its digits would be if typed.
class TNumberValidator : public QValidator {
public:
    TNumberValidator(const NumberLimits &limits, QObject *parent) : QValidator(parent), m_limits(limits) {}

    State validate(QString &input, int &pos) const override
    {
        QString t;
        t.reserve(input.size());
        int at = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (IsGroupBlank(c)) {
                if (i < pos)
                    --at;
                continue;
            }
            t += c == u',' ? QChar(u'.') : c;
        }
        if (!NumberTextFits(t, m_limits))
            return Invalid;
        input = t;
        pos = at;
        // Acceptable whatever is left unfinished ("", "."): the field must
        // still say it was left, so its text is shown as a figure.
        return Acceptable;
    }

private:
    NumberLimits m_limits;
};

class TNumberKeys : public QObject {
public:
    explicit TNumberKeys(QLineEdit *field) : QObject(field), m_field(field) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::KeyPress)
            return NumericKeyRefused(m_field, static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    QLineEdit *m_field;
};

} // namespace

NumberLimits LimitsOf(const StoredColumn &column, bool minus)
{
    return NumberLimits{column.digits - column.decimals, column.decimals, minus};
}

void LimitNumberField(QLineEdit *field, const NumberLimits &limits)
{
    field->setProperty(kWhole, limits.whole);
    field->setProperty(kDecimals, limits.decimals);
    field->setProperty(kMinus, limits.minus);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setValidator(new TNumberValidator(limits, field));
    field->installEventFilter(new TNumberKeys(field));
}

NumberLimits NumberLimitsOf(const QLineEdit *field)
{
    return NumberLimits{field->property(kWhole).toInt(), field->property(kDecimals).toInt(),
                        field->property(kMinus).toBool()};
}

bool NumberTextFits(const QString &text, const NumberLimits &limits)
{
    qsizetype i = 0;
    if (limits.minus && text.startsWith(u'-'))
        ++i;
    int whole = 0, decimals = 0;
    bool separator = false, significant = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (separator)
                return false;
            separator = true;
        } else if (c >= u'0' && c <= u'9') {
            if (separator) {
                ++decimals;
            } else if (c != u'0' || significant) {
                significant = true;
                ++whole;
            }
        } else {
            return false;
        }
    }
    return whole <= limits.whole && decimals <= limits.decimals;
}

bool NumericKeyRefused(QLineEdit *field, QKeyEvent *key)
{
    // Paste, copy, cut, undo and select all: the validator judges what a
    // paste would put in.
    if (key->matches(QKeySequence::Paste) || (key->modifiers() & Qt::ControlModifier))
        return false;
    const QString t = key->text();
    if (t.isEmpty())
        return false; // arrows, Home, End and the like
    const QChar c = t.at(0);
    const NumberLimits limits = NumberLimitsOf(field);
    const bool limited = limits.whole > 0;
    if (c >= u'0' && c <= u'9')
        return limited && !NumberTextFits(TextAfterTyping(field, t.left(1)), limits);
    if (c == u'\b' || c == u'\r' || c == u'\n' || c == u'\t' || c == QChar(0x1b) || c == QChar(0x7f))
        return false; // Backspace, Enter, Tab, Escape, Delete
    if (c == u',' || c == u'.') {
        // A separator inside the selection is about to be replaced.
        QString rest = field->text();
        if (field->hasSelectedText())
            rest.remove(field->selectionStart(), field->selectedText().size());
        if (!rest.contains(u'.') && (!limited || NumberTextFits(TextAfterTyping(field, QStringLiteral(".")), limits)))
            field->insert(QStringLiteral("."));
        return true;
    }
    if (c == u'-' && limits.minus)
        return field->text().startsWith(u'-');
    return true;
}

QString LeftNumberText(const QString &typed, double value, int decimals)
{
    const qsizetype dot = typed.indexOf(u'.');
    int shown = decimals;
    if (dot >= 0) {
        int typedDecimals = 0;
        for (qsizetype i = dot + 1; i < typed.size() && typed[i].isDigit(); ++i)
            ++typedDecimals;
        // Trailing zeros typed past the usual decimals add nothing.
        for (qsizetype i = typed.size() - 1; typedDecimals > decimals && typed[i] == u'0'; --i)
            --typedDecimals;
        shown = std::max(shown, typedDecimals);
    }
    return FormatFixed(value, shown);
}
