#pragma once
// The dialog of one debt: entry, correction and the read-only view. It does
// not know which kind of debt it shows and writes nothing: the caller sets
// its values, shows it through ui().execDialog and reads values() after OK.
#include "debtbookings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDateEdit;

class TDebtForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebtForm(QWidget *parent = nullptr);

    QLabel *lblDate, *lblDateTo, *lblDescription, *lbSum, *lbRate, *lblCurrency, *lblPercent, *lblP,
        *lblFineSum, *lblSumInDay, *lblArticle, *lblProject, *lblContragent, *lblAccount;
    TDateEdit *edtDate, *edtDateTo;
    QLineEdit *edtDescription, *edtSum, *edtRate, *edtPercent, *edtFineSum;
    QComboBox *cmbCurrency, *cmbPeriod, *cmbArticles, *cmbProjects, *cmbContragents, *cmbAccounts;
    QPushButton *btnRef, *btnRef1, *btnRef2, *btnRef3, *btnRef4, *btnOK, *btnCancel;

    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);
    void FillAccounts(qint64 id);
    void FillCurrency(qint64 id);
    void FillPeriod(qint64 id);
    void SetTranslate();

    // Fills the dialog from a stored debt (edit and views).
    void LoadRow(const DebtRow &row);
    // Locks every input and hides the pickers (the journal's view).
    void MakeView();
    // The values after OK; the close check has refused texts that are no number.
    DebtValues values() const;

public slots:
    void cmbCurrencyChange();
    void edtDateChange();
    void edtDateToChange();
    void edtSumEditingDone();
    void edtRateEditingDone();
    void btnRefClick();
    void btnRef1Click();
    void btnRef2Click();
    void btnRef3Click();
    void btnRef4Click();
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FormClose();
    bool m_shown = false;
};
