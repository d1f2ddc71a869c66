#include "frmimport.h"

#include "importparts.h"
#include "programstate.h"
#include "uiseam.h"
#include "xmlexchange.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TImportForm::TImportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TImportForm"));
    setWindowTitle(QStringLiteral("Импорт операций"));
    setFixedSize(497, 97);
    QGroupBox *box = MakeFileBox(this, lblCatalog, edtPath, btnRef);
    btnRef->setFocusPolicy(Qt::NoFocus);
    box->layout()->setContentsMargins(6, 4, 6, 4);
    btnImport = MakeImportButton(this, "btnImport", QStringLiteral("Импорт"));
    btnClose = MakeImportButton(this, "btnClose", QStringLiteral("Закрыть"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnImport);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->addWidget(box);
    v->addLayout(buttons);

    connect(btnRef, &QToolButton::clicked, this, [this] { btnRefClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TImportForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SetTranslate();
}

void TImportForm::SetTranslate()
{
    TranslateImportWindow(this, lblCatalog, btnImport, btnClose);
}

void TImportForm::btnRefClick()
{
    ChooseImportFile(this, edtPath, QStringLiteral("export.xml"), QStringLiteral("XML files (*.xml)"));
}

void TImportForm::btnImportClick()
{
    if (edtPath->text().isEmpty()) {
        ui().message(this, QStringLiteral("Необходимо выбрать файл экспорта: export.xml !!!"));
        return;
    }
    if (!RunBusy([this] { ImportExchangeFile(QDir::fromNativeSeparators(edtPath->text())); }))
        return;
    ui().message(this, QStringLiteral("Импорт операций успешно завершен !!!"));
}
