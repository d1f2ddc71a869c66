/*
 * A small progress window of fixed size, centred on the primary screen, with a bar from 0 to 100.
 * SetPosition moves the bar, repaints it at once, and handles pending events except user input, so
 * the window stays drawn during a long loop while clicks and keys wait.
 */
#include "frmprogress.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Обработка данных..."));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A determinate bar: the position tells how far the writing got.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(true);
    lay->addWidget(ProgressBar);
    setFixedSize(500, 21);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TProgressForm::SetPosition(int percent)
{
    ProgressBar->setValue(percent);
    ProgressBar->repaint();
    // User input is left out so that clicks and key presses cannot act while the caller's loop is
    // still running.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
