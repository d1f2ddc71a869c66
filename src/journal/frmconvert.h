#pragma once
// The dialog of a conversion: the paid sum in one currency, the received sum
// in another, both rates and a commission on each side, kept consistent while
// the user types. It writes nothing: the caller presets it, shows it through
// ui().execDialog and reads values() on OK (exchangecommands.cpp). The
// transfer dialog (frmtransfer.h) is its twin with two account fields more.
#include "convertbookings.h"
#include "entryfields.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TConvertForm : public QDialog {
    Q_OBJECT
public:
    explicit TConvertForm(QWidget *parent = nullptr);

    // Controls, named as the callers and tests know them. The paying side
    // first, then the receiving side (…To, …1).
    QLabel *lblDate, *lblOperNumber, *lblDescription, *lbSum, *lblCommission, *lblPersent, *lblCommissionSum,
        *lblCurrencyCommissionSum, *lbRate, *lblCurrency, *lbSumTo, *lblCommission1, *lblPersent1,
        *lblCommissionSum1, *lblCurrencyCommissionSumTo, *lbRateTo, *lblCurrencyTo, *lblArticle, *lblProject,
        *lblContragent;
    TCalendarDateEdit *edtDate;
    QCheckBox *CheckBoxPlan, *IsSign, *IsSignTo;
    QLineEdit *edtOperNumber, *edtDescription, *edtSum, *edtCommission, *edtCommissionSum, *edtRate, *edtSumTo,
        *edtCommissionTo, *edtCommissionSumTo, *edtRateTo;
    QComboBox *cmbCurrency, *cmbCurrencyTo, *cmbArticles, *cmbProjects, *cmbContragents;
    QPushButton *btnRef, *btnRef5, *btnRef1, *btnRef2, *btnRef3, *btnOK, *btnCancel;

    // Refill one list and choose the item carrying the id (id <= 0: id 1;
    // an id no item carries: no item).
    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);
    void FillCurrency(qint64 id);   // by key
    void FillCurrencyTo(qint64 id); // by name

    void CalculateSum();
    void CalculateRate();
    void CalculateCommissionSum();
    void CalculateCommissionSumTo();
    virtual void SetTranslate();

    // The values as handed back after OK. Amount texts that are empty or a
    // lone separator count as 0; validation has refused any other text that
    // is no number.
    virtual ExchangeValues values() const;
    QString dateText() const;
    void setDateText(const QString &text);

    bool commissionSumTyped() const { return CommissionSumTyped; }
    bool commissionSumToTyped() const { return CommissionSumToTyped; }
    qint64 lastCurrencyId() const { return LastCurrencyID; }
    qint64 lastCurrencyToId() const { return LastCurrencyToID; }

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
    void btnRef1Click();
    void btnRef2Click();
    void btnRef3Click();

    void done(int r) override;

protected:
    enum class Kind { Convert, Transfer };
    TConvertForm(QWidget *parent, Kind kind);

    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    bool m_view = false; // a read-only view checks nothing on OK

private:
    void Build();
    void FormCreate();
    bool FormClose();
    // Steps 1 and 3 of a currency change of one side (label, remembered id,
    // unit label, stored rate, CalculateSum).
    void ApplyCurrency(bool paying);
    void AfterCurrencyPicked(bool paying, qint64 picked);
    void LeaveRate(QLineEdit *field);

    qint64 LastCurrencyID = 0;
    qint64 LastCurrencyToID = 0;
    bool CommissionSumTyped = false;
    bool CommissionSumToTyped = false;
    bool m_translated = false;
};
