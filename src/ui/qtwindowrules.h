#pragma once
// Rules every window of the program follows, applied by one application-wide
// filter rather than by each window: the Tab order of each of the program's
// own dialogs is settled when it is shown (taborder.h; Qt's message boxes,
// file and progress dialogs keep Qt's order), and date fields and calendars
// speak the interface language, also after a switch at run time.

// Installs the rules on the running application; once is enough.
void InstallWindowRules();
