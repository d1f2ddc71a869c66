#pragma once
// The dialog of one income or outcome: entry, copy, edit, and the read-only
// view of a commission row. It knows nothing of incomes and outcomes: the
// caller sets its caption and values, shows it through ui().execDialog and
// reads the values back on OK (see operationcommands.cpp).
#include "entryfields.h"
#include "operationbookings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TOperationForm : public QDialog {
    Q_OBJECT
public:
    explicit TOperationForm(QWidget *parent = nullptr);

    // Controls, named as the callers and tests know them.
    QLabel *lblDate, *lblOperNumber, *lblDescription, *lbSum, *lblCommission, *lblPersent,
        *lblCommissionSum, *lblCurrencyCommissionSum, *lbRate, *lblCurrency, *lblArticle, *lblProject,
        *lblContragent;
    TCalendarDateEdit *edtDate;
    QCheckBox *CheckBoxPlan, *IsSign;
    QLineEdit *edtOperNumber, *edtDescription, *edtSum, *edtCommission, *edtCommissionSum, *edtRate;
    QComboBox *cmbCurrency, *cmbArticles, *cmbProjects, *cmbContragents;
    QPushButton *btnRef, *btnRef1, *btnRef2, *btnRef3, *btnOK, *btnCancel;

    // Refill one list and choose the item carrying the id (id <= 0: id 1).
    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);
    void FillCurrency(qint64 id);

    // Choose the list item that carries the id, without running the list's
    // change step (as the caller's presets do). No item when none carries it.
    static void ChooseItem(QComboBox *list, qint64 id) { ChooseListItem(list, id); }
    // The id carried by the chosen item; with no item chosen, the id the
    // list was last asked to choose (so an edit keeps a reference whose row
    // is gone instead of storing 0).
    static qint64 ChosenId(const QComboBox *list) { return ChosenListId(list); }

    void CalculateCommissionSum();
    void SetTranslate();

    // The values as handed back after OK. Amount texts that are empty or a
    // lone separator count as 0; validation has refused any other text that
    // is no number.
    OperationValues values() const;
    QString dateText() const;
    void setDateText(const QString &text);

    // Makes the dialog the read-only view of a commission row.
    void MakeCommissionView();

    bool commissionSumTyped() const { return CommissionSumTyped; }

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
    void btnRef1Click();
    void btnRef2Click();
    void btnRef3Click();

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FormClose();

    bool CommissionSumTyped = false;
    bool m_translated = false;
    bool m_view = false;
};
