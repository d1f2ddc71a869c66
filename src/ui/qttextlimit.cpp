#include "qttextlimit.h"
#include "sqltext.h"
#include "textutil.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace {

// QLineEdit's own default and largest useful length.
constexpr int kNoCharacterLimit = 32767;

// The longest start of the text within maxBytes of UTF-8 and, unless
// maxChars is below 0, within maxChars characters; never inside a character.
QString Fit(const QString &text, int maxBytes, int maxChars)
{
    QString t = text;
    if (maxChars >= 0 && ColumnCharacters(t) > maxChars) {
        qsizetype i = 0;
        for (int n = 0; n < maxChars && i < t.size(); ++n)
            i += (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) ? 2 : 1;
        t.truncate(i);
    }
    return CutUtf8(t, maxBytes);
}

// A validator may shorten what it is given: what would pass the limit is
// cut at the last whole character that fits, and the cursor stays inside.
// Only the user's typing is held to the limit: a text the program sets (a
// stored value, perhaps longer than the field lets anyone type) is shown
// whole, and the user may edit it within its own length (its column held
// that much).
class Utf8LimitValidator : public QValidator {
public:
    Utf8LimitValidator(int maxBytes, int maxChars, QLineEdit *field)
        : QValidator(field), m_field(field), m_max(maxBytes), m_maxChars(maxChars)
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
            return Acceptable;
        }
        const int limit = std::max(m_max, m_givenBytes);
        const int charLimit = m_maxChars > 0 ? std::max(m_maxChars, m_givenChars) : -1;
        if (bytes <= limit && (charLimit < 0 || chars <= charLimit))
            return Acceptable;
        // Keep the text around the cursor's insertion: cut what was just
        // typed or pasted (the part before the cursor), not the text after it.
        const QString before = input.left(pos);
        const QString after = input.mid(pos);
        const int room = limit - int(after.toUtf8().size());
        const int charRoom = charLimit < 0 ? -1 : charLimit - int(ColumnCharacters(after));
        if (room < 0 || (charLimit >= 0 && charRoom < 0)) {
            input = Fit(input, limit, charLimit);
            pos = std::min(pos, int(input.size()));
            return Acceptable;
        }
        const QString kept = Fit(before, room, charRoom);
        input = kept + after;
        pos = int(kept.size());
        return Acceptable;
    }

private:
    const QLineEdit *m_field;
    int m_max, m_maxChars;
    // What the last text the program set holds.
    mutable int m_givenBytes = 0, m_givenChars = 0;
};

} // namespace

void LimitTextBytes(QLineEdit *field, int maxBytes, int maxCharacters)
{
    field->setValidator(new Utf8LimitValidator(maxBytes, maxCharacters, field));
    // The character count never stops the field: a stored text set from the
    // program may hold more characters than anyone could type.
    field->setMaxLength(kNoCharacterLimit);
}
