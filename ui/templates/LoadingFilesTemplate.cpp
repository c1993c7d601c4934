// The loading dialog shown while movies are added.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// The status row has an id, so its text can be changed during loading; the notice below has -1 and
// stays fixed. There is no button row.
const ControlTemplate kControls[] = {
    {K::Static, IDC_LOADING_STATUS, "Check files...", 0, 8, 199, 8, TS::Centre},
    {K::Static, -1, "It will take serval minutes for some large file please wait...", 1, 24, 196, 19, TS::Centre},
};

} // namespace

// The notice ends at 24 + 19 = 43 of 49.
const DialogTemplate g_tmplLoadingFilesDialog = {
    IDD_LOADING_FILES, "Loading files", 199, 49, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
