#pragma once
#include "frmrefcard.h"

class QCheckBox;

class TCurrencyForm : public TRefCardForm {
    Q_OBJECT
public:
    explicit TCurrencyForm(QWidget *parent = nullptr);

    QLabel *lblRate = nullptr;
    QLineEdit *edtRate = nullptr;
    QLineEdit *edtCurrunit = nullptr;
    QCheckBox *CheckBoxInvert = nullptr;

    // Name of currency 1, read when the card is created.
    QString BaseCurrencyName;

    void edtDescriptionChange();
    void edtRateEditingDone();
    // The typed rate; 0 when the text is not a number.
    double rate() const;

protected:
    void FormShow() override;
    void SetTranslate() override;
    bool extraCheck() override;
};
