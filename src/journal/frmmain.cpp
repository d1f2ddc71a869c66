/*
 * Builds the main window: it sets the object name, caption and size, and registers itself as
 * state().MainForm. CaptionText composes the title from the interface language, server mode and
 * program version.
 */
#include "frmmain.h"
#include "programstate.h"

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(CaptionText());
    resize(1000, 640);
    state().MainForm = this;
}

QString TMainForm::CaptionText()
{
    const ProgramState &s = state();
    const bool en = s.isEnglish();
    QString head;
    if (s.isServer())
        head = en ? QStringLiteral("Tobrix Pro Net - multicurrency financial system (version ")
                  : QStringLiteral("Tobrix Pro - многовалютная финансовая система (версия ");
    else
        head = en ? QStringLiteral("Tobrix Pro - multicurrency financial system (version ")
                  : QStringLiteral("Tobrix Pro - многовалютная финансовая система (версия ");
    // The suffix " N)" on a server and " L)" otherwise closes the parenthesis that both heads
    // open.
    return head + s.ProgramVersion + (s.isServer() ? QStringLiteral(" N)") : QStringLiteral(" L)"));
}
