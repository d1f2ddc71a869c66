/*
 * The currency list window, overriding the new and edit steps.
 */
#pragma once
#include "frmreflist.h"

class TCurrencyListForm : public TRefListForm {
    Q_OBJECT
public:
    explicit TCurrencyListForm(QWidget *parent = nullptr);

protected:
    void newRecord() override;
    void editRecord(int row) override;
};
