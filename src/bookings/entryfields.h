#pragma once
// The entry fields the operation, conversion and transfer dialogs share: the
// calendar-only date, the numeric amount/rate/percent fields with their key
// filter and their decimals-on-leave rule, the choice lists with their
// remembered id, and the small widget makers that give all three dialogs the
// same look.
#include "choicelists.h"
#include "qtnumberfield.h"

#include <QDateEdit>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The date is picked from the calendar only: keys that would type or step a
// date are swallowed, the keys that move focus or open the calendar pass.
// Starts on today.
class TCalendarDateEdit : public QDateEdit {
public:
    TCalendarDateEdit(QWidget *parent, const QString &name);

    // "dd.MM.yyyy"; a text that is no date keeps the current date.
    void setDateText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool focusNextPrevChild(bool next) override;
};

// ---- widget makers ------------------------------------------------------------

QLabel *MakeBlueLabel(const QString &text, QWidget *parent, const char *name);
// The width, in average characters, of a label beside a field that shows a
// currency's name or unit label (qtelide.h ElideAtEnd).
constexpr int kNameLabelChars = 24;
QCheckBox *MakeBlueCheckBox(const QString &text, QWidget *parent, const char *name);
// A text field: it shows the start of a long text while it is not being
// edited.
QLineEdit *MakeEntryField(QWidget *parent, const char *name);
// A number field of the OPERATION column it is stored in (a rate, a
// percent): right-aligned, 120 wide, and holding no more digits before and
// after the separator than the column (qtnumberfield.h), typed, pasted or
// dropped alike.
QLineEdit *MakeNumberField(QWidget *parent, const char *name, const char *column);
// A number field for an amount: wide enough for the largest amount a money
// column holds, in the field's font (wider than a layout may have planned:
// the figure wins); it holds 13 digits before the separator and 2 after.
QLineEdit *MakeMoneyField(QWidget *parent, const char *name);
// A pick-only list (typing a prefix chooses the item).
QComboBox *MakeChoiceBox(QWidget *parent, const char *name, int minimumContentsLength);
// The "..." button beside a list that opens the reference book; not visited
// by Tab.
QPushButton *MakePickButton(QWidget *parent, const char *name, const QString &hint);

// ---- choice lists ---------------------------------------------------------------

// Choose the list item that carries the id, without running the list's
// change step (as the callers' presets do). No item when none carries it.
void ChooseListItem(QComboBox *list, qint64 id);
// The id carried by the chosen item; with no item chosen, the id the list
// was last asked to choose (so an edit keeps a reference whose row is gone
// instead of storing 0).
qint64 ChosenListId(const QComboBox *list);
// Refill the list and choose the item carrying the id (id <= 0: id 1).
void FillChoosing(QComboBox *list, ChoiceBook book, qint64 id);
// The "..." beside a list: opens the reference book on the chosen row,
// refills the list choosing the picked row (the previous one when nothing
// was picked), runs `picked` for a row the user picked, and then gives the
// list the focus (so a field the focus leaves sees what `picked` set).
using ReferencePicker = std::optional<qint64> (*)(QWidget *parent, qint64 currentId);
void RepickList(QWidget *parent, QComboBox *list, ChoiceBook book, ReferencePicker pick,
                const std::function<void(qint64)> &picked = {});

// ---- numeric fields -------------------------------------------------------------

// Empty text and a lone separator count as 0; nothing for other non-numbers.
std::optional<double> AmountOf(const QString &text);
// A complete number only: what the change steps compute with while typing
// (empty text and a lone separator are none yet).
std::optional<double> NumberOf(const QLineEdit *field);
// The decimals-on-leave rule: a number (or empty text) is shown with the
// given decimals, or with the decimals typed when there are more (never
// rounded into another figure than the one stored); anything else stays as
// typed and is refused on OK.
void NormaliseAmount(QLineEdit *field, int decimals);
// A key that types a character (Tab and Backtab do not), whether or not the
// numeric filter then lets it in.
bool TypesCharacter(const QKeyEvent *key);

// A figure the window worked out: the field shows `text` (rounded), and the
// window goes on computing with `exact` for as long as the field shows that
// text and the user has not typed in it.
void ShowWorkedOut(QLineEdit *field, double exact, const QString &text);
// What the window computes with: the figure it worked out while the field
// still shows it, else the number of the text (as NumberOf).
std::optional<double> FigureOf(const QLineEdit *field);

// ---- the commission pair ----------------------------------------------------------

// The commission sum from the sum and the percent, when both are complete
// numbers and the result is finite; otherwise the sum stays.
void CommissionSumFromPercent(const QLineEdit *sum, const QLineEdit *percent, QLineEdit *commissionSum);
// Leaving a commission sum: normalise it and derive the percent from it and
// the sum (not for a sum of 0). The percent so derived must not recompute
// the typed commission sum, whether or not its text changed (an unchanged
// text fires no change step that would clear the mark): `typed` is cleared.
void CommissionPercentFromSum(QLineEdit *commissionSum, const QLineEdit *sum, QLineEdit *percent, bool &typed);

// ---- the limits of the columns ------------------------------------------------------

// At OK: why the number in the field does not fit the OPERATION column it is
// stored in, naming the field by its label and the largest value the column
// holds, in the interface language; nothing when it fits or is no number
// (refused apart).
std::optional<QString> ColumnFieldRefusal(const QLineEdit *field, const QLabel *label, const QString &column);
// The same naming the field by the given names (a field whose label another
// field shares is named by its place as well).
std::optional<QString> ColumnFieldRefusal(const QLineEdit *field, const QString &nameRu, const QString &nameEn,
                                          const QString &column);
