#pragma once
// Subsystems that live in libraries above the shell (debts, reports,
// exchange) plug into the main window at run time: each
// registers an installer before the window is created, and the window runs
// the installers after building its frame and before its first loads. An
// installer replaces a page's model and loader (TMainPage), binds command
// handlers (TMainWindow::SetHandler) and may add grid behaviour.
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TMainWindow;

using TMainExtension = std::function<void(TMainWindow &)>;

// Registering the same name again replaces the earlier installer.
void RegisterMainExtension(const QString &name, TMainExtension installer);
const std::vector<std::pair<QString, TMainExtension>> &MainExtensions();
