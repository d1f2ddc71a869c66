/*
 * Declares the account list, a name-only reference list with nothing added.
 */
#pragma once
#include "frmreflist.h"

class TAccountListForm : public TNameOnlyListForm {
    Q_OBJECT
public:
    explicit TAccountListForm(QWidget *parent = nullptr);
};
