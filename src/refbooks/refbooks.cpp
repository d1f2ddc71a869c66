#include "refbooks.h"

// Placeholders until the list windows land.
void ShowArticleList(QWidget *) {}
void ShowAccountList(QWidget *) {}
void ShowCurrencyList(QWidget *) {}
void ShowProjectList(QWidget *) {}
void ShowContragentList(QWidget *) {}

std::optional<qint64> PickAccount(QWidget *, qint64) { return std::nullopt; }
std::optional<qint64> PickArticle(QWidget *, qint64) { return std::nullopt; }
std::optional<qint64> PickProject(QWidget *, qint64) { return std::nullopt; }
std::optional<qint64> PickCurrency(QWidget *, qint64) { return std::nullopt; }
std::optional<qint64> PickContragent(QWidget *, qint64) { return std::nullopt; }
