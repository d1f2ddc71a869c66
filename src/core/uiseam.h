#pragma once
// The one seam through which the program talks to the person: message
// boxes, confirmations, file and folder dialogs, the desktop's "open" and the
// modal showing of our own dialogs. The program installs the Qt
// implementation; tests install a scripted fake so nothing ever blocks.
#include <QString>
#include <QUrl>

class QWidget;
class QDialog;

class UiSeam {
public:
    enum class Icon { None, Information, Warning, Error };
    virtual ~UiSeam() = default;

    // A plain box with an OK button.
    virtual void message(QWidget *parent, const QString &text, Icon icon = Icon::None,
                         const QString &title = {}) = 0;
    // Yes / No; true on Yes.
    virtual bool confirm(QWidget *parent, const QString &text, const QString &title = {}) = 0;
    // Empty text when cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString folderName(QWidget *parent, const QString &caption, const QString &dir) = 0;
    // Opens a file or web page with the desktop; false when it could not.
    virtual bool openUrl(const QUrl &url) = 0;
    // Shows one of our dialogs modally and returns its result code.
    virtual int execDialog(QDialog *dialog) = 0;
};

UiSeam &ui();
// Installs the seam (not owned). Passing nullptr restores none.
void setUi(UiSeam *seam);
bool hasUi();
