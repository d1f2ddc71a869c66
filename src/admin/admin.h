#pragma once
// What the main window uses of the administration: the windows of its
// users, rights, language and registry commands. Each is shown modally and
// freed when it closes.
class QWidget;

void ShowUserList(QWidget *parent);
void ShowUserRights(QWidget *parent);
// The language list; when another language was chosen it is stored and made
// current. Returns whether the language changed (the caller retranslates).
bool ShowLanguageList(QWidget *parent);
void ShowFormList(QWidget *parent);
void ShowActionList(QWidget *parent);
