/*
 * Keeps named extension installers in one function-local static list, in first-registration order;
 * registering a known name again swaps its installer in place and keeps its position.
 */
#include "mainextension.h"

namespace {
std::vector<std::pair<QString, TMainExtension>> &registry()
{
    static std::vector<std::pair<QString, TMainExtension>> r;
    return r;
}
} // namespace

void RegisterMainExtension(const QString &name, TMainExtension installer)
{
    for (auto &e : registry()) {
        if (e.first == name) {
            e.second = std::move(installer);
            return;
        }
    }
    registry().emplace_back(name, std::move(installer));
}

const std::vector<std::pair<QString, TMainExtension>> &MainExtensions()
{
    return registry();
}
