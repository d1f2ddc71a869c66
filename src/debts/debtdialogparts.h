#pragma once
// The debt dialogs' frame and the pieces only they use; labels, lists, pick
// buttons, the numeric key rule and the decimals-on-leave rule come from the
// shared entry fields.
#include "debtbookings.h"
#include "entryfields.h"
#include "numbers.h"

#include <QDialog>
#include <QLineEdit>
#include <QString>

#include <initializer_list>
#include <optional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;
class TDateEdit;

namespace debtui {

// A shared entry field; with a column, a number field of that OPERATION
// column, 110 wide here. Amounts take MakeMoneyField.
QLineEdit *Edit(QWidget *parent, const char *name, const char *column = nullptr);
// A date that can only be picked from the calendar (its text is set by code).
TDateEdit *PickOnlyDate(QWidget *parent, const char *name);
QPushButton *Button(QWidget *parent, const char *name, const QString &text);
// The dialogs' grid spacing.
QGridLayout *Grid();
// "date  Выдано до: due date", the gap before the caption, left-aligned.
QHBoxLayout *DatesRow(QWidget *date, QLabel *lblDateTo, QWidget *dateTo, int gap);

// The interest periods, carrying INPERIOD 1 to 4, in the current language.
void FillPeriod(QComboBox *list, qint64 id);
// "<currency code> в день" / "... in day".
QString PerDayText(const QString &currencyCode);

} // namespace debtui

// The frame of the three debt dialogs: OK (the default) and Cancel under the
// content, the Tab chain, the numeric key filter and a step run once on the
// first show. The dialogs write nothing; their callers read them after OK.
class TDebtDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

protected:
    TDebtDialog(QWidget *parent, const QString &name, const QString &title);

    // OK (the default, accepting) and Cancel, made after every field so
    // that the first field made takes the focus on opening.
    void MakeButtons();
    // Puts the content over the OK/Cancel row and chains Tab through `order`.
    void Arrange(QLayout *content, std::initializer_list<QWidget *> order);
    // Runs once, on the first show, before the dialog appears.
    virtual void FirstShow() = 0;
    // Shows the message, puts the focus on the field; false.
    bool Refuse(const QString &message, QWidget *focus);
    // The interest rate and the fine keep their text as typed; one that is no
    // number would only fail after OK, so it is refused here. Empty or a lone
    // separator stays refused as well: it is no figure to store.
    bool TermsRefused(std::initializer_list<QLineEdit *> terms);
    // A field whose number does not fit the OPERATION column it is stored
    // in (or, for a computed figure, the money columns) is refused, naming
    // the field by its label and the largest value: true when refused.
    struct LimitedField {
        QLineEdit *field;
        QLabel *label;
        const char *column;
    };
    bool BeyondColumn(std::initializer_list<LimitedField> fields);

    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
};

// What the debt dialog and the partial repayment dialog share: the debt's
// dates (the due date kept after the issue date), description, sum, rate,
// interest terms and the four reference lists with their pickers.
class TDebtTermsDialog : public TDebtDialog {
    Q_OBJECT
public:
    QLabel *lblDate, *lblDateTo, *lblDescription, *lbSum, *lbRate, *lblCurrency, *lblPercent, *lblP, *lblSumInDay,
        *lblArticle, *lblProject, *lblContragent, *lblAccount;
    TDateEdit *edtDate, *edtDateTo;
    QLineEdit *edtDescription, *edtSum, *edtRate, *edtPercent;
    QComboBox *cmbPeriod, *cmbArticles, *cmbProjects, *cmbContragents, *cmbAccounts;
    QPushButton *btnRef1, *btnRef2, *btnRef3, *btnRef4;

    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);
    void FillAccounts(qint64 id);
    void FillPeriod(qint64 id);

public slots:
    void edtDateChange();
    void edtDateToChange();
    void btnRef1Click();
    void btnRef2Click();
    void btnRef3Click();
    void btnRef4Click();

protected:
    TDebtTermsDialog(QWidget *parent, const QString &name, const QString &title);

    // The stored debt's description, references, period, dates, sum, interest
    // rate and the currency rate to show.
    void LoadTerms(const DebtRow &row, double rate);
    // Locks the shared inputs and hides the pickers.
    void LockTerms();
    // The English captions of the shared fields.
    void TranslateTerms();
    // The description, references, period and interest rate after OK.
    template <class Values>
    void ReadTerms(Values &v) const
    {
        v.description = edtDescription->text();
        v.accountId = ChosenListId(cmbAccounts);
        v.articleId = ChosenListId(cmbArticles);
        v.projectId = ChosenListId(cmbProjects);
        v.periodKind = static_cast<int>(ChosenListId(cmbPeriod));
        v.contragentId = ChosenListId(cmbContragents);
        v.percent = ParseNumber(edtPercent->text()).value_or(0.0);
    }
};
