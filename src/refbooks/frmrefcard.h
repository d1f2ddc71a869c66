#pragma once
// The card of a reference book: a name in a group box, OK and Cancel. OK is
// refused for an empty name and for the name of another row of the table (the
// name the card opened with is then put back). The card writes nothing: the
// list window that opened it reads its fields after OK.
#include <QDialog>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Labels of the cards are blue.
void MakeBlue(QWidget *w);

// Key filter of number fields: ',' and '.' both give '.', one separator at
// most, '-' only where allowed and not after a leading '-'; other printable
// characters are dropped. Control keys pass.
class TRefCardForm : public QDialog {
    Q_OBJECT
public:
    TRefCardForm(const QString &objectName, const QString &table, const QString &caption,
                 const QString &captionEn, QWidget *parent = nullptr);

    QGroupBox *GroupBox = nullptr;
    QLabel *lblDescription = nullptr;
    QLineEdit *edtDescription = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    QString TableName;
    QString OriginalDescription;

    // Closing with OK runs the checks and stays open when one fails.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    virtual void FormShow();
    virtual void SetTranslate();
    // The checks of OK, in order: empty name, extraCheck, duplicate name.
    virtual bool FormCloseQuery();
    virtual bool extraCheck() { return true; }
    virtual QString emptyNameText() const;
    virtual QString duplicateText() const;

    // Grid inside the group box: row 0 holds the name; subclasses add rows.
    QGridLayout *m_fields = nullptr;
    QString m_captionEn;
};
