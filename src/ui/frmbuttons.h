#pragma once
// The OK / Cancel pair every dialog of the program ends with: "ОК" (the
// default button) and "Отмена", named btnOK and btnCancel so that tests and
// translations find them, right-aligned in the returned row.
class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

// Creates both buttons; OK is connected to accept() only when connectAccept
// is set (dialogs with their own OK handler connect it themselves); Cancel
// always rejects.
QHBoxLayout *MakeOkCancelRow(QDialog *dialog, QPushButton *&btnOK, QPushButton *&btnCancel,
                             bool connectAccept = true);

// A result window: the grid over a 54 pixel panel with "OK" (btnOK, the
// default, accepting) in its middle, without margins. The panel is returned
// in `panel`, the button in `btnOK`.
void ArrangeGridOverOkPanel(QDialog *dialog, QWidget *grid, QWidget *&panel, QPushButton *&btnOK);
