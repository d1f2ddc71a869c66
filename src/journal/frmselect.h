#pragma once
// The journal filter dialog: eight switch rows, each enabling its input.
// It only edits values; the command reads and stores them (journalpage.cpp).
#include "userparam.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDateEdit;

class TSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectForm(QWidget *parent = nullptr);

    // Sets every control from a filter whose description is readable text.
    void SetValues(const TJournalFilter &filter, const QString &readableDescription);
    // The filter the controls show; the description is encoded for storing.
    TJournalFilter Values() const;
    // English texts (the buttons keep theirs).
    void SetEnglish();

    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);
    void FillCurrencies(qint64 id);

    QCheckBox *Interval, *IsDescription, *IsArticle, *IsProject, *IsContragent, *IsOperType, *IsOperKind,
        *IsCurrency;
    TDateEdit *DateFrom, *DateTo;
    QLabel *lbl;
    QLineEdit *edtOperDesc;
    QComboBox *cmbArticles, *cmbProjects, *cmbContragents, *cmbOperTypes, *cmbOperKindes, *cmbCurrencies;
    QPushButton *btnOK, *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btnOKClick();
    void EnableInputs();
};

// Chooses the item carrying the id, or else the item at the fallback
// position (none when the list is shorter).
void SelectItemById(QComboBox *list, qint64 id, int fallbackPosition);
