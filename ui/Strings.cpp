/*
 * Maps the numeric ids of StringId to the program's English texts, along with a few paths and
 * addresses, and hands them out in two forms. Both public functions end in the same lookup:
 * LoadString calls LoadStringUtf8, which searches the map that Table returns. The map is built on
 * the first lookup and does not change afterwards, so no set-up call is needed. An id without an
 * entry gives an empty text, not an error.
 */
#include "ui/Strings.h"

#include <unordered_map>

namespace {

// The function-local static is built on first use, so a lookup made while another file's static
// objects are still being initialised finds a full table. The language runs that build once even
// when several threads arrive together.
const std::unordered_map<int, const char*>& Table()
{
    // The keys are plain ints, so ids must stay distinct across the groups of the enum: of two
    // entries with one value only one would be kept, without a warning. The burn ids run from 1800
    // to 1817 and the erase ids start at 1820, which leaves room for two more burn ids.
    // Placeholders must match the code that fills them: IDS_SET_FREE_SPACE_FORMAT receives the
    // drive first and the size second, so a rewording has to keep that order.
    static const std::unordered_map<int, const char*> table = {
        {IDS_ABOUTBOX_TEXT, "About..."},
        // Tip of the day
        {IDS_TIP_DID_YOU_KNOW, "Did you know..."},
        {IDS_TIP_FILE_ABSENT, "Tips file does not exist in the prescribed directory"},
        {IDS_TIP_FILE_TROUBLE, "Trouble reading the tips file"},
        {IDS_TIP_FILE_NO_TIPS, "The tips file holds no tips."},
        // Settings dialog
        {IDS_SET_BROWSE_TIP, "As large as possible free diskspace to store temporay files before burning"},
        {IDS_SET_BROWSE_TITLE, "Select a folder that photos stored"},
        {IDS_SET_FREE_SPACE_FORMAT, "Free disk space in %s is %sMB"},
        {IDS_SET_FREE_SPACE_UNKNOWN, "Free disk space in %s cannot be determined"},
        {IDS_SET_CAPTION, "Settings..."},
        {IDS_MAIN_CAPTION, "OmbrelDVD Burner "},
        {IDS_PROP_SHEET_TITLE, "Movie properties"},
        {IDS_PROP_SHEET_TITLE_FORMAT, "Movie properties - %s"},
        {IDS_MAIN_CLOSE_QUESTION, "Close OmbrelDVD?\n\nThe movie list is not kept: its movies, titles and thumbnail moments are gone."},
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
        // Menu designer and its dialogs
        {IDS_NO_VIDEO_FILES, "No video files, please click \"Add\" button to select video files first."},
        {IDS_LAYOUT_STYLE_6, "6 Thumbnails style"},
        {IDS_LAYOUT_STYLE_8, "8 Thumbnails style"},
        {IDS_LAYOUT_STYLE_12, "12 Thumbnails style"},
        {IDS_SELECT_BACKGROUND, "Select background picture"},
        {IDS_BACKGROUND_NOT_DRAWN_FORMAT, "The background picture \"%s\" is not drawn: %s. The menu shows the background colour."},
        {IDS_TIP_HEADER_FONT, "Set header text font, size, color."},
        {IDS_TIP_FOOTER_FONT, "Set footer text font, size, color."},
        {IDS_TIP_NORMAL_FONT, "Set normal stats title text font, color."},
        {IDS_TIP_HIGHLIGHT_FONT, "Set highlighted stats title text font, color."},
        {IDS_TIP_SELECT_FONT, "Set selected stats title text font, color."},
        // Burn dialog
        {IDS_BURN_INIT_FAILED, "Drives Cannot be initialized...Contact support!\n"},
        {IDS_BURN_INIT_ERROR, "error: %s"},
        {IDS_BURN_NO_DRIVES, "There are no compatible CD/DVD-RW drives reported.\nSome older CDR drives are not currently supported.\n"},
        {IDS_BURN_NOT_SUPPORT, "not support"},
        {IDS_BURN_NO_MEDIA, "No media loaded"},
        {IDS_BURN_DVD_CAPACITY, "4482.63 MB"},
        {IDS_BURN_FAIL_NO_MEDIA, "Failing prepare to burn disc - no media loaded"},
        {IDS_BURN_FAIL_NOT_DVD, "Failing prepare to burn disc - Does not support CD-R"},
        {IDS_BURN_DISC_EMPTY, "Disc is empty."},
        {IDS_BURN_FIND_DRIVER, "Find driver [%s]"},
        {IDS_BURN_SELECT_DRIVER, "Select driver [%s]"},
        {IDS_BURN_IMAGE_RECORDER, "Image Recorder"},
        {IDS_BURN_ISO_FILTER, "ISO image|*.iso;*.ISO"},
        {IDS_BURN_ISO_DEFAULT, "default.iso"},
        {IDS_BURN_ISO_TITLE, "Save the ISO image"},
        {IDS_BURN_ERASE_DONE, "Erase disc successfully complete!"},
        {IDS_BURN_ERASE_ERROR, "Erase disc error: "},
        {IDS_BURN_ERASE_FAILED, "Erase disc error!"},
        // Erase disc dialog
        {IDS_ERASE_ENTIRE_QUESTION, "The entire disc will be erased sector by sector,Not\n using QuickErase can take 15 minutes or more.\n\n            Use entile erase?"},
        {IDS_ERASE_CAPTION, "OmbrelDVD"},
        {IDS_ERASE_REFUSED, "Erase disc error: %s"},
        // Adding movies
        {IDS_ADD_FILTER, "Mpeg files (*.MPEG; *.MPG; *.mpeg; *.mpg)|*.MPEG;*.MPG;*.mpeg;*.mpg|avi files (*.avi)|*.avi;*.AVI"},
        {IDS_ADD_TITLE, "Add mpeg files to moives list"},
        {IDS_ADD_CHECKING, "Checking files..."},
        {IDS_ADD_LOADING_FORMAT, "Loading files... (%d of %d)"},
        {IDS_ADD_NOT_A_MOVIE_FORMAT, "%s can not be added to the movie list: %s."},
        {IDS_DECODER_URL, "https://packages.debian.org/bookworm/gstreamer1.0-libav"},
        {IDS_CODECS_URL, "https://packages.debian.org/bookworm/libavcodec-extra"},
    };
    return table;
}

} // namespace

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed. It is not null even for an unknown id, so a caller can build a std::string from it
// directly.
const char* LoadStringUtf8(int id)
{
    // The map is const, so operator[], which would insert a missing id, is not available here.
    auto it = Table().find(id);
    return it == Table().end() ? "" : it->second;
}

// Decodes explicitly as UTF-8, because building a wxString from a plain char pointer uses the
// current locale's encoding and could damage non-ASCII text.
wxString LoadString(int id)
{
    return wxString::FromUTF8(LoadStringUtf8(id));
}
