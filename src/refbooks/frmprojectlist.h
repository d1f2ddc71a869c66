/*
 * The project list window, overriding the new and edit steps.
 */
#pragma once
#include "frmreflist.h"

class TProjectListForm : public TRefListForm {
    Q_OBJECT
public:
    explicit TProjectListForm(QWidget *parent = nullptr);

protected:
    void newRecord() override;
    void editRecord(int row) override;
};
