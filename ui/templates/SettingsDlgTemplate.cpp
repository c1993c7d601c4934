// The settings dialog: the temporary folder with its free space, and the burn options.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// Shared by the five burn option check boxes.
constexpr unsigned kCheck = TS::TabStop;

// The folder is a Static row, so it cannot be typed into; Browse is the control beside it for
// choosing another. Check boxes step by 15 from y 101 to 161. A sixth at 176 would end at 186,
// past the group's end at 87 + 92 = 179. OK and Cancel have their own ids, so wxDialog's standard
// handling does not apply and the dialog must bind them.
const ControlTemplate kControls[] = {
    {K::GroupBox, -1, "Temporary directory(VIDEO_TS,AUDIO_TS)", 7, 7, 279, 74, 0},
    {K::Static, IDC_SET_TEMP_PATH, "", 15, 22, 207, 14, TS::StaticEdge},
    {K::OwnerDrawButton, IDC_SET_BROWSE, "Browse", 228, 21, 50, 16, TS::TabStop},
    {K::Static, -1, "Free disk space avaible to store temporary files:", 15, 45, 263, 10, 0},
    {K::Static, IDC_SET_FREE_SPACE, "", 15, 59, 263, 12, 0},
    {K::GroupBox, -1, "Data options", 7, 87, 279, 92, 0},
    {K::CheckBox, IDC_SET_BURN_PROOF, "Use Buffer Protection (Burn Proof,JustLink,etc.)", 15, 101, 263, 10, kCheck},
    {K::CheckBox, IDC_SET_CACHE_IMAGE, "Cache Image Before Writing (CDR/W Only)", 15, 116, 263, 10, kCheck},
    {K::CheckBox, IDC_SET_DVD_HIGH, "DVD High Compatibility (Write at least 1GB)", 15, 131, 263, 10, kCheck},
    {K::CheckBox, IDC_SET_AUTO_VERIFY, "Auto-Verify File Data After Burning", 15, 146, 263, 10, kCheck},
    {K::CheckBox, IDC_SET_DELETE_TEMP, "Delete temporary files(VIDEO_TS,AUDIO_TS directory)", 15, 161, 263, 10, kCheck},
    {K::PushButton, IDC_SET_OK, "OK", 176, 187, 50, 14, TS::TabStop | TS::DefaultButton},
    {K::PushButton, IDC_SET_CANCEL, "Cancel", 236, 187, 50, 14, TS::TabStop},
};

} // namespace

// Cancel ends at 236 + 50 = 286, level with both groups.
const DialogTemplate g_tmplSettingsDialog = {
    IDD_SETTINGS_DIALOG, "Settings...", 293, 208, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
