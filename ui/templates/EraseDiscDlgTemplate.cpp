// The erase disc dialog: the question, the quick-erase choice and the moving bar.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// The texts start at x 40 to clear the 24-wide box at x 10, which ends at 34. That box has id -1,
// so it cannot be told apart by id. No ends at 154 + 50 = 204, level with the bar's right edge.
const ControlTemplate kControls[] = {
    {K::PushButton, IDC_ERASE_YES, "Yes", 98, 92, 50, 14, TS::TabStop | TS::DefaultButton},
    {K::PushButton, IDC_ERASE_NO, "No", 154, 92, 50, 14, TS::TabStop},
    {K::Static, -1, "CD-RW is not empty, the writting can not proceed untill it is a blank disc.", 40, 10, 164, 18, 0},
    {K::Static, -1, "Do you want to erase the disc?", 40, 34, 164, 8, TS::Centre},
    {K::Custom, IDC_ERASE_PROGRESS, "", 10, 72, 194, 10, TS::Border},
    {K::CheckBox, IDC_ERASE_QUICK, "Quick erase disc", 40, 52, 120, 10, TS::TabStop},
    {K::Custom, -1, "", 10, 10, 24, 24, 0},
};

} // namespace

// The button row ends at 92 + 14 = 106 of 114.
const DialogTemplate g_tmplEraseDiscDialog = {
    IDD_ERASE_DISC_DIALOG, "Erase disc", 214, 114, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
