#pragma once
// The contragent card: its group (chosen with "..."), its name and a note.
#include "frmgroup.h"

class QPlainTextEdit;

class TContragentForm : public TParentCardForm {
    Q_OBJECT
public:
    explicit TContragentForm(QWidget *parent = nullptr);

    QGroupBox *GroupBoxInfo = nullptr;
    QPlainTextEdit *memInfo = nullptr;

    void btnRefClick();
};
