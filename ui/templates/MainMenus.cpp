// The main window's three context menus.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

// The {0, nullptr} entry carries neither command nor text, yet it counts as an entry: this array
// has 5.
const MenuItemTemplate kRowItems[] = {
    {ID_MOVE_UP, "Move up"}, {ID_MOVE_DOWN, "Move down"}, {ID_DELETE, "Delete"}, {0, nullptr}, {ID_PROPERTY, "Property"},
};
// Each skin has its own command id, "None" included.
const MenuItemTemplate kSkinItems[] = {
    {ID_SKIN_NONE, "None"}, {ID_SKIN_DEVIOR, "Devior"}, {ID_SKIN_XPLUS, "X-plus"}, {ID_SKIN_KROMO, "Kromo"},
};
const MenuItemTemplate kHelpItems[] = {
    {ID_HELP_CONTENT, "Help content"}, {ID_ABOUT, "About..."}, {ID_TECH_SUPPORT, "Tech support"}, {0, nullptr},
    {ID_TIP_OF_THE_DAY, "Tip of the day"},
};

// Takes the array by reference, so N comes from its type; passing a pointer fails to compile
// instead of giving a wrong count.
template <std::size_t N>
constexpr std::size_t Count(const MenuItemTemplate (&)[N]) { return N; }

} // namespace

// The count goes along because the array's length is lost once it is held as a pointer.
const MenuTemplate g_menuRow = {IDR_ROW_MENU, kRowItems, Count(kRowItems)};
const MenuTemplate g_menuSkin = {IDR_SKIN_MENU, kSkinItems, Count(kSkinItems)};
const MenuTemplate g_menuHelp = {IDR_HELP_MENU, kHelpItems, Count(kHelpItems)};
