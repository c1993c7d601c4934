// The menu texts: header and footer with their shadows, and the fonts of every text.
#include <wx/defs.h>

#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

const ControlTemplate kControls[] = {
    {K::GroupBox, -1, "Text content", 7, 5, 246, 120, 0},
    {K::Static, -1, "Shadow", 200, 16, 30, 8, 0},
    {K::Static, -1, "Header:", 15, 31, 40, 8, 0},
    {K::Edit, IDC_HEADER_TEXT, "", 57, 28, 118, 13, TS::TabStop | TS::ClientEdge},
    {K::OwnerDrawButton, IDC_HEADER_FONT, "", 179, 27, 15, 15, TS::TabStop},
    {K::CheckBox, IDC_HEADER_SHADOW, "", 203, 29, 10, 10, TS::TabStop},
    {K::OwnerDrawButton, IDC_HEADER_SHADOW_COLOR, "", 217, 27, 15, 15, TS::TabStop},
    {K::Static, -1, "Footer:", 15, 50, 40, 8, 0},
    {K::Edit, IDC_FOOTER_TEXT, "", 57, 47, 118, 13, TS::TabStop | TS::ClientEdge},
    {K::OwnerDrawButton, IDC_FOOTER_FONT, "", 179, 46, 15, 15, TS::TabStop},
    {K::CheckBox, IDC_FOOTER_SHADOW, "", 203, 48, 10, 10, TS::TabStop},
    {K::OwnerDrawButton, IDC_FOOTER_SHADOW_COLOR, "", 217, 46, 15, 15, TS::TabStop},
    {K::EtchedHorz, -1, "", 15, 67, 230, 1, 0},
    {K::Static, -1, "Button normal:", 15, 78, 80, 8, 0},
    {K::OwnerDrawButton, IDC_NORMAL_FONT, "", 100, 75, 15, 15, TS::TabStop},
    {K::Static, -1, "Button highlighted:", 15, 94, 80, 8, 0},
    {K::OwnerDrawButton, IDC_HIGHLIGHT_FONT, "", 100, 91, 15, 15, TS::TabStop},
    {K::Static, -1, "Button selected:", 15, 110, 80, 8, 0},
    {K::OwnerDrawButton, IDC_SELECT_FONT, "", 100, 107, 15, 15, TS::TabStop},
    {K::PushButton, wxID_OK, "OK", 149, 132, 50, 14, TS::TabStop | TS::DefaultButton},
    {K::PushButton, wxID_CANCEL, "Cancel", 203, 132, 50, 14, TS::TabStop},
};

} // namespace

// The group box ends at 5 + 120 = 125 and the buttons start at 132, so another button-state line
// needs a taller group and dialog.
const DialogTemplate g_tmplMenuTextDialog = {
    IDD_MENU_TEXT, "Menu text settings", 260, 153, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
