#pragma once
// The XML export window: a period, one account or all, the operations to
// tick and the folder; the file is written by xmlexchange.h.
#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class TExportCandidateModel;
class QPushButton;
class QToolButton;
class TDateEdit;
class TGridView;

class TExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportForm(QWidget *parent = nullptr);

    void FillAccounts(qint64 id);
    void FillOperations();
    qint64 ChosenAccount() const; // -1: all accounts
    void SetTranslate();

    void btnCheckAllClick();
    void btnUnCheckAllClick();
    void btnNullClick();
    void btnRef1Click();
    void btnRefClick();
    void btnExportClick();

    QLabel *lblDateFrom, *lblDateTo, *lblAccount, *lblCatalog;
    TDateEdit *edtDateFrom, *edtDateTo;
    QComboBox *cmbAccounts;
    QToolButton *btnRef1, *btnNull, *btnRef;
    QLineEdit *edtPath;
    // The rows in sight of the candidates' keys; a row's text is read when
    // it is shown. Its list is Rows(); a click on a row's box or Space on
    // the current row ticks or unticks it.
    TGridView *CheckListBoxOperations;
    int OperationCount() const;
    QAction *ActionFillOperationList;
    QPushButton *btnFill, *btnCheckAll, *btnUnCheckAll, *btnExport, *btnClose;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TExportCandidateModel *m_operations = nullptr;
    bool ReadPeriod(QDate &from, QDate &to) const;
    bool m_filling = false;
};

// The main window's command: the window on the current month.
class QWidget;
void ShowExportForm(QWidget *parent);
