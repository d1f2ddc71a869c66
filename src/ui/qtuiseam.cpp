#include "qtuiseam.h"
#include "programstate.h"
#include "qtdatefields.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

void QtUiSeam::message(QWidget *parent, const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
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
    box.setDefaultButton(QMessageBox::No);
    // The answers in the interface's language, whether or not Qt's catalogue for it is installed.
    if (!state().isEnglish()) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    }
    return box.exec() == QMessageBox::Yes;
}

QString QtUiSeam::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter)
{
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
    if (Opener.isEmpty() || !url.isValid())
        return false;
    auto *opener = new QProcess;
    opener->setProgram(Opener.first());
    opener->setArguments(Opener.mid(1) << (url.isLocalFile() ? url.toLocalFile() : url.toString()));
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const bool busy = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    opener->start();
    bool opened = false;
    if (!opener->waitForStarted()) {
        delete opener; // no opener on this system: nothing opened the file
    } else if (opener->waitForFinished(OpenerWaitMs)) {
        opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
        delete opener;
    } else {
        // Still running: it is the program that took the file. Deleting the
        // QProcess would kill it, so it goes when the program ends on its own.
        opened = true;
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    }
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    return opened;
}

int QtUiSeam::execDialog(QDialog *dialog)
{
    // A dialog whose own OK step does not check its typed dates still never
    // hands a bad one to its caller: it comes back with what was typed.
    int result = dialog->exec();
    while (result == QDialog::Accepted && !TypedDatesValid(dialog))
        result = dialog->exec();
    return result;
}
