// The program's icons: drawn as SVG files in the program folder's "icons" folder and handed
// out by resource id.
#pragma once

#include <string>

#include <wx/bmpbndl.h>

// The file name (below icons/) of an icon resource, or empty for an unknown id.
std::string IconResourceFile(int id);
// The icon at any size (empty bundle for an unknown id or a missing file).
wxBitmapBundle LoadIconBundle(int id);
// Lets the controls load icons by resource id from the program folder.
void InstallIconResources();
