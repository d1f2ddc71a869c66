#pragma once
// Rights rows: a right per protected window and per command of it. Lookups
// that fail show the error and count as "no right".
#include <QString>

int GetFormIDByName(const QString &formName);
// The same lookup for callers that must stop on a failure: errors are thrown
// as DbError instead of being shown.
int FindFormIDByName(const QString &formName);
int GetActionIDByName(const QString &actionName, int formId);
void GetFormRight(int userId, int formId, int &right);
void GetActionRight(int userId, int actionId, int &right);
int GetFormRight(int userId, int formId);
int GetActionRight(int userId, int actionId);
bool IsRightGranted(int right);
// Update the (user, form) row when it exists, insert it otherwise.
// Return false (after showing the error) when nothing was stored.
bool SetFormRight(int userId, int formId, int right);
bool SetActionRight(int userId, int actionId, int right);
