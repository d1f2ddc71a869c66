#include "frmimport.h"

#include "common.h"
#include "programstate.h"
#include "uiseam.h"
#include "xmlexchange.h"

#include <QApplication>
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
    auto *box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("GroupBox2"));
    lblCatalog = new QLabel(QStringLiteral("Файл:"), box);
    lblCatalog->setObjectName(QStringLiteral("lblCatalog"));
    lblCatalog->setStyleSheet(QStringLiteral("color: #0000FF;"));
    edtPath = new QLineEdit(box);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setEnabled(false);
    btnRef = new QToolButton(box);
    btnRef->setObjectName(QStringLiteral("btnRef"));
    btnRef->setText(QStringLiteral("..."));
    btnRef->setFixedSize(21, 21);
    btnRef->setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(lblCatalog);
    row->addWidget(edtPath, 1);
    row->addWidget(btnRef);
    btnImport = new QPushButton(QStringLiteral("Импорт"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (auto *b : {btnImport, btnClose}) {
        b->setFixedSize(115, 25);
        b->setAutoDefault(false);
    }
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
    if (!state().isEnglish())
        return;
    setWindowTitle(QStringLiteral("Import"));
    lblCatalog->setText(QStringLiteral("File:"));
    btnImport->setText(QStringLiteral("Import"));
    btnClose->setText(QStringLiteral("Close"));
}

void TImportForm::btnRefClick()
{
    const QString file = ui().openFileName(this, windowTitle(), QDir(QDir::currentPath()).filePath(QStringLiteral("export.xml")),
                                           QStringLiteral("XML files (*.xml)"));
    if (!file.isEmpty())
        edtPath->setText(QDir::toNativeSeparators(file));
}

void TImportForm::btnImportClick()
{
    if (edtPath->text().isEmpty()) {
        ui().message(this, QStringLiteral("Необходимо выбрать файл экспорта: export.xml !!!"));
        return;
    }
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        ImportExchangeFile(QDir::fromNativeSeparators(edtPath->text()));
    } catch (const std::exception &e) {
        if (gui)
            QApplication::restoreOverrideCursor();
        ShowErrorMessage(e);
        return;
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    ui().message(this, QStringLiteral("Импорт операций успешно завершен !!!"));
}
