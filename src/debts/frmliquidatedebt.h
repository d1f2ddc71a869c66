#pragma once
// The full repayment dialog: the debt's terms and the payment date give the
// interest, the fine and the amount to pay. It writes nothing; the booking
// reads the payment date, the rate and the amount to pay after OK, and the
// views of repaid debts show it with every input locked.
#include "debtdialogparts.h"

class TLiquidateDebtForm : public TDebtDialog {
    Q_OBJECT
public:
    explicit TLiquidateDebtForm(QWidget *parent = nullptr);

    QLabel *lblDate, *lblDateTo, *lblDescription, *lblReturnDate, *lbSum, *lblCurr, *lbRate, *lblCurrency,
        *lblPercent, *lblCurr1, *lblFineSum, *lblCurr2, *lblToPay, *lblCurr3, *lblArticle, *lblProject,
        *lblContragent, *lblAccount;
    QLineEdit *edtDate, *edtDateTo, *edtDescription, *edtSum, *edtRate, *edtPercent, *edtFineSum, *edtToPay,
        *edtArticle, *edtProject, *edtContragent, *edtAccount;
    TDateEdit *edtReturnDate;

    // The debt's terms, set by the caller before showing.
    double Percent = 0;
    int PeriodKind = 0;
    double FinePerDay = 0;

    // Fills the dialog from a stored debt; `rate` is the rate to show.
    void LoadRow(const DebtRow &row, double rate);
    // The interest, fine and amount to pay for the payment date.
    DebtAmounts Compute() const;
    void Recompute();
    void SetTranslate();

public slots:
    void edtReturnDateChange();
    void edtRateEditingDone();
    void done(int r) override;

protected:
    void FirstShow() override;
};
