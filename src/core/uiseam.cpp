/*
 * Holds the installed UiSeam in a file-level pointer that ui() hands out. ui() aborts when no seam
 * is installed, so hasUi() lets callers check first.
 */
#include "uiseam.h"

#include <cstdlib>
#include <cstdio>

namespace {
UiSeam *g_ui = nullptr;
}

namespace {
// The default progress never stops the work.
class GoOnProgress : public UiProgress {
public:
    bool step(int, int) override { return true; }
};
} // namespace

std::unique_ptr<UiProgress> UiSeam::progress(QWidget *, const QString &)
{
    return std::make_unique<GoOnProgress>();
}

UiSeam &ui()
{
    if (!g_ui) {
        std::fputs("No user-interface seam installed\n", stderr);
        std::abort();
    }
    return *g_ui;
}

void setUi(UiSeam *seam)
{
    g_ui = seam;
}

bool hasUi()
{
    return g_ui != nullptr;
}
