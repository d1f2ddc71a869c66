#pragma once
// The XML import dialog: a file and the button that books it.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TImportForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportForm(QWidget *parent = nullptr);
    void SetTranslate();
    void btnRefClick();
    void btnImportClick();

    QLabel *lblCatalog;
    QLineEdit *edtPath;
    QToolButton *btnRef;
    QPushButton *btnImport, *btnClose;

protected:
    void showEvent(QShowEvent *event) override;
};
