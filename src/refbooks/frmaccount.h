/*
 * Declares the account card, a reference card with nothing added.
 */
#pragma once
#include "frmrefcard.h"

class TAccountForm : public TRefCardForm {
    Q_OBJECT
public:
    explicit TAccountForm(QWidget *parent = nullptr);
};
