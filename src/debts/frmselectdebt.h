#pragma once
// The filter dialog of a debt page: six switch rows, each enabling its
// input. It only edits values; the page's command reads and stores them.
#include "debtquery.h"

#include "frmselect.h"

class TSelectDebtForm : public TFilterDialog {
    Q_OBJECT
public:
    explicit TSelectDebtForm(QWidget *parent = nullptr);

    // Sets every control from a saved filter; the description is readable.
    void SetValues(const TDebtFilter &filter, const QString &readableDescription);
    // The filter the controls show; the description encoded as typed.
    TDebtFilter Values() const;
    void SetEnglish();

    void FillAccounts(qint64 id);

    QCheckBox *IsAccount;
    QComboBox *cmbAccounts;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void EnableInputs();
    void IntervalChange();
    void btnOKClick() override;
};
