#pragma once
// Program-wide state: one instance for the whole run. Start-up gives it its
// defaults; only the writers named beside each field change it afterwards.
#include "language.h"
#include <QString>

struct ProgramState {
    QString ProgramVersion;
    int CurrentUserID = 0;
    QString CurrentUserName;
    int CurrentLanguageID = 0; // the stored id (OLANGUAGE.ID), 0 until the login read it; see language()
    int GridRowHeight = 0;
    int GridFontSize = 0;
    int RateDecimals = 0;

    // "connection.ini" values of the server kind
    QString HostName, DatabaseName, IsLocalServer, ProtocolName;

    // shared message texts, set by the main window's translation step
    QString msgDeleteConfirm, msgHasReferences, msgNoAccess, msgInputDescription,
        msgDuplicate, msgInputSum, msgInputDebtSum, msgInputRate;

    Language language() const { return LanguageOfId(CurrentLanguageID); }
};

ProgramState &state();

// Step 1 of start-up: the defaults every run begins with.
void SetProgramDefaults();

// The eight shared message texts that the other windows show, in the given
// language; an unknown language changes nothing.
// TMainForm::SetTranslate runs it with the window's own texts.
void SetSharedMessages(Language language);
