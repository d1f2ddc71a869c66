#include "qttextlimit.h"
#include "textutil.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace {

// A validator may shorten what it is given: what would pass the limit is
// cut at the last whole character that fits, and the cursor stays inside.
class Utf8LimitValidator : public QValidator {
public:
    Utf8LimitValidator(int maxBytes, QObject *parent) : QValidator(parent), m_max(maxBytes) {}

    State validate(QString &input, int &pos) const override
    {
        if (input.toUtf8().size() <= m_max)
            return Acceptable;
        // Keep the text around the cursor's insertion: cut what was just
        // typed or pasted (the part before the cursor), not the text after it.
        const QString before = input.left(pos);
        const QString after = input.mid(pos);
        const int room = m_max - int(after.toUtf8().size());
        if (room < 0) {
            input = CutUtf8(input, m_max);
            pos = std::min(pos, int(input.size()));
            return Acceptable;
        }
        const QString kept = CutUtf8(before, room);
        input = kept + after;
        pos = int(kept.size());
        return Acceptable;
    }

private:
    int m_max;
};

} // namespace

void LimitTextBytes(QLineEdit *field, int maxBytes)
{
    field->setValidator(new Utf8LimitValidator(maxBytes, field));
    // The character count can never be what stops the field first.
    field->setMaxLength(std::max(field->maxLength(), maxBytes));
}
