/*
 * Provides the widgets and steps shared by the import windows, plus a busy-cursor runner.
 * MakeFileBox and MakeImportButton create the widgets and hand them back, either through reference
 * parameters or as the return value. ChooseImportFile writes a chosen path into the path field
 * that MakeFileBox made. TranslateImportWindow replaces the Russian texts only in an English
 * session.
 */
#include "importparts.h"

#include "errormessage.h"
#include "programstate.h"
#include "uiseam.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

QGroupBox *MakeFileBox(QWidget *parent, QLabel *&lblCatalog, QLineEdit *&edtPath, QToolButton *&btnRef)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(QStringLiteral("GroupBox2"));
    lblCatalog = new QLabel(QStringLiteral("Файл:"), box);
    lblCatalog->setObjectName(QStringLiteral("lblCatalog"));
    lblCatalog->setStyleSheet(QStringLiteral("color: #0000FF;"));
    edtPath = new QLineEdit(box);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    // The field is disabled, so a path gets there only through ChooseImportFile and cannot be
    // typed in.
    edtPath->setEnabled(false);
    btnRef = new QToolButton(box);
    btnRef->setObjectName(QStringLiteral("btnRef"));
    btnRef->setText(QStringLiteral("..."));
    btnRef->setFixedSize(21, 21);
    auto *row = new QHBoxLayout(box);
    row->addWidget(lblCatalog);
    row->addWidget(edtPath, 1);
    row->addWidget(btnRef);
    return box;
}

QPushButton *MakeImportButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(115, 25);
    b->setAutoDefault(false);
    return b;
}

void ChooseImportFile(QWidget *parent, QLineEdit *edtPath, const QString &fileName, const QString &filter)
{
    // The dialog's caption is the parent's window title, and its start path is `fileName` in the
    // current working directory.
    const QString file =
        ui().openFileName(parent, parent->windowTitle(), QDir(QDir::currentPath()).filePath(fileName), filter);
    if (!file.isEmpty())
        edtPath->setText(QDir::toNativeSeparators(file));
}

void TranslateImportWindow(QDialog *dialog, QLabel *lblCatalog, QPushButton *btnImport, QPushButton *btnClose)
{
    // In a Russian session the texts given at construction stay untouched.
    if (!state().isEnglish())
        return;
    dialog->setWindowTitle(QStringLiteral("Import"));
    lblCatalog->setText(QStringLiteral("File:"));
    btnImport->setText(QStringLiteral("Import"));
    btnClose->setText(QStringLiteral("Close"));
}

bool RunBusy(const std::function<void()> &work)
{
    // A console-only QCoreApplication fails this cast, so the cursor calls are skipped there.
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        work();
    } catch (const std::exception &e) {
        // The cursor is restored before the error is shown, so the message does not appear under
        // the busy cursor.
        if (gui)
            QApplication::restoreOverrideCursor();
        ShowErrorMessage(e);
        return false;
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    return true;
}
