#include "qttextlimit.h"
#include "language.h"
#include "sqltext.h"
#include "textutil.h"
#include "uiseam.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>
#include <algorithm>

namespace {

// QLineEdit's own default and largest useful length.
constexpr int kNoCharacterLimit = 32767;

// The field as its label names it, without the colon and the mnemonic.
QString FieldCaption(const QLineEdit *field)
{
    for (const QLabel *l : field->window()->findChildren<QLabel *>())
        if (l->buddy() == field) {
            QString t = l->text();
            t.remove(u'&');
            while (t.endsWith(u':') || t.endsWith(u' '))
                t.chop(1);
            return t;
        }
    return {};
}

// Why a pasted text was not taken: the field and what it holds.
QString PasteRefusal(const QLineEdit *field, int maxBytes, int maxChars)
{
    const QString name = FieldCaption(field);
    const QString holds =
        maxChars > 0
            ? UiText(QStringLiteral("в нём не более %1 знаков").arg(maxChars),
                     QStringLiteral("it holds at most %1 characters").arg(maxChars))
            : UiText(QStringLiteral("в нём не более %1 байт (буква кириллицы занимает 2)").arg(maxBytes),
                     QStringLiteral("it holds at most %1 bytes (a Cyrillic letter takes 2)").arg(maxBytes));
    if (name.isEmpty())
        return UiText(QStringLiteral("Вставленный текст не помещается в поле: %1. Текст не вставлен.").arg(holds),
                      QStringLiteral("The pasted text does not fit the field: %1. Nothing was pasted.").arg(holds));
    return UiText(QStringLiteral("Вставленный текст не помещается в поле «%1»: %2. Текст не вставлен.").arg(name, holds),
                  QStringLiteral("The pasted text does not fit the field \"%1\": %2. Nothing was pasted.").arg(name, holds));
}

// What would pass the limit is refused whole, never cut: a typed character
// does not get in (as a full field takes no more), and a pasted or dropped
// text is not taken and the user is told why, after the field has finished
// its change.
// Only the user's typing is held to the limit: a text the program sets (a
// stored value, perhaps longer than the field lets anyone type) is shown
// whole, and the user may edit it within its own length (its column held
// that much).
class Utf8LimitValidator : public QValidator {
public:
    Utf8LimitValidator(int maxBytes, int maxChars, QLineEdit *field)
        : QValidator(field), m_field(field), m_max(maxBytes), m_maxChars(maxChars), m_taken(field->text())
    {
    }

    State validate(QString &input, int &pos) const override
    {
        const int bytes = int(input.toUtf8().size());
        const int chars = int(ColumnCharacters(input));
        // The field's modified flag is down while the program sets a text
        // (setText clears it before the text is validated) and up for each
        // change the user makes.
        if (!m_field->isModified()) {
            m_givenBytes = bytes;
            m_givenChars = chars;
            m_taken = input;
            return Acceptable;
        }
        const int limit = std::max(m_max, m_givenBytes);
        const int charLimit = m_maxChars > 0 ? std::max(m_maxChars, m_givenChars) : -1;
        if (bytes <= limit && (charLimit < 0 || chars <= charLimit)) {
            m_taken = input;
            return Acceptable;
        }
        // More than one character at once is a paste or a drop (a key types
        // one): told, so that nothing goes missing unseen. (The field
        // already holds the new text while it is asked.)
        if (chars > ColumnCharacters(m_taken) + 1) {
            QPointer<const QLineEdit> field(m_field);
            const QString why = PasteRefusal(m_field, limit, charLimit);
            QTimer::singleShot(0, m_field, [field, why] {
                if (field)
                    ui().message(field->window(), why);
            });
        }
        Q_UNUSED(pos);
        return Invalid;
    }

private:
    const QLineEdit *m_field;
    int m_max, m_maxChars;
    // What the last text the program set holds.
    mutable int m_givenBytes = 0, m_givenChars = 0;
    // The text the field held before the change asked about.
    mutable QString m_taken;
};

} // namespace

void LimitTextBytes(QLineEdit *field, int maxBytes, int maxCharacters)
{
    field->setValidator(new Utf8LimitValidator(maxBytes, maxCharacters, field));
    // The character count never stops the field: a stored text set from the
    // program may hold more characters than anyone could type.
    field->setMaxLength(kNoCharacterLimit);
}
