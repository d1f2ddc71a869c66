#pragma once
// The server connection dialog of the server kind's start-up: where the
// database server is and which database file on it. Russian in every
// interface language.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TConnectToDBForm : public QDialog {
    Q_OBJECT
public:
    explicit TConnectToDBForm(QWidget *parent = nullptr);

    QLabel *lblSever = nullptr;
    QComboBox *cmbServer = nullptr;
    QLabel *lblHostName = nullptr;
    QLineEdit *edtHostName = nullptr;
    QLabel *lblDBName = nullptr;
    QLineEdit *edtDatabaseName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    // On this computer (position 0) the server is "localhost" and its name
    // cannot be edited; on another computer the name is free and kept.
    void cmbServerChange();
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};
