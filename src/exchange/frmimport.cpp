/*
 * The XML import dialog shows a file box with a browse button, plus Import and Close. Import runs
 * ImportExchangeFile on the chosen file while busy, with a progress, and reports success only when
 * the run ended without failure and was not stopped.
 */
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
    // btnRef is dereferenced right after MakeFileBox, so that call must have created it. Taking no
    // focus keeps the focus on the path field.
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
    // The texts are translated on every show, after construction has set the Russian ones.
    SetTranslate();
}

void TImportForm::SetTranslate()
{
    TranslateImportWindow(this, lblCatalog, btnImport, btnClose);
}

void TImportForm::btnRefClick()
{
    // The name today's export gives its file.
    ChooseImportFile(this, edtPath, ExchangeFileName(QDir::currentPath(), QDate::currentDate()),
                     QStringLiteral("XML files (*.xml)"));
}

void TImportForm::btnImportClick()
{
    // An empty path shows a message and imports nothing.
    if (edtPath->text().isEmpty()) {
        ui().message(this, UiText(QStringLiteral("Необходимо выбрать файл экспорта: export.xml !!!"),
                                  QStringLiteral("Choose the export file: export.xml !!!")));
        return;
    }
    int written = 0;
    // When RunBusy returns false, the dialog returns with no message of its own.
    if (!RunBusy([this, &written] {
            const std::unique_ptr<UiProgress> progress =
                ui().progress(this, UiText(QStringLiteral("Импорт операций…"), QStringLiteral("Importing the operations…")));
            // The path is turned back from the native separators it is shown with. The result is
            // the count written, or a negative value when the user stopped the import.
            written = ImportExchangeFile(QDir::fromNativeSeparators(edtPath->text()), progress->steps());
        }))
        return;
    // Stopped: nothing was stored, and nothing is said.
    if (written < 0)
        return;
    // Shown for any count from 0 up, so it also appears when the file held nothing to store.
    ui().message(this, UiText(QStringLiteral("Импорт операций успешно завершен !!!"),
                              QStringLiteral("The operations were imported !!!")));
}
