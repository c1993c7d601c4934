// Popup menus as tables, like the dialog templates: each item's command id (the wx id its
// handler is bound to) and text; id 0 is a separator.
#pragma once

#include <cstddef>

class wxMenu;

struct MenuItemTemplate {
    int id;
    const char* text; // UTF-8
};

struct MenuTemplate {
    int id;
    const MenuItemTemplate* items;
    std::size_t count;
};

// A new popup menu with the template's items; the caller owns it.
wxMenu* CreateTemplateMenu(const MenuTemplate& tmpl);
