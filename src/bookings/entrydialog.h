#pragma once
// The frame the operation and the conversion / transfer dialogs share: the
// date, plan flag, number and description above, the article, project and
// contragent lists with their pickers below, OK / Cancel, the check on OK
// and the English captions of these. Each dialog adds its money fields
// between them.
#include "bookingrows.h"
#include "entryfields.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

class TEntryDialog : public QDialog {
    Q_OBJECT
public:
    // Controls, named as the callers and tests know them.
    QLabel *lblDate, *lblOperNumber, *lblDescription, *lblArticle, *lblProject, *lblContragent;
    TCalendarDateEdit *edtDate;
    QCheckBox *CheckBoxPlan;
    QLineEdit *edtOperNumber, *edtDescription;
    QComboBox *cmbArticles, *cmbProjects, *cmbContragents;
    QPushButton *btnRef1, *btnRef2, *btnRef3, *btnOK, *btnCancel;

    // Refill one list and choose the item carrying the id (id <= 0: id 1;
    // an id no item carries: no item).
    void FillArticles(qint64 id);
    void FillProjects(qint64 id);
    void FillContragents(qint64 id);

    void setDateText(const QString &text);

    virtual void SetTranslate();

public slots:
    void btnRef1Click();
    void btnRef2Click();
    void btnRef3Click();

    void done(int r) override;

protected:
    // The money fields are the caller's; lists show at least
    // `listContentsLength` characters.
    TEntryDialog(QWidget *parent, int listContentsLength);

    // The date / plan / number row and the description row from `row` on;
    // returns the next free row.
    int AddHeaderRows(QGridLayout *grid, int row);
    // The three reference rows from `row` on; returns the next free row.
    int AddReferenceRows(QGridLayout *grid, int row);
    // The grid above, OK / Cancel below.
    void LayOutDialog(QGridLayout *grid);

    // The shared values of OperationValues or ExchangeValues.
    void ReadSharedValues(BookingHeader &v) const
    {
        v.date = edtDate->date();
        v.number = edtOperNumber->text();
        v.description = edtDescription->text();
        v.articleId = ChosenListId(cmbArticles);
        v.projectId = ChosenListId(cmbProjects);
        v.contragentId = ChosenListId(cmbContragents);
        v.plan = CheckBoxPlan->isChecked();
    }

    // The check on OK (not in a read-only view). True when it passes.
    virtual bool FormClose() = 0;
    // Shows the message, puts the focus on the field and refuses.
    bool Refuse(const QString &message, QWidget *focus);
    // OK's last check, after FormClose: a description the stored-text form
    // cannot carry is refused naming its field; true when refused.
    bool DescriptionRefused();
    // Runs once, before the dialog is first shown: the translation.
    virtual void FirstShow() { SetTranslate(); }
    // A project the user picked (the operation takes its commission).
    virtual void ProjectPicked(qint64) {}

    void showEvent(QShowEvent *e) override;

    bool m_view = false; // a read-only view checks nothing on OK

private:
    bool m_translated = false;
};
