#pragma once
// The interface language stored in the database (OLANGUAGE.ISMAIN).

// The id of the language marked main; 0 when none is (or on an error, which
// is shown).
int GetMainLanguageID();

// Marks newId main and oldId not, in one transaction, then makes newId the
// current language. On an error (shown) nothing is written and the current
// language stays. Returns whether it was stored.
bool SetMainLanguage(int oldId, int newId);
