/*
 * Installs itself as the program's UI seam for its lifetime and puts back whatever seam was there
 * before when it goes. Each seam call records its text or argument in the public lists and answers
 * from the queued answers. A dialog runs the next script queued for its objectName, else
 * anyDialog, else counts as a test failure. Progress windows share one step count across all
 * windows, so a test can cancel at a chosen step and check which window was open when a URL was
 * opened.
 */
#include "fakeui.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

FakeUi::FakeUi()
{
    // When no seam is installed, m_previous stays null and the destructor installs nullptr.
    m_hadPrevious = hasUi();
    if (m_hadPrevious)
        m_previous = &ui();
    setUi(this);
}

FakeUi::~FakeUi()
{
    setUi(m_hadPrevious ? m_previous : nullptr);
}

void FakeUi::message(QWidget *, const QString &text, Icon, const QString &)
{
    messages << text;
    if (onMessage)
        onMessage(text);
}

bool FakeUi::confirm(QWidget *, const QString &text, const QString &)
{
    confirmations << text;
    // Queued answers run out into defaultConfirm: with the answers {false} and the default true,
    // the first question gets false and every later one gets true.
    if (confirmAnswers.empty())
        return defaultConfirm;
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
}

static QString nextAnswer(std::deque<QString> &answers)
{
    // An exhausted queue answers an empty string, as a cancelled file dialog would.
    if (answers.empty())
        return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
}

QString FakeUi::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return nextAnswer(fileAnswers);
}

QString FakeUi::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return nextAnswer(fileAnswers);
}

QString FakeUi::folderName(QWidget *, const QString &, const QString &)
{
    return nextAnswer(fileAnswers);
}

bool FakeUi::openUrl(const QUrl &url)
{
    openedUrls.push_back(url);
    progressOpenAtUrl.push_back(progressOpen);
    return openUrlResult;
}

void FakeUi::onDialog(const QString &objectName, DialogScript script)
{
    m_scripts[objectName].push_back(std::move(script));
}

int FakeUi::execDialog(QDialog *dialog)
{
    dialogsShown << dialog->objectName();
    auto it = m_scripts.find(dialog->objectName());
    DialogScript script;
    if (it != m_scripts.end() && !it->second.empty()) {
        script = std::move(it->second.front());
        it->second.pop_front();
    } else if (anyDialog) {
        script = anyDialog;
    } else {
        ADD_FAILURE() << "No script for dialog " << dialog->objectName().toStdString();
        return QDialog::Rejected;
    }
    // Let show handlers run as they would when the dialog appears.
    dialog->setResult(0);
    dialog->show();
    // setResult(0) leaves result() at QDialog::Rejected until the script accepts, so a script that
    // returns d->result() reports whether it accepted.
    const int r = script(dialog);
    dialog->hide();
    return r;
}

namespace {
class FakeProgress : public UiProgress {
public:
    explicit FakeProgress(FakeUi &ui) : m_ui(ui) { ++m_ui.progressOpen; }
    ~FakeProgress() override { --m_ui.progressOpen; }
    bool step(int, int) override
    {
        if (m_cancelled)
            return false;
        ++m_ui.progressSteps;
        // The step is counted before cancelling is decided: with cancelAtStep 3, the third step
        // over all windows returns false, and every later step of that window returns false
        // without being counted.
        m_cancelled = m_ui.cancelAtStep > 0 && m_ui.progressSteps >= m_ui.cancelAtStep;
        return !m_cancelled;
    }

private:
    FakeUi &m_ui;
    bool m_cancelled = false;
};
} // namespace

std::unique_ptr<UiProgress> FakeUi::progress(QWidget *, const QString &text)
{
    progressTexts << text;
    // The running count is recorded before the window opens, so a test can tell which steps belong
    // to which window.
    progressStarts.push_back(progressSteps);
    return std::make_unique<FakeProgress>(*this);
}

int PressButton(QDialog *dialog, const QString &buttonName)
{
    auto *b = dialog->findChild<QAbstractButton *>(buttonName);
    if (!b) {
        ADD_FAILURE() << "No button " << buttonName.toStdString() << " in "
                      << dialog->objectName().toStdString();
        return QDialog::Rejected;
    }
    b->click();
    // click() runs the button's handlers before returning, so the result they set can be read
    // right away.
    return dialog->result();
}
