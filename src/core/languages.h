#pragma once
// The interface language stored in the database (OLANGUAGE.ISMAIN).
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

// A text of the program in the language with the id (1 Russian, 2
// English); both, Russian first, while the language is not known yet.
QString TextInLanguage(const QString &ru, const QString &en, int languageId);

// The locale of dates in widgets (month and day names of calendars) for the
// current interface language: Russian unless English was chosen.
QLocale InterfaceLocale();
