#pragma once
// The partial repayment dialog: what one debt owes at a pay date, the amount
// paid now and the rest offered as a new debt with terms of its own. It
// writes nothing; the booking reads values() after OK, and the views of
// partly repaid debts show it with every input locked.
#include "debtbookings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDateEdit;

class TPartialDebtForm : public QDialog {
    Q_OBJECT
public:
    explicit TPartialDebtForm(QWidget *parent = nullptr);

    QLabel *lblSumToPay1, *lblCurr5, *lblReturnDate, *lblNewDateTo, *lblDate, *lblDateTo, *lblDescription, *lbSum,
        *lblCurr4, *lbRate, *lblCurrency, *lblPercent, *lblP, *lblFine, *lblSumInDay, *lblArticle, *lblProject,
        *lblContragent, *lblAccount, *lblPercentForPeriod, *lblCurr1, *lblFineSum, *lblCurr2, *lblSumToPay,
        *lblCurr3, *lbNewSum, *lblCurr6;
    QLineEdit *edtPaySum, *edtDescription, *edtSum, *edtRate, *edtPercent, *edtFine, *edtPercentSum, *edtFineSum,
        *edtToPay, *edtNewSum;
    TDateEdit *edtReturnDate, *edtNewDateTo, *edtDate, *edtDateTo;
    QComboBox *cmbPeriod, *cmbArticles, *cmbProjects, *cmbContragents, *cmbAccounts;
    QPushButton *btnRef1, *btnRef2, *btnRef3, *btnRef4, *btnOK, *btnCancel;

    // The current debt's terms (never the edits of the new debt's terms).
    double Percent = 0;
    int PeriodKind = 0;
    double FinePerDay = 0;
    double PaidSum = 0; // put into the pay sum on show (the views)

    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);
    void FillAccounts(qint64 id);
    void FillPeriod(qint64 id);
    void SetTranslate();

    // Fills the dialog from a stored debt by the calling order; `rate` is
    // the rate to show. The pay date is not set here.
    void LoadRow(const DebtRow &row, double rate);
    // Locks every input and hides the pickers and the new due date.
    void MakeView();
    DebtAmounts Compute() const;
    // What the booking needs after OK.
    PartialValues values() const;

public slots:
    void edtDateChange();
    void edtDateToChange();
    void edtReturnDateChange();
    void edtPaySumChange();
    void edtPaySumEditingDone();
    void edtRateEditingDone();
    void edtSumEditingDone();
    void btnRef1Click();
    void btnRef2Click();
    void btnRef3Click();
    void btnRef4Click();
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowAmounts(const DebtAmounts &a);
    bool m_shown = false;
};
