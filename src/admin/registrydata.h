#pragma once
// The registry of protected windows (FORM) and their commands (ACTION)
// without windows: the lists, the writes of their dialogs, and the language
// list. Registry texts are stored cut to their columns' length, never inside
// a character.
#include "refbookdata.h"

#include <QString>

QString RegistryText(const QString &typed);
// What a registry name or description keeps, in bytes of UTF-8: the
// registry's four texts have one length (FormTable(), ActionTable()).
int RegistryTextBytes();

// The form list, by description.
ListQuery FormListQuery();
// The command list with its form's description (FORMDESC), by form; only the
// commands of one form when formId is neither 0 nor -1.
ListQuery ActionListQuery(qint64 formId);

qint64 InsertForm(const QString &description, const QString &formName);
void UpdateForm(qint64 id, const QString &description, const QString &formName);
// The form's commands and the rights rows that point to it stay.
void DeleteForm(qint64 id);

qint64 InsertAction(const QString &description, const QString &actionName, qint64 formId);
// A command keeps its form.
void UpdateAction(qint64 id, const QString &description, const QString &actionName);
void DeleteAction(qint64 id);

// An edit of a registry row writes only when one of its two texts, cut,
// differs from the old one beyond blanks at its ends.
bool RegistryChanged(const QString &oldDescription, const QString &oldName, const QString &description,
                     const QString &name);

// The languages, by id.
ListQuery LanguageListQuery();
// Makes the chosen language the main one when it is a language and not the
// current one. Returns whether the language changed (errors are shown).
bool SwitchLanguage(int chosenId);
