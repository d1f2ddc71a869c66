#pragma once
// Helpers of the conversion and transfer tests: choosing and typing as the
// user does, scripted pickers, and a conversion's values.
#include "convertbookings.h"
#include "fakeui.h"

#include <QString>

class QComboBox;
class QLineEdit;

// Chooses a list item as the user does: the item, then the list's change step.
void Choose(QComboBox *list, qint64 id);
// Types into a field through its key handling, replacing what it holds.
void Type(QLineEdit *field, const QString &keys, bool replace = true);

// Whether a change of the percent now recomputes the commission sum from the
// sum, as the entry windows do unless the user typed the commission sum (the
// one change that follows a typed sum keeps it, and ends that). Asking sets
// the sum, the commission sum and the percent, and so ends the kept state.
bool PercentChangeRecomputes(QLineEdit *sum, QLineEdit *percent, QLineEdit *commissionSum);

// The next picker of this list window chooses the row with the id (OK), or
// is cancelled.
void PickerChooses(FakeUi &fake, const QString &listForm, qint64 id);
void PickerCancels(FakeUi &fake, const QString &listForm);

// 3000.00 of currency 1 into 100.00 of currency 2 at 30, no commission,
// dated 2025-12-01, number "7", description "Обмен".
ExchangeValues SampleExchange();
