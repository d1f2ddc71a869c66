#pragma once
// The dialog of one debt: entry, correction and the read-only view. It does
// not know which kind of debt it shows and writes nothing: the caller sets
// its values, shows it through ui().execDialog and reads values() after OK.
#include "debtdialogparts.h"

class TDebtForm : public TDebtTermsDialog {
    Q_OBJECT
public:
    explicit TDebtForm(QWidget *parent = nullptr);

    QLabel *lblFineSum;
    QLineEdit *edtFineSum;
    QComboBox *cmbCurrency;
    QPushButton *btnRef;

    void FillCurrency(qint64 id);
    void SetTranslate();

    // Fills the dialog from a stored debt (edit and views).
    void LoadRow(const DebtRow &row);
    // Locks every input and hides the pickers (the journal's view).
    void MakeView();
    // The values after OK; the close check has refused texts that are no number.
    DebtValues values() const;

public slots:
    void cmbCurrencyChange();
    void edtSumEditingDone();
    void edtRateEditingDone();
    void btnRefClick();
    void done(int r) override;

protected:
    void FirstShow() override;

private:
    bool FormClose();
};
