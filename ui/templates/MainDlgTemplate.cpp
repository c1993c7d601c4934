// The main window: toolbar, movie list with its side buttons, disc time gauge, status line.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// Shared by the toolbar buttons, so a style change here reaches all seven.
constexpr unsigned kToolbar = TS::TabStop | TS::Centre | TS::Transparent;
// The side buttons leave out Centre and Transparent.
constexpr unsigned kSide = TS::TabStop;

// Toolbar buttons are 44 wide and step by 46: 7, 53, 99, 145, and again 287, 333; Skin at 196
// follows the vertical line at 192. Side buttons step by 22 from y 65. IDC_VIDEO_EDIT starts
// hidden at a spot inside Help's rectangle, so it would cover part of that button if shown there.
// The gauge is a disabled button, which lets code draw it while it takes no clicks.
const ControlTemplate kControls[] = {
    {K::OwnerDrawButton, IDC_ADD, "Add", 7, 2, 44, 44, kToolbar},
    {K::OwnerDrawButton, IDC_MENU, "Menu", 53, 2, 44, 44, kToolbar},
    {K::OwnerDrawButton, IDC_BURN, "Burn", 99, 2, 44, 44, kToolbar},
    {K::OwnerDrawButton, IDC_SETTING, "Setting", 145, 2, 44, 44, kToolbar},
    {K::OwnerDrawButton, IDC_SKIN, "Skin", 196, 2, 44, 44, kToolbar},
    {K::OwnerDrawButton, IDC_HELP, "Help", 333, 2, 44, 44, kToolbar},
    {K::EtchedHorz, -1, "", 3, 50, 397, 1, 0},
    {K::ListView, IDC_MOVIE_LIST, "", 7, 53, 374, 200,
     TS::Report | TS::SingleSel | TS::ShowSelAlways | TS::Border | TS::TabStop | TS::ClientEdge},
    {K::Custom, IDC_VIDEO_EDIT, "", 365, 16, 10, 16, TS::TabStop | TS::Hidden},
    {K::Static, IDC_MENU_STYLE, "", 7, 277, 110, 13, TS::StaticEdge},
    {K::Static, IDC_MOVIES_SIZE, "", 118, 277, 133, 13, TS::StaticEdge},
    {K::Static, IDC_TEMP_DIR, "", 252, 277, 149, 13, TS::StaticEdge},
    {K::EtchedVert, -1, "", 192, 3, 1, 44, 0},
    {K::OwnerDrawButton, IDC_HOME, "Home", 287, 2, 44, 44, kToolbar},
    {K::OwnerDrawButton, IDC_MOVE_UP, "", 384, 65, 16, 17, kSide},
    {K::OwnerDrawButton, IDC_MOVE_DOWN, "", 384, 87, 16, 17, kSide},
    {K::OwnerDrawButton, IDC_DELETE, "", 384, 109, 16, 17, kSide},
    {K::OwnerDrawButton, IDC_PROPERTY, "", 384, 131, 16, 17, kSide},
    {K::OwnerDrawButton, IDC_GAUGE, "", 7, 254, 373, 20, TS::Flat | TS::Disabled | TS::StaticEdge},
};

} // namespace

// The one template in this set with AppWindow. The status fields end at 277 + 13 = 290 of 293.
const DialogTemplate g_tmplMainDialog = {
    IDD_MAIN_DIALOG, "OmbrelDVD Burner", 404, 293, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame | TDS::AppWindow,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
