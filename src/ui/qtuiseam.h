#pragma once
// The seam's real implementation: Qt's message boxes and file dialogs, and
// the desktop's opener run as a program of its own.
#include "uiseam.h"

#include <QStringList>

class QFileSystemModel;
class QModelIndex;

// What the file dialogs' list shows in a size or date cell, in the
// interface language's form; a null text leaves Qt's own.
QString FileListCellText(const QFileSystemModel &files, const QModelIndex &index);

class QtUiSeam : public UiSeam {
public:
    void message(QWidget *parent, const QString &text, Icon icon, const QString &title) override;
    bool confirm(QWidget *parent, const QString &text, const QString &title) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString folderName(QWidget *parent, const QString &caption, const QString &dir) override;
    bool openUrl(const QUrl &url) override;
    int execDialog(QDialog *dialog) override;
    std::unique_ptr<UiProgress> progress(QWidget *parent, const QString &text) override;

    // The desktop's opener, the file or address appended as its last
    // argument. Its exit status is the only reliable word on whether
    // anything opened the file: QDesktopServices reports success as soon as
    // the opener has started, and "xdg-open" exits with 3 when no program
    // can take the file.
    QStringList Opener{QStringLiteral("xdg-open")};
    // How long the opener is waited for. An opener that runs the program it
    // found in the foreground is still running then; it has started one,
    // and is left to go on.
    int OpenerWaitMs = 5000;
};
