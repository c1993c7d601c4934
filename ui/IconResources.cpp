/*
 * Turns resource ids into bitmaps through a fixed table of file names below the program folder.
 * LoadIconBundle joins the folder and the name and picks a nominal size; the installed provider
 * turns the bundle into one bitmap of the size a control asks for. An unknown id or a missing file
 * gives an empty result, not an error.
 */
#include "ui/IconResources.h"

#include <wx/filename.h>

#include "controls/ControlResources.h"
#include "engine/Utilities.h"
#include "ui/Resource.h"

std::string IconResourceFile(int id)
{
    switch (id) {
    case IDR_MAINFRAME: return "app.svg";
    case IDI_ADD: return "add.svg";
    case IDI_MENU: return "menu.svg";
    case IDI_BURN: return "burn.svg";
    case IDI_SKIN: return "skin.svg";
    case IDI_SETTING: return "setting.svg";
    case IDI_HELP: return "help.svg";
    case IDI_HOME: return "home.svg";
    case IDI_DELETE: return "delete.svg";
    case IDI_MOVE_DOWN: return "movedown.svg";
    case IDI_MOVE_UP: return "moveup.svg";
    case IDI_PROPERTY: return "property.svg";
    // Burn dialog
    case IDI_DRIVE: return "drive.svg";
    case IDI_DISC_FILE: return "disc.svg";
    // Menu designer
    case IDI_FOLDER: return "folder.svg";
    case IDI_FONT_TEXT: return "fonttext.svg";
    case IDB_MENU_BANNER: return "banner.svg";
    default: return {};
    }
}

wxBitmapBundle LoadIconBundle(int id)
{
    const std::string file = IconResourceFile(id);
    if (file.empty())
        return {};
    const wxString path = wxString::FromUTF8(GetAppDir() + "icons/" + file);
    if (!wxFileName::FileExists(path))
        return {};
    // The designer's banner is a picture of its own size.
    if (id == IDB_MENU_BANNER)
        return wxBitmapBundle::FromSVGFile(path, wxSize(602, 65));
    // The side-button icons are drawn on a 16-unit grid, the others on 48.
    const bool small = id == IDI_DELETE || id == IDI_MOVE_DOWN || id == IDI_MOVE_UP || id == IDI_PROPERTY ||
                       id == IDI_FOLDER || id == IDI_FONT_TEXT;
    // This is the default size of the bundle, used when a caller names none; being SVG, the icon
    // can still be rendered at other sizes.
    return wxBitmapBundle::FromSVGFile(path, small ? wxSize(16, 16) : wxSize(48, 48));
}

void InstallIconResources()
{
    // The file is read again at each request, as nothing is cached here.
    SetResourceImageProvider([](int id, const wxSize& size) -> wxBitmap {
        wxBitmapBundle bundle = LoadIconBundle(id);
        if (!bundle.IsOk())
            return wxNullBitmap;
        // Both sides must be positive for the request to count: a size of 0 by 16 for IDI_ADD
        // yields the default 48 by 48.
        return bundle.GetBitmap(size.x > 0 && size.y > 0 ? size : bundle.GetDefaultSize());
    });
}
