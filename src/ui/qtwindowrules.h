#pragma once
// Rules every window of the program follows, applied by one application-wide
// filter rather than by each window: the Tab order of each of the program's
// own dialogs is settled when it is shown (taborder.h; Qt's message boxes,
// file and progress dialogs keep Qt's order), and date fields and calendars
// speak the interface language, also after a switch at run time; every list
// ends a name that does not fit by "…", and a long tool tip wraps within
// the screen (qtelide.h).

// Installs the rules on the running application; once is enough.
void InstallWindowRules();

class QRect;
class QWidget;

// A window's frame placed within the screen's available area: shrunk to it
// where it is larger, then moved the least way onto it.
QRect FitWithin(const QRect &frame, const QRect &available);
// Fits a top-level window so, frame included, on the screen it stands on:
// its content may be made smaller than its layout would have it, so that
// at a large font no edge of it lies out of sight.
void FitOnScreen(QWidget *window);
