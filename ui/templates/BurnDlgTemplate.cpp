// The burn dialog: drive list, medium information, status line and bar, elapsed time, event
// log and the command buttons.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// Start begins disabled, so the dialog's code has to enable it before a burn can be started. The
// movie size label and value begin hidden on the media type line; the label starts at x 150 while
// the media type value runs to 78 + 120 = 198, so showing them there would overlap it. The log
// box, 14 to 286 across and 135 to 216 down, sits inside its group, which ends at 293 and 222.
const ControlTemplate kControls[] = {
    {K::GroupBox, -1, "CD-RW or DVD-RW Driver", 7, 4, 286, 32, 0},
    {K::Custom, IDC_COMBO_DRIVES, "", 66, 16, 220, 14, TS::TabStop | TS::DropDownList | TS::VScroll},
    {K::Static, -1, "Select driver", 14, 19, 50, 8, 0},
    {K::GroupBox, -1, "Event log", 7, 124, 286, 98, 0},
    {K::PushButton, IDC_BURN_START, "Start", 189, 230, 50, 14, TS::TabStop | TS::Disabled},
    {K::PushButton, IDC_BURN_CLOSE, "Close", 243, 230, 50, 14, TS::TabStop},
    {K::Static, IDC_BURN_STATUS, "Create DVD Progress...", 9, 90, 200, 8, 0},
    {K::Custom, IDC_BURN_PROGRESS, "", 7, 100, 286, 10, TS::Border},
    {K::GroupBox, -1, "CD-RW or DVD-RW driver infomation", 7, 40, 286, 44, 0},
    {K::EtchedHorz, -1, "", 7, 225, 286, 1, 0},
    {K::Static, -1, "Burning movie files size:", 150, 54, 80, 8, TS::Hidden},
    {K::Custom, IDC_BURN_MOVIE_SIZE, "NULL", 234, 54, 52, 8, TS::Hidden},
    {K::Static, -1, "Total capacity:", 14, 68, 60, 8, TS::Right},
    {K::Custom, IDC_BURN_CAPACITY, "NULL", 78, 68, 120, 8, 0},
    {K::Static, -1, "Media type:", 14, 54, 60, 8, TS::Right},
    {K::Custom, IDC_BURN_MEDIA_TYPE, "DVD+RW", 78, 54, 120, 8, 0},
    {K::Custom, IDC_BURN_LOG, "", 14, 135, 272, 81,
     TS::Border | TS::VScroll | TS::TabStop},
    {K::PushButton, IDC_BURN_REFRESH, "Refresh", 7, 230, 50, 14, TS::TabStop},
    {K::PushButton, IDC_BURN_ERASE, "Erase", 61, 230, 50, 14, TS::TabStop},
    {K::Static, IDC_BURN_ELAPSED, "", 193, 112, 100, 8, TS::Right},
};

} // namespace

// Contents run from x 7 to 7 + 286 = 293, leaving 7 on each side of the 300 width. The buttons end
// at 230 + 14 = 244 of 250.
const DialogTemplate g_tmplBurnDialog = {
    IDD_BURN_DIALOG, "Burn disc", 300, 250, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
