#pragma once
// The user dialog: full name, login and password of one user. It writes
// nothing; the users list reads its fields after OK. A stored password is
// never shown: on an edit the password field starts empty, and left empty it
// keeps the stored one.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TUserForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserForm(QWidget *parent = nullptr);

    // The user edited; 0 for a new user.
    qint64 UserID = 0;

    QGroupBox *GroupBox = nullptr;
    QLabel *lblDescription = nullptr;
    QLineEdit *edtDescription = nullptr;
    QLabel *lblLogin = nullptr;
    QLineEdit *edtLogin = nullptr;
    QLabel *lblPwd = nullptr;
    QLineEdit *edtPwd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();
    void SetTranslate();
};
