#pragma once
// Names of any length in a window of a fixed size. A name may be as long as
// its column holds (255 characters); a list or field sized to show it whole
// would push its window past the screen's edge. So a list's face, and a
// field the user is not editing, show the start of a long name ended by "…",
// and the whole name is their tool tip (an item of an open list too).
#include <QString>

class QComboBox;
class QHelpEvent;
class QLabel;
class QLineEdit;
class QWidget;

// The list keeps the width its minimum contents length gives (20 characters
// when it had none), whatever its names; an editable list's field elides as
// a field does.
void ElideAtEnd(QComboBox *list);
// The same without touching the list's size: its face and the items of its
// open list (which Qt cuts in the middle) end a name that does not fit by
// "…". The window rules give it to every list.
void ElideItemsAtEnd(QComboBox *list);
// The field shows the start of its text while it has no focus; with the
// focus it scrolls as it always does.
void ElideAtEnd(QLineEdit *field);

// Whether the widget elides so.
bool ElidesAtEnd(const QWidget *widget);
// The text the widget shows now: its whole text, or the start of it ended
// by "…" when that does not fit (a list's face, a field without the focus).
QString ShownText(const QWidget *widget);

// A label of a fixed width (the status bar's user) shows the start of its
// text ended by "…" when the text does not fit, and the whole text as tip.
void ElideAtEnd(QLabel *label);
// The same within at most `chars` average characters, whatever the room its
// layout has: a label that shows a name (a currency's, up to 255
// characters) never widens its window past that.
void ElideAtEnd(QLabel *label, int chars);
// Whether the label's text is a line of plain text that can end in "…"
// (not wrapped, not rich text): the window rules elide every such label of
// the program's own windows.
bool ElidesPlainLabel(const QLabel *label);

// A tool tip as it is shown: a text wider than a third of the screen
// becomes rich text that may break anywhere in a long word, so the tip
// wraps within the screen instead of running past its edge.
QString WrappedToolTip(const QString &tip, const QWidget *widget);
// Shows the tip the help event asks for wrapped so, when it needs it; false
// when Qt's own showing serves. The window rules run it for every widget.
bool ShowWrappedToolTip(QWidget *widget, QHelpEvent *help);
