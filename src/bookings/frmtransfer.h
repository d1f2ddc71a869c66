#pragma once
// The dialog of a transfer: the conversion dialog's fields and rules, with
// the source account shown read-only and a destination account to choose.
// The caller writes the source account's name into edtAccountFrom.
#include "frmconvert.h"

class TTransferForm : public TConvertForm {
    Q_OBJECT
public:
    explicit TTransferForm(QWidget *parent = nullptr);

    QLabel *lblAccountFrom, *lblAccountTo;
    QLineEdit *edtAccountFrom;
    QComboBox *cmbAccounts;
    QPushButton *btnRef4;

    // Refill the destination list and choose the account carrying the id;
    // an id of 0 or less chooses nothing.
    void FillAccounts(qint64 id);
    void SetTranslate() override;
    // Also the destination account (0 when none is chosen).
    ExchangeValues values() const override;

    // Makes the dialog the read-only view of a transfer's incoming leg.
    void MakeTransferView();

public slots:
    void cmbAccountsChange();
    void btnRef4Click();

protected:
    bool CheckDestination() override;
    QList<QWidget *> TabChain() const override;

private:
    // The destination may not be the source: a choice whose name equals the
    // source's (blanks at both ends ignored) is cleared without a message.
    void ApplyDestinationRule();
};
