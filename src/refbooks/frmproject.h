/*
 * The project card, adding a commission field and percent label.
 */
#pragma once
#include "frmrefcard.h"

class TProjectForm : public TRefCardForm {
    Q_OBJECT
public:
    explicit TProjectForm(QWidget *parent = nullptr);

    QLineEdit *edtCommission = nullptr;
    QLabel *lblCommission = nullptr;
    QLabel *lblPersent = nullptr;

protected:
    bool extraCheck() override;
};
