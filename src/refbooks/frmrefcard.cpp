#include "frmrefcard.h"
#include "frmbuttons.h"

#include "common.h"
#include "programstate.h"
#include "qttextlimit.h"
#include "refbookdata.h"
#include "storedtable.h"
#include "textutil.h"
#include "uiseam.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

void MakeBlue(QWidget *w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    w->setPalette(p);
}

TRefCardForm::TRefCardForm(const QString &objectName, const QString &table, const QString &caption,
                           const QString &captionEn, QWidget *parent)
    : QDialog(parent), TableName(table), m_captionEn(captionEn)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);

    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    m_fields = new QGridLayout(GroupBox);
    lblDescription = new QLabel(QStringLiteral("Наименование:"), GroupBox);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    MakeBlue(lblDescription);
    edtDescription = new QLineEdit(GroupBox);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    LimitTextBytes(edtDescription, StoredNameBytes());
    lblDescription->setBuddy(edtDescription);
    m_fields->addWidget(lblDescription, 0, 0);
    m_fields->addWidget(edtDescription, 0, 1, 1, 3);
    m_fields->setColumnStretch(1, 1);

    QHBoxLayout *buttons = MakeOkCancelRow(this, btnOK, btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox);
    main->addStretch(1);
    main->addLayout(buttons);
    resize(380, 96);
}

void TRefCardForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TRefCardForm::FormShow()
{
    OriginalDescription = edtDescription->text();
    // Typing goes into the name at once, whatever the buttons' place in the
    // Tab chain (a card's group row above the name is never typed in).
    edtDescription->setFocus(Qt::OtherFocusReason);
    SetTranslate();
}

void TRefCardForm::SetTranslate()
{
    if (state().language() != Language::English)
        return;
    setWindowTitle(m_captionEn);
    lblDescription->setText(QStringLiteral("Name:"));
}

QString TRefCardForm::emptyNameText() const
{
    return state().msgInputDescription;
}

QString TRefCardForm::duplicateText() const
{
    return state().msgDuplicate;
}

bool TRefCardForm::FormCloseQuery()
{
    const QString name = edtDescription->text();
    // A name of blanks alone would be stored empty.
    if (StoredName(name).isEmpty()) {
        ui().message(this, emptyNameText());
        return false;
    }
    // A name its column cannot keep as typed is refused here, the card still
    // open, rather than by the list's write after it closed.
    QString label = lblDescription->text();
    while (label.endsWith(u':') || label.endsWith(u' '))
        label.chop(1);
    // The name as the write stores it (a longer one is cut to its column).
    const StoredColumn &column = StoredTableNamed(TableName).column(QStringLiteral("DESCRIPTION"));
    if (const auto refusal = ColumnRefusal(column, CutUtf8(name, column.length), label, label)) {
        ui().message(this, refusal->text());
        edtDescription->setFocus();
        return false;
    }
    if (!extraCheck())
        return false;
    // Only a real change of the name is tested, and the name as it will be
    // stored (without the blanks at its end).
    if (name.trimmed() != OriginalDescription.trimmed() && DescriptionExists(TableName, StoredName(name))) {
        ui().message(this, duplicateText());
        edtDescription->setText(OriginalDescription);
        return false;
    }
    return true;
}

void TRefCardForm::done(int result)
{
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    QDialog::done(result);
}
