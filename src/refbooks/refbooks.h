#pragma once
// What the other subsystems use of the reference books: the launchers of the
// main window's "Справочники" menu and the pickers of the entry dialogs.
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

void ShowArticleList(QWidget *parent);
void ShowAccountList(QWidget *parent);
void ShowCurrencyList(QWidget *parent);
void ShowProjectList(QWidget *parent);
void ShowContragentList(QWidget *parent);

// Pickers: the list window in select mode, audit columns hidden, narrowed to
// the name column, positioned on currentId sorted by name. The chosen row's
// id, or nothing when the picker was cancelled or refused.
std::optional<qint64> PickAccount(QWidget *parent, qint64 currentId);
std::optional<qint64> PickArticle(QWidget *parent, qint64 currentId);
std::optional<qint64> PickProject(QWidget *parent, qint64 currentId);
std::optional<qint64> PickCurrency(QWidget *parent, qint64 currentId);
std::optional<qint64> PickContragent(QWidget *parent, qint64 currentId);
