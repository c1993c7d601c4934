#include "ui/MenuTemplate.h"

#include <wx/menu.h>

wxMenu* CreateTemplateMenu(const MenuTemplate& tmpl)
{
    auto* menu = new wxMenu;
    for (std::size_t i = 0; i < tmpl.count; ++i) {
        const MenuItemTemplate& item = tmpl.items[i];
        if (item.id == 0)
            menu->AppendSeparator();
        else
            menu->Append(item.id, wxString::FromUTF8(item.text));
    }
    return menu;
}
