/*
 * Declares QtUiSeam, the UiSeam subclass whose overrides show Qt message boxes and dialogs and
 * hand addresses to the desktop.
 */
#pragma once
// The seam's real implementation: Qt's message boxes, file dialogs and
// QDesktopServices.
#include "uiseam.h"

// Holds no state of its own; each override is a thin call into Qt.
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
};
