#pragma once
// The dialog of one income or outcome: entry, copy, edit, and the read-only
// view of a commission row. It knows nothing of incomes and outcomes: the
// caller sets its caption and values, shows it through ui().execDialog and
// reads the values back on OK (see operationcommands.cpp).
#include "entrydialog.h"
#include "operationbookings.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TOperationForm : public TEntryDialog {
    Q_OBJECT
public:
    explicit TOperationForm(QWidget *parent = nullptr);

    // Controls of the money, named as the callers and tests know them (the
    // shared ones are TEntryDialog's).
    QLabel *lbSum, *lblCommission, *lblPersent, *lblCommissionSum, *lblCurrencyCommissionSum, *lbRate,
        *lblCurrency;
    QCheckBox *IsSign;
    QLineEdit *edtSum, *edtCommission, *edtCommissionSum, *edtRate;
    QComboBox *cmbCurrency;
    QPushButton *btnRef;

    // Refill the currency list and choose the item carrying the id (id <=
    // 0: id 1).
    void FillCurrency(qint64 id);

    // Choose the list item that carries the id, without running the list's
    // change step (as the caller's presets do). No item when none carries it.
    static void ChooseItem(QComboBox *list, qint64 id) { ChooseListItem(list, id); }
    // The id carried by the chosen item; with no item chosen, the id the
    // list was last asked to choose (so an edit keeps a reference whose row
    // is gone instead of storing 0).
    static qint64 ChosenId(const QComboBox *list) { return ChosenListId(list); }

    void CalculateCommissionSum();
    void SetTranslate() override;

    // The values as handed back after OK. Amount texts that are empty or a
    // lone separator count as 0; validation has refused any other text that
    // is no number.
    OperationValues values() const;

    // Makes the dialog the read-only view of a commission row.
    void MakeCommissionView();

public slots:
    void cmbCurrencyChange();
    void cmbProjectsChange();
    void edtSumChange();
    void edtCommissionChange();
    void edtSumEditingDone();
    void edtCommissionEditingDone();
    void edtCommissionSumEditingDone();
    void edtRateEditingDone();
    void btnRefClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool FormClose() override;
    void ProjectPicked(qint64 projectId) override;

private:
    bool CommissionSumTyped = false;
};
