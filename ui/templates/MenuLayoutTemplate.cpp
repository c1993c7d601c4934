// The menu layout: the style and whether the header and footer lines are drawn.
#include <wx/defs.h>

#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// The list row holds no choices, so the dialog's code has to fill it; DropDownList allows picking
// but not typing. The check boxes step by 14, the second ending at 62 inside a group that ends at
// 69.
const ControlTemplate kControls[] = {
    {K::GroupBox, -1, "Layout", 7, 5, 166, 64, 0},
    {K::ComboBox, IDC_LAYOUT_STYLE, "", 15, 18, 150, 14, TS::TabStop | TS::DropDownList | TS::VScroll},
    {K::CheckBox, IDC_HEADER_LINE, "Header line", 15, 38, 100, 10, TS::TabStop},
    {K::CheckBox, IDC_FOOTER_LINE, "Footer line", 15, 52, 100, 10, TS::TabStop},
    {K::PushButton, wxID_OK, "OK", 69, 76, 50, 14, TS::TabStop | TS::DefaultButton},
    {K::PushButton, wxID_CANCEL, "Cancel", 123, 76, 50, 14, TS::TabStop},
};

} // namespace

// Cancel ends at 123 + 50 = 173, level with the group box.
const DialogTemplate g_tmplMenuLayoutDialog = {
    IDD_MENU_LAYOUT, "Menu layout", 180, 97, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
