#include "ui/Strings.h"

#include <unordered_map>

namespace {

const std::unordered_map<int, const char*>& Table()
{
    static const std::unordered_map<int, const char*> table = {
        {IDS_ABOUTBOX_TEXT, "About..."},
        {IDS_MAIN_CAPTION, "OmbrelDVD Burner "},
        {IDS_COL_NUMBER, ""},
        {IDS_COL_TRACK, "  Track"},
        {IDS_COL_PREVIEW, "  Preview "},
        {IDS_COL_TITLE, "  Title "},
        {IDS_COL_LENGTH, "  Track length "},
        {IDS_TIP_MOVE_UP, "Move selected item to previous position"},
        {IDS_TIP_MOVE_DOWN, "Move selected item to next position"},
        {IDS_TIP_DELETE, "Remove selected item "},
        {IDS_TIP_PROPERTY, "Property"},
        {IDS_MOVIES_SIZE_START, "Movie files size - 0 MB"},
        {IDS_MOVIES_SIZE_PREFIX, "Movie files size - "},
        {IDS_MOVIES_SIZE_FORMAT, "%.02f MB "},
        {IDS_MENU_STYLE_FORMAT, "Menu Style - %s"},
        {IDS_TEMP_DIR_PREFIX, "Temporary directory: "},
        {IDS_HELP_TOPIC, "overview/overview.htm"},
        // Movie property pages
        {IDS_PLAYER_FAILED, "This movie cannot be played here. Choose the thumbnail moment with the slider."},
    };
    return table;
}

} // namespace

const char* LoadStringUtf8(int id)
{
    auto it = Table().find(id);
    return it == Table().end() ? "" : it->second;
}

wxString LoadString(int id)
{
    return wxString::FromUTF8(LoadStringUtf8(id));
}
