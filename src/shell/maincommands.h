#pragma once
// The main window's command list: every command under its name with the
// caption, icon and hint of the window description. Placement on tool bars,
// menus and popups is the layout's business (mainlayout.cpp).
#include <QString>
#include <vector>

struct TCommandDef {
    const char *Name;
    const char *Caption;
    int Icon; // -1: none
    const char *Hint;
};

const std::vector<TCommandDef> &MainCommandDefs();
// The icon of a command, for buttons elsewhere that do the same (-1: none).
int MainCommandIcon(const char *name);

// Commands of each page with their registry names, grouped as the rights
// step groups them; each group is followed by its separator.
struct TRightsGroup {
    const char *FormName;
    std::vector<std::pair<const char *, const char *>> Commands; // registry name, command
    const char *Separator;
};

const std::vector<TRightsGroup> &MainRightsGroups();
