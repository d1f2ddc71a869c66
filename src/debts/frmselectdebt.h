#pragma once
// The filter dialog of a debt page: six switch rows, each enabling its
// input. It only edits values; the page's command reads and stores them.
#include "debtquery.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDateEdit;

class TSelectDebtForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectDebtForm(QWidget *parent = nullptr);

    // Sets every control from a saved filter; the description is readable.
    void SetValues(const TDebtFilter &filter, const QString &readableDescription);
    // The filter the controls show; the description encoded as typed.
    TDebtFilter Values() const;
    void SetEnglish();

    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);
    void FillAccounts(qint64 id);

    QCheckBox *Interval, *IsDescription, *IsArticle, *IsProject, *IsContragent, *IsAccount;
    TDateEdit *DateFrom, *DateTo;
    QLabel *lbl;
    QLineEdit *edtOperDesc;
    QComboBox *cmbArticles, *cmbProjects, *cmbContragents, *cmbAccounts;
    QPushButton *btnOK, *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void EnableInputs();
    void IntervalChange();
    void btnOKClick();
};
