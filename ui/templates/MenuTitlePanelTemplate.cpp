// The banner at the top of the menu designer: a title and one line of guidance.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

const ControlTemplate kControls[] = {
    {K::Custom, IDC_BANNER_TITLE, "My Video DVD Menu", 10, 6, 250, 12, 0},
    {K::Custom, IDC_BANNER_TEXT, "You can change the look of menu by click layout, background, text buttons", 10, 23,
     380, 10, 0},
};

} // namespace

const DialogTemplate g_tmplMenuTitlePanel = {
    IDD_MENU_TITLE_PANEL, "", 400, 43, "MS Sans Serif", 8, TDS::Child,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
