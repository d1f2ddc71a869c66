#pragma once
// What the two import windows share: the "File:" box, their buttons, the
// file choice and the English texts of both; and the busy run that the
// import and the export windows share.
#include <QString>

#include <functional>

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// A box (GroupBox2) with the blue "Файл:" caption, the chosen path (shown,
// not typed) and the "..." button that chooses it.
QGroupBox *MakeFileBox(QWidget *parent, QLabel *&lblCatalog, QLineEdit *&edtPath, QToolButton *&btnRef);
// A 115 by 25 button that Enter does not press.
QPushButton *MakeImportButton(QWidget *parent, const char *name, const QString &text);
// The file dialog, starting on `fileName` in the working folder; a chosen
// file replaces the path, a cancelled dialog keeps it.
void ChooseImportFile(QWidget *parent, QLineEdit *edtPath, const QString &fileName, const QString &filter);
// The English title and texts, in an English session.
void TranslateImportWindow(QDialog *dialog, QLabel *lblCatalog, QPushButton *btnImport, QPushButton *btnClose);
// Runs the work under the busy cursor (in a GUI session); an error is
// shown and gives false, the cursor restored either way.
bool RunBusy(const std::function<void()> &work);
