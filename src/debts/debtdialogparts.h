#pragma once
#include "entryfields.h"
// Pieces the three debt dialogs share: labelled controls built the same way,
// the numeric entry rule, the period list and number reading.
#include <QObject>
#include <QString>
#include <optional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDateEdit;

namespace debtui {

QLabel *BlueLabel(const QString &text, QWidget *parent, const char *name);
// A plain edit, or a right-aligned number edit that takes no paste or drop.
QLineEdit *Edit(QWidget *parent, const char *name, bool numeric);
QComboBox *List(QWidget *parent, const char *name);
QPushButton *PickButton(QWidget *parent, const char *name, const QString &hint);
// A date that can only be picked from the calendar (its text is set by code).
TDateEdit *PickOnlyDate(QWidget *parent, const char *name);
QPushButton *Button(QWidget *parent, const char *name, const QString &text);

// The numeric entry rule: digits, Backspace, Enter and one decimal
// separator (',' and '.' both give '.'). True when the key is refused.
bool NumericKeyPress(QLineEdit *field, QKeyEvent *key);

// A number field's value (AmountOf) comes from the shared entry fields.
// Rewrites the field as its value with the decimals ("0.00" for empty or
// "."); a text that is no number stays as typed.
void Normalise(QLineEdit *field, int decimals);

// The interest periods, carrying INPERIOD 1 to 4, in the current language.
void FillPeriod(QComboBox *list, qint64 id);
// "<currency code> в день" / "... in day".
QString PerDayText(const QString &currencyCode);

} // namespace debtui
