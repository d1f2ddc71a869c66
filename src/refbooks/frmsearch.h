#pragma once
// The name dialog of the contragent search (Russian only).
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchForm(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QLabel *lblDescription = nullptr;
    QLineEdit *edtDescription = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
