// The menu designer: the banner's place, the preview and the buttons of the three settings.
#include <wx/defs.h>

#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

const ControlTemplate kControls[] = {
    {K::Static, IDC_BANNER_PLACE, "", 0, 0, 397, 40, TS::Hidden},
    {K::EtchedHorz, -1, "", 0, 0, 398, 1, 0},
    {K::EtchedHorz, -1, "", 0, 41, 398, 1, 0},
    {K::GroupBox, -1, "", 5, 45, 305, 234, 0},
    {K::Custom, IDC_MENU_PREVIEW, "Static", 10, 55, 295, 219, 0},
    {K::PushButton, IDC_DESIGN_LAYOUT, "Layout", 320, 55, 70, 16, TS::TabStop},
    {K::PushButton, IDC_DESIGN_BACKGROUND, "Background", 320, 77, 70, 16, TS::TabStop},
    {K::PushButton, IDC_DESIGN_TEXT, "Text", 320, 99, 70, 16, TS::TabStop},
    // Why the background picture is not drawn; shown only then.
    {K::Static, IDC_BACKGROUND_PROBLEM, "", 316, 125, 78, 130, TS::Hidden},
    {K::PushButton, wxID_OK, "Exit", 320, 263, 70, 16, TS::TabStop | TS::DefaultButton},
};

} // namespace

const DialogTemplate g_tmplDesignMenuDialog = {
    IDD_DESIGN_MENU, "Design menu", 398, 283, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
