#pragma once
// The interface language stored in the database (OLANGUAGE.ISMAIN).
#include "language.h"
#include <QLocale>

// The id of the language marked main; 0 when none is (or on an error, which
// is shown).
int GetMainLanguageID();

// Marks newId main and oldId not, in one transaction, then makes newId the
// current language. On an error (shown) nothing is written and the current
// language stays. Returns whether it was stored.
bool SetMainLanguage(int oldId, int newId);

// Makes `id` the current interface language and gives Qt's own texts (file
// dialogs, calendars, print preview, standard buttons) the same language from
// Qt's catalogue for it. Every window is then told the language changed, so
// widgets that follow the language switch at once.
void SetCurrentLanguage(int id);

// The language the windows, printouts and exports speak: the interface
// language, Russian unless English was chosen (UiText picks by it).
Language InterfaceLanguage();

// The locale of dates in widgets (month and day names of calendars) for the
// current interface language: Russian unless English was chosen.
QLocale InterfaceLocale();
