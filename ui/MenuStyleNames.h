// The names of the three menu styles, by layout index.
#pragma once

#include <wx/string.h>

extern const wxString g_menuStyleNames[3];

// The name of the style the settings' layout index stands for (an index outside the
// three styles means the default style, as the settings read it).
const wxString& MenuStyleName(int layout);
