#pragma once
// The bank statement window: a statement file read into a check list.
// It books nothing; its "Импорт" button has no operation behind it.
#include "bankstatement.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

class TImportBankForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportBankForm(QWidget *parent = nullptr);
    void SetTranslate();
    void btnRefClick();
    void btnFillClick();
    void btnCheckAllClick();
    void btnUnCheckAllClick();

    QLabel *lblCatalog;
    QLineEdit *edtPath;
    QToolButton *btnRef;
    QTreeWidget *ListViewDocs;
    QPushButton *btnFill, *btnCheckAll, *btnUnCheckAll, *btnImport, *btnClose;

protected:
    void showEvent(QShowEvent *event) override;
};
