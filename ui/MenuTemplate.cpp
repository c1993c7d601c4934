#include "ui/MenuTemplate.h"

#include <wx/menu.h>

wxMenu* CreateTemplateMenu(const MenuTemplate& tmpl)
{
    auto* menu = new wxMenu;
    for (std::size_t i = 0; i < tmpl.count; ++i) {
        const MenuItemTemplate& item = tmpl.items[i];
        if (item.id == 0)
            menu->AppendSeparator();
        else {
            // The commands keep their template ids, which lie above the range wx checks menu
            // ids against (a limit of the Windows port); the item is made with a placeholder
            // id and then given its own.
            auto* entry = new wxMenuItem(menu, 1, wxString::FromUTF8(item.text));
            entry->SetId(item.id);
            menu->Append(entry);
        }
    }
    return menu;
}
