#pragma once
// The statement of one account (or of all) over a period, and the dialog
// that asks for the period.
#include <QDate>
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TDateEdit;
class TStateGrid;

class TPeriodForm : public QDialog {
    Q_OBJECT
public:
    explicit TPeriodForm(QWidget *parent = nullptr);
    void FormShow();

    QGroupBox *GroupBox1 = nullptr;
    QLabel *lblDateFrom = nullptr, *lblDateTo = nullptr;
    TDateEdit *edtDateFrom = nullptr, *edtDateTo = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

class TStateForm : public QDialog {
    Q_OBJECT
public:
    explicit TStateForm(QWidget *parent = nullptr);
    // Fills the table and the caption for the account (-1: all accounts).
    void Fill(qint64 accountId, const QDate &from, const QDate &to);

    TStateGrid *TotalGrid = nullptr;
    QWidget *Panel = nullptr;
    QPushButton *btnOK = nullptr;
};

// The journal's "Состояние" command: asks for the period, then shows the
// state of the account. A date that does not convert throws DbError.
void ActionShowStateExecute(QWidget *parent, qint64 accountId);
void ShowAccountState(QWidget *parent, qint64 accountId, const QDate &from, const QDate &to);
