#pragma once
// Fields of amounts, rates and percents hold what their stored column holds
// and no more. Typing, pasting and dropping go through one rule: a digit
// that would leave more digits than the column keeps before or after the
// separator does not get in, and neither does a pasted text that would; a
// pasted figure that fits goes in as typing would put it (',' becomes '.',
// the blanks of a grouped figure go). The field keeps Qt's context menu.
#include <QString>

class QKeyEvent;
class QLineEdit;
struct StoredColumn;

// The limits of a number field: digits before and after the separator,
// and whether a leading minus may be typed.
struct NumberLimits {
    int whole = 0;
    int decimals = 0;
    bool minus = false;
};
// The limits of a number column as a field takes them.
NumberLimits LimitsOf(const StoredColumn &column, bool minus = false);

// Gives the field its column's limits: a validator for what is pasted or
// dropped, and a key filter for what is typed (the separator and the
// limits above). Right-aligned.
void LimitNumberField(QLineEdit *field, const NumberLimits &limits);
// The field's limits; none (0, 0) for a field that was never limited.
NumberLimits NumberLimitsOf(const QLineEdit *field);

// Whether a field's text keeps within the limits: digits with at most one
// '.', a leading minus where the limits allow one, no more digits before
// and after the separator than they keep (leading zeros hold nothing). An
// empty text, a lone separator or minus fit (the field refuses them as no
// number when it is read).
bool NumberTextFits(const QString &text, const NumberLimits &limits);

// The numeric key filter: true when the key is refused. Digits and editing
// keys pass; a comma or point puts one "." in unless the text keeps one
// outside the selection; a digit or separator that would leave more digits
// than the field's limits is refused. Paste and the clipboard's other keys
// pass: the validator decides what a paste puts in.
bool NumericKeyRefused(QLineEdit *field, QKeyEvent *key);

// The text a number field shows for its value when it is left: fixed with
// `decimals` decimals, or with the decimals typed when there are more (the
// field never holds more than its column keeps), so the figure shown is
// the figure stored and never one rounded past its column's limit.
QString LeftNumberText(const QString &typed, double value, int decimals);
