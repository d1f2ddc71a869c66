#pragma once
// The journal filter dialog: eight switch rows, each enabling its input.
// It only edits values; the command reads and stores them (journalpage.cpp).
#include "choicelists.h"
#include "userparam.h"

#include <QDialog>

#include <initializer_list>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDateEdit;

// The frame of the filter dialogs: switch rows, each enabling its input.
// The period, description, article, project and contragent rows are shared;
// a dialog adds its own rows after them. Controls are created in Tab order.
class TFilterDialog : public QDialog {
    Q_OBJECT
public:
    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);

    QCheckBox *Interval, *IsDescription, *IsArticle, *IsProject, *IsContragent;
    TDateEdit *DateFrom, *DateTo;
    QLabel *lbl;
    QLineEdit *edtOperDesc;
    QComboBox *cmbArticles, *cmbProjects, *cmbContragents;
    QPushButton *btnOK, *btnCancel;

protected:
    // Editable lists complete typed text from their items (only items can
    // be chosen); the others are pick only.
    TFilterDialog(QWidget *parent, const QString &name, bool editableLists);

    QCheckBox *MakeSwitch(const char *name, const char *caption);
    QComboBox *MakeList(const char *name);
    // Refill and choose the row carrying the id (id <= 0: id 1); none when
    // no row carries it.
    static void FillList(QComboBox *list, ChoiceBook book, qint64 id);
    // The shared switches; the dialog's own follow.
    void MakeSharedSwitches();
    // The dates, the description and the shared lists; the dialog's own
    // lists follow.
    void MakeSharedInputs();
    // OK/Cancel (OK runs btnOKClick), the period row, the shared rows and
    // then `rows`, at a fixed size.
    void Arrange(std::initializer_list<std::pair<QCheckBox *, QWidget *>> rows);
    // The shared lists filled, id 1 chosen.
    void FillSharedLists();
    // Each shared input enabled by its switch.
    void EnableSharedInputs();
    void TranslateShared();
    // The shared rows from a saved filter whose description is readable
    // text, and back (the description encoded for storing).
    void SetSharedValues(const TSavedFilter &filter, const QString &readableDescription);
    void SharedValues(TSavedFilter &filter) const;
    // The id the list's chosen row carries; 0 when none is chosen.
    static qint64 ChosenId(const QComboBox *list);
    // A checked description switch needs a description; shown and false.
    bool DescriptionGiven();
    virtual void btnOKClick() = 0;

private:
    bool m_editableLists;
};

class TSelectForm : public TFilterDialog {
    Q_OBJECT
public:
    explicit TSelectForm(QWidget *parent = nullptr);

    // Sets every control from a filter whose description is readable text.
    void SetValues(const TJournalFilter &filter, const QString &readableDescription);
    // The filter the controls show; the description is encoded for storing.
    TJournalFilter Values() const;
    // English texts (the buttons keep theirs).
    void SetEnglish();

    void FillCurrencies(qint64 id);

    QCheckBox *IsOperType, *IsOperKind, *IsCurrency;
    QComboBox *cmbOperTypes, *cmbOperKindes, *cmbCurrencies;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btnOKClick() override;
    void EnableInputs();
};

// Chooses the item carrying the id, or else the item at the fallback
// position (none when the list is shorter).
void SelectItemById(QComboBox *list, qint64 id, int fallbackPosition);
