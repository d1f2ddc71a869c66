#include "uiseam.h"

#include <cstdlib>
#include <cstdio>

namespace {
UiSeam *g_ui = nullptr;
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
