#pragma once
// The partial repayment dialog: what one debt owes at a pay date, the amount
// paid now and the rest offered as a new debt with terms of its own. It
// writes nothing; the booking reads values() after OK, and the views of
// partly repaid debts show it with every input locked.
#include "debtdialogparts.h"

class TPartialDebtForm : public TDebtTermsDialog {
    Q_OBJECT
public:
    explicit TPartialDebtForm(QWidget *parent = nullptr);

    QLabel *lblSumToPay1, *lblCurr5, *lblReturnDate, *lblNewDateTo, *lblCurr4, *lblFine, *lblPercentForPeriod,
        *lblCurr1, *lblFineSum, *lblCurr2, *lblSumToPay, *lblCurr3, *lbNewSum, *lblCurr6;
    QLineEdit *edtPaySum, *edtFine, *edtPercentSum, *edtFineSum, *edtToPay, *edtNewSum;
    TDateEdit *edtReturnDate, *edtNewDateTo;

    // The current debt's terms (never the edits of the new debt's terms).
    double Percent = 0;
    int PeriodKind = 0;
    double FinePerDay = 0;
    double PaidSum = 0; // put into the pay sum on show (the views)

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
    void edtReturnDateChange();
    void edtPaySumChange();
    void edtPaySumEditingDone();
    void edtRateEditingDone();
    void edtSumEditingDone();
    void done(int r) override;

protected:
    void FirstShow() override;

private:
    void ShowAmounts(const DebtAmounts &a);
};
