// The tip of the day: light bulb and heading, the tip, the start-up check box, Next and Close.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

const ControlTemplate kControls[] = {
    {K::GroupBox, -1, "", 7, 5, 220, 118, 0},
    {K::Custom, IDC_TIP_BULB, "", 14, 15, 24, 28, 0},
    {K::Static, -1, "Did you know", 44, 24, 176, 10, 0},
    {K::Static, IDC_TIP_TEXT, "Some String", 14, 50, 206, 62, 0},
    {K::CheckBox, IDC_TIP_STARTUP, "&Show Tips on StartUp", 7, 134, 100, 10, TS::TabStop},
    {K::PushButton, IDC_TIP_NEXT, "&Next Tip", 117, 131, 50, 14, TS::TabStop},
    {K::PushButton, IDC_TIP_CLOSE, "&Close", 177, 131, 50, 14, TS::TabStop | TS::DefaultButton},
};

} // namespace

const DialogTemplate g_tmplTipOfDayDialog = {
    IDD_TIP_OF_THE_DAY, "Tip of the Day", 234, 154, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
