#pragma once
// The command dialog of the registry: the form a command belongs to, its
// caption and its name. OK is refused without a form, with an empty caption,
// and with a changed caption that some form already carries.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Fills a choice of forms (by description, each carrying its id) and selects
// the one carrying selectId (none when absent). Throws DbError.
void FillFormChoices(QComboBox *combo, qint64 selectId);

class TActionForm : public QDialog {
    Q_OBJECT
public:
    explicit TActionForm(QWidget *parent = nullptr);

    // The form to preselect when the dialog is shown (none when 0 or -1).
    qint64 FormID = 0;

    void FillForms(qint64 id);
    // The chosen form; -1 when none is chosen.
    qint64 GetFormID() const;

    QLabel *lblForm = nullptr;
    QComboBox *cmbForms = nullptr;
    QLabel *lblDescription = nullptr;
    QLineEdit *edtDescription = nullptr;
    QLabel *lblActionName = nullptr;
    QLineEdit *edtActionName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    QString OriginalDescription;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();
    bool FormCloseQuery();
};
