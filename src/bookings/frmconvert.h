#pragma once
// The dialog of a conversion: the paid sum in one currency, the received sum
// in another, both rates and a commission on each side, kept consistent while
// the user types. It writes nothing: the caller presets it, shows it through
// ui().execDialog and reads values() on OK (exchangecommands.cpp). The
// transfer dialog (frmtransfer.h) is its twin with two account fields more.
#include "convertbookings.h"
#include "entrydialog.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TConvertForm : public TEntryDialog {
    Q_OBJECT
public:
    explicit TConvertForm(QWidget *parent = nullptr);

    // Controls of the money, named as the callers and tests know them (the
    // shared ones are TEntryDialog's). The paying side first, then the
    // receiving side (…To, …1).
    QLabel *lbSum, *lblCommission, *lblPersent, *lblCommissionSum, *lblCurrencyCommissionSum, *lbRate, *lblCurrency,
        *lbSumTo, *lblCommission1, *lblPersent1, *lblCommissionSum1, *lblCurrencyCommissionSumTo, *lbRateTo,
        *lblCurrencyTo;
    QCheckBox *IsSign, *IsSignTo;
    QLineEdit *edtSum, *edtCommission, *edtCommissionSum, *edtRate, *edtSumTo, *edtCommissionTo, *edtCommissionSumTo,
        *edtRateTo;
    QComboBox *cmbCurrency, *cmbCurrencyTo;
    QPushButton *btnRef, *btnRef5;

    // Refill one currency list and choose the item carrying the id (id <=
    // 0: id 1; an id no item carries: no item).
    void FillCurrency(qint64 id);   // by key
    void FillCurrencyTo(qint64 id); // by name

    void CalculateSum();
    void CalculateRate();
    void CalculateCommissionSum();
    void CalculateCommissionSumTo();
    void SetTranslate() override;

    // The values as handed back after OK. Amount texts that are empty or a
    // lone separator count as 0; validation has refused any other text that
    // is no number.
    virtual ExchangeValues values() const;

public slots:
    void cmbCurrencyChange();
    void cmbCurrencyToChange();
    void edtSumChange();
    void edtSumToChange();
    void edtCommissionChange();
    void edtCommissionToChange();
    void edtSumEditingDone();
    void edtSumToEditingDone();
    void edtCommissionEditingDone();
    void edtCommissionToEditingDone();
    void edtCommissionSumEditingDone();
    void edtCommissionSumToEditingDone();
    void edtRateEditingDone();
    void edtRateToEditingDone();
    void btnRefClick();
    void btnRef5Click();

protected:
    enum class Kind { Convert, Transfer };
    TConvertForm(QWidget *parent, Kind kind);

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool FormClose() override;
    void FirstShow() override;

    // The transfer's destination check, between the paying and the
    // receiving side's checks. True when it passes.
    virtual bool CheckDestination() { return true; }
    // The tab chain of the fields that take focus, in order.
    virtual QList<QWidget *> TabChain() const;
    void ApplyTabChain();

    // Grid rows left empty for the transfer's source and destination.
    QGridLayout *m_grid = nullptr;
    int m_sourceRow = 0;
    int m_destinationRow = 0;
    Kind m_kind;

private:
    void Build();
    void FormCreate();
    // Steps 1 and 3 of a currency change of one side (label, remembered id,
    // unit label, stored rate, CalculateSum).
    void ApplyCurrency(bool paying);
    void AfterCurrencyPicked(bool paying, qint64 picked);
    void LeaveRate(QLineEdit *field);
    // The rate of one side shown and kept on the other (linked rates).
    void CopyRate(const QLineEdit *from, QLineEdit *to);
    // Both sums, worked out: shown with 2 decimals, kept whole.
    void ShowSums(double s, double t);

    qint64 LastCurrencyID = 0;
    qint64 LastCurrencyToID = 0;
    bool CommissionSumTyped = false;
    bool CommissionSumToTyped = false;
};
