#pragma once
// The one seam through which the program talks to the person: message
// boxes, confirmations, file and folder dialogs, the desktop's "open" and the
// modal showing of our own dialogs. The program installs the Qt
// implementation; tests install a scripted fake so nothing ever blocks.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;
class QDialog;

// Asked as a long piece of work goes on with the steps done and their
// count (0: not yet known); false stops the work.
using TProgressStep = std::function<bool(int done, int total)>;

// The progress of a long piece of work that the person may stop.
class UiProgress {
public:
    virtual ~UiProgress() = default;
    // Reports `done` of `total` steps (total 0: not yet known); false once
    // the person has cancelled, and from then on.
    virtual bool step(int done, int total) = 0;
    // The same as a function for the work's own loop; valid while this lives.
    TProgressStep steps()
    {
        return [this](int done, int total) { return step(done, total); };
    }
};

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
    // A progress window with a Cancel button, shown when the work lasts;
    // it closes when the object is destroyed. The default never stops.
    virtual std::unique_ptr<UiProgress> progress(QWidget *parent, const QString &text);
};

UiSeam &ui();
// Installs the seam (not owned). Passing nullptr restores none.
void setUi(UiSeam *seam);
bool hasUi();
