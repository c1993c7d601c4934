// The About box: program icon and name, version, home page and support links.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// A row gives kind, id, text, x, y, width, height and style. Labels start at x 14 and their values
// at x 68, each pair sharing a y (48, 66 or 84), so move both together.
const ControlTemplate kControls[] = {
    {K::Custom, IDR_MAINFRAME, "", 14, 12, 21, 20, 0},
    {K::Static, -1, "OmbrelDVD Burner", 46, 18, 150, 10, 0},
    {K::Static, -1, "Version:", 14, 48, 50, 10, 0},
    {K::Static, IDC_ABOUT_VERSION, "Version serial", 68, 48, 132, 10, TS::Centre},
    {K::Static, -1, "HomePage:", 14, 66, 50, 10, 0},
    {K::Custom, IDC_ABOUT_HOMEPAGE, "HomePage", 68, 66, 132, 10, 0},
    {K::Static, -1, "Support:", 14, 84, 50, 10, 0},
    {K::Custom, IDC_ABOUT_SUPPORT, "Technology support", 68, 84, 132, 10, 0},
    {K::PushButton, IDC_ABOUT_OK, "OK", 82, 118, 50, 14, TS::TabStop | TS::DefaultButton},
};

} // namespace

// OK is centred: 82 + 50 / 2 = 107, half of 214. Changing the width means moving it.
const DialogTemplate g_tmplAboutDialog = {
    IDD_ABOUTBOX, "About", 214, 143, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
