// The menu background: a picture file or a colour.
#include <wx/defs.h>

#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// The browse button starts 3 units after the edit field, which ends at 15 + 190 = 205. The colour
// label has an id, unlike the picture label, so code can reach it. OK and Cancel use the standard
// ids, which wxDialog handles by itself.
const ControlTemplate kControls[] = {
    {K::GroupBox, -1, "Background", 7, 5, 226, 64, 0},
    {K::Static, -1, "Background picture:", 15, 18, 100, 8, 0},
    {K::Edit, IDC_BACKGROUND_PICTURE, "", 15, 29, 190, 13, TS::TabStop | TS::ClientEdge},
    {K::OwnerDrawButton, IDC_BROWSE_PICTURE, "", 208, 28, 15, 15, TS::TabStop},
    {K::Static, IDC_BACKGROUND_COLOR_LABEL, "Background color:", 15, 51, 70, 8, 0},
    {K::OwnerDrawButton, IDC_BACKGROUND_COLOR, "", 88, 48, 40, 14, TS::TabStop},
    {K::PushButton, wxID_OK, "OK", 129, 76, 50, 14, TS::TabStop | TS::DefaultButton},
    {K::PushButton, wxID_CANCEL, "Cancel", 183, 76, 50, 14, TS::TabStop},
};

} // namespace

// Cancel ends at 183 + 50 = 233, level with the group box's right edge.
const DialogTemplate g_tmplMenuBackgroundDialog = {
    IDD_MENU_BACKGROUND, "Menu backgound settings", 240, 97, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
