#pragma once
// Date fields the user types into, and the check every dialog that holds
// them runs before it closes with OK: a text that is no date is refused with
// a message that names the field by its own label, in the interface
// language, and the dialog stays open with what was typed.
#include <QString>

class QWidget;

class TTypedDateField {
public:
    virtual ~TTypedDateField() = default;
    // Whether the field holds text that is not a date (empty is not: the
    // dialogs that need a date say so themselves).
    virtual bool HoldsBadDate() const = 0;
    virtual QString TypedText() const = 0;
    // The field's label as the dialog shows it now; empty when it has none.
    virtual QString LabelText() const = 0;
    // Takes the focus and selects the text, so that typing replaces it.
    virtual void FocusText() = 0;
};

// The message for a bad date in the field with this label.
QString BadDateMessage(const QString &label, const QString &typed);

// Finds the first date field under `window` that holds a bad date, in the
// order the fields were created, shows the message through the UI seam and
// gives that field the focus; false then. True when every field holds a date
// or nothing.
bool TypedDatesValid(QWidget *window);
