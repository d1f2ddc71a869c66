#pragma once
// Rules every window of the program follows, applied by one application-wide
// filter rather than by each window: a dialog's Tab order is settled when it
// is shown (frmtaborder.h), and date fields and calendars speak the interface
// language, also after a switch at run time.

// Installs the rules on the running application; once is enough.
void InstallWindowRules();
