/*
 * Builds the bank statement window and fills its check list from a statement file. The shared
 * "File:" box and button helpers lay out the window, the "..." button puts a chosen path into the
 * path field, and "Заполнить список" reads that path into one unchecked row per document. The
 * check buttons then set or clear every row's box. Each time the window is shown, the English
 * texts are applied and the buttons are passed to GrowButton.
 */
#include "frmimportbank.h"

#include "errormessage.h"
#include "importparts.h"
#include "programstate.h"
#include "qttextfit.h"
#include "uiseam.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TImportBankForm::TImportBankForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TImportBankForm"));
    setWindowTitle(QStringLiteral("Импорт операций из интернет-банка"));
    resize(1033, 501);

    // MakeFileBox sets lblCatalog, edtPath and btnRef through its reference parameters, so those
    // members exist only from here on; the connect to btnRef below depends on it.
    QGroupBox *fileBox = MakeFileBox(this, lblCatalog, edtPath, btnRef);

    auto *listBox = new QGroupBox(this);
    listBox->setObjectName(QStringLiteral("GroupBox1"));
    ListViewDocs = new QTreeWidget(listBox);
    ListViewDocs->setObjectName(QStringLiteral("ListViewDocs"));
    ListViewDocs->setRootIsDecorated(false);
    ListViewDocs->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Column 0 has no caption because it holds only the check box; a document's seven texts go
    // into columns 1 to 7.
    ListViewDocs->setHeaderLabels({QString(), QStringLiteral("Документ"), QStringLiteral("Дата"),
                                   QStringLiteral("Номер"), QStringLiteral("Плательщик"),
                                   QStringLiteral("Получатель"), QStringLiteral("Описание"), QStringLiteral("Сумма")});
    // Eight widths, one per header label; the loop bound of 8 has to match both lists.
    const int widths[] = {30, 150, 80, 80, 150, 150, 250, 100};
    for (int i = 0; i < 8; ++i)
        ListViewDocs->setColumnWidth(i, widths[i]);
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(ListViewDocs);

    // The button texts are Cyrillic UTF-8 literals, so each one is converted with fromUtf8 before
    // it reaches MakeImportButton.
    auto button = [this](const char *name, const char *text) {
        return MakeImportButton(this, name, QString::fromUtf8(text));
    };
    btnFill = button("btnFill", "Заполнить список");
    btnCheckAll = button("btnCheckAll", "Отметить все");
    btnUnCheckAll = button("btnUnCheckAll", "Снять отметки");
    btnImport = button("btnImport", "Импорт");
    btnClose = button("btnClose", "Закрыть");
    auto *buttons = new QHBoxLayout;
    // Close is left out of this loop so that the stretch pushes it to the right edge, away from
    // the other four.
    for (auto *b : {btnFill, btnCheckAll, btnUnCheckAll, btnImport})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto *v = new QVBoxLayout(this);
    v->addWidget(fileBox);
    // Stretch factor 1 gives the list all of the extra height when the window grows.
    v->addWidget(listBox, 1);
    v->addLayout(buttons);

    connect(btnRef, &QToolButton::clicked, this, [this] { btnRefClick(); });
    connect(btnFill, &QPushButton::clicked, this, [this] { btnFillClick(); });
    connect(btnCheckAll, &QPushButton::clicked, this, [this] { btnCheckAllClick(); });
    connect(btnUnCheckAll, &QPushButton::clicked, this, [this] { btnUnCheckAllClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // btnImport: nothing is booked from a statement.
}

void TImportBankForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The texts are set again on every show, after the base handler runs; in a Russian session the
    // constructor's texts stay.
    SetTranslate();
    // Each button goes to GrowButton only after SetTranslate has set its final text.
    for (QPushButton *b : {btnFill, btnCheckAll, btnUnCheckAll, btnImport, btnClose})
        GrowButton(b);
}

void TImportBankForm::SetTranslate()
{
    TranslateImportWindow(this, lblCatalog, btnImport, btnClose);
}

void TImportBankForm::btnRefClick()
{
    // The dialog starts on kl_to_1c.txt in the working folder and lists only .txt files.
    ChooseImportFile(this, edtPath, QStringLiteral("kl_to_1c.txt"), QStringLiteral("TXT files (*.txt)"));
}

void TImportBankForm::btnFillClick()
{
    const QString path = edtPath->text();
    // An unacceptable path shows a message and leaves the list as it was.
    if (!IsStatementPath(path)) {
        ui().message(this, QStringLiteral("Следует выбрать файл выписки !!!"));
        return;
    }
    try {
        // The field shows native separators, because ChooseImportFile stores them that way, so the
        // path is converted back before it is read.
        const auto docs = ReadBankStatementFile(QDir::fromNativeSeparators(path));
        // An empty result returns before the clear, so the rows already in the list stay.
        if (!docs)
            return;
        ListViewDocs->clear();
        for (const auto &d : *docs) {
            auto *item = new QTreeWidgetItem(ListViewDocs);
            const auto cells = d.Cells();
            // Cells 0 to 6 of a document go into columns 1 to 7, shifted by one past the check
            // column.
            for (int i = 0; i < 7; ++i)
                item->setText(i + 1, cells[size_t(i)]);
            // Setting a check state makes the row checkable; every row starts unchecked.
            item->setCheckState(0, Qt::Unchecked);
        }
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TImportBankForm::btnCheckAllClick()
{
    // Only top-level items are walked, which covers every row because the list is flat.
    for (int i = 0; i < ListViewDocs->topLevelItemCount(); ++i)
        ListViewDocs->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TImportBankForm::btnUnCheckAllClick()
{
    for (int i = 0; i < ListViewDocs->topLevelItemCount(); ++i)
        ListViewDocs->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}
