#pragma once
// The eight shared message texts that the other windows show, in the given
// language (1 Russian, 2 English); any other language changes nothing.
// TMainForm::SetTranslate runs it with the window's own texts.
void SetSharedMessages(int languageId);
