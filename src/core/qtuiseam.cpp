/*
 * Implements the UI seam with Qt: modal message and yes/no boxes, the standard file and folder
 * dialogs, QDesktopServices for addresses and a plain exec for dialogs. The boxes and dialogs
 * block until the user answers.
 */
#include "qtuiseam.h"
#include "programstate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

void QtUiSeam::message(QWidget *parent, const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(parent);
    // An empty title falls back to the application name.
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    // Icon::None leaves the box without an icon.
    case Icon::None: break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtUiSeam::confirm(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter does not confirm.
    box.setDefaultButton(QMessageBox::No);
    // The answers in the interface's language, whether or not Qt's catalogue for it is installed.
    if (!state().isEnglish()) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    }
    // Any answer other than Yes, including closing the box, gives false.
    return box.exec() == QMessageBox::Yes;
}

QString QtUiSeam::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter)
{
    // Gives an empty string when the user cancels.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtUiSeam::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtUiSeam::folderName(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

bool QtUiSeam::openUrl(const QUrl &url)
{
    // Gives whether the desktop could open the address.
    return QDesktopServices::openUrl(url);
}

int QtUiSeam::execDialog(QDialog *dialog)
{
    // Gives the dialog's result code, such as QDialog::Accepted.
    return dialog->exec();
}
