#pragma once
// Asked once, at the administrator's first set-up of a server database: the
// name and password of the server's own administrator, with which the
// program creates the administrator's account (serversetup.h). What is
// typed here is used for that one connection and kept nowhere.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TServerAdminForm : public QDialog {
    Q_OBJECT
public:
    explicit TServerAdminForm(QWidget *parent = nullptr);
    ~TServerAdminForm() override;

    QLabel *lblInfo = nullptr;
    QLabel *lblUser = nullptr;
    QLineEdit *edtUser = nullptr;
    QLabel *lblPwd = nullptr;
    QLineEdit *edtPwd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
