#pragma once
// Scripted stand-in for the user-interface seam: records every message and
// question, answers as the test says, and fills our dialogs through their
// own handlers instead of showing them.
#include "uiseam.h"

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <vector>

class FakeUi : public UiSeam {
public:
    using DialogScript = std::function<int(QDialog *)>;

    FakeUi();
    ~FakeUi() override;

    void message(QWidget *parent, const QString &text, Icon icon, const QString &title) override;
    bool confirm(QWidget *parent, const QString &text, const QString &title) override;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString folderName(QWidget *, const QString &, const QString &) override;
    bool openUrl(const QUrl &url) override;
    int execDialog(QDialog *dialog) override;
    std::unique_ptr<UiProgress> progress(QWidget *parent, const QString &text) override;

    // Scripts for the next dialogs with this objectName, used in order.
    void onDialog(const QString &objectName, DialogScript script);

    QStringList messages;     // texts of message boxes, in order
    std::function<void(const QString &)> onMessage; // called as each box is shown
    QStringList confirmations; // texts of questions, in order
    std::deque<bool> confirmAnswers; // used in order; then defaultConfirm
    bool defaultConfirm = true;
    std::deque<QString> fileAnswers; // answers of file and folder dialogs
    std::vector<QUrl> openedUrls;
    QStringList dialogsShown; // objectNames of dialogs shown modally
    bool openUrlResult = true;
    QStringList progressTexts; // texts of progress windows, in order
    // Steps of progress windows reported so far; the person cancels at this
    // step (counted over all windows, from 1) when it is not 0.
    int progressSteps = 0;
    int cancelAtStep = 0;
    // progressSteps when each progress window came, in order.
    std::vector<int> progressStarts;
    int progressOpen = 0; // progress windows on screen now
    // progressOpen when each openUrl call came, in order.
    std::vector<int> progressOpenAtUrl;
    // Runs every dialog that has no script of its own (a walk over all
    // windows); without it such a dialog is a test failure.
    DialogScript anyDialog;

private:
    std::map<QString, std::deque<DialogScript>> m_scripts;
    UiSeam *m_previous = nullptr;
    bool m_hadPrevious = false;
};

// Presses a dialog's button by objectName through its own click handler and
// returns the dialog's result code.
int PressButton(QDialog *dialog, const QString &buttonName);
