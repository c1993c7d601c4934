/*
 * Turns a menu layout index into its display name; indexes outside 0 to 2 take the default.
 */
#include "ui/MenuStyleNames.h"

#include "engine/settings/AppSettings.h"

const wxString g_menuStyleNames[3] = {"6 Thumbnail", "8 Thumbnail", "12 Thumbnail"};

const wxString& MenuStyleName(int layout)
{
    return g_menuStyleNames[(layout >= 0 && layout <= 2) ? layout : CAppSettings::kDefaultLayout];
}
