#pragma once
// The form dialog of the registry: caption and component name of one form.
// OK is refused for an empty caption and for a changed caption that another
// form already has; the name is not checked.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormForm : public QDialog {
    Q_OBJECT
public:
    explicit TFormForm(QWidget *parent = nullptr);

    QLabel *lblDescription = nullptr;
    QLineEdit *edtDescription = nullptr;
    QLabel *lblDescription1 = nullptr;
    QLineEdit *edtFormName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The caption the dialog opened with, for the duplicate test.
    QString OriginalDescription;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();
    bool FormCloseQuery();
};
