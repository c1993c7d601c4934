// The program's string table: every text the windows show that is not part of a dialog or
// menu template.
#pragma once

#include <wx/string.h>

enum StringId : int {
    IDS_ABOUTBOX_TEXT = 101, // the system-menu item of the About box

    // Tip of the day
    IDS_TIP_DID_YOU_KNOW = 104,
    IDS_TIP_FILE_ABSENT = 105,
    IDS_TIP_FILE_TROUBLE = 106,
    IDS_TIP_FILE_NO_TIPS = 1500,

    // Settings dialog
    IDS_SET_BROWSE_TIP = 1510,
    IDS_SET_BROWSE_TITLE,
    IDS_SET_FREE_SPACE_FORMAT,
    IDS_SET_FREE_SPACE_UNKNOWN,
    IDS_SET_CAPTION,

    // Main window
    IDS_MAIN_CAPTION = 200,
    IDS_COL_NUMBER,
    IDS_COL_TRACK,
    IDS_COL_PREVIEW,
    IDS_COL_TITLE,
    IDS_COL_LENGTH,
    IDS_TIP_MOVE_UP,
    IDS_TIP_MOVE_DOWN,
    IDS_TIP_DELETE,
    IDS_TIP_PROPERTY,
    IDS_MOVIES_SIZE_START,
    IDS_MOVIES_SIZE_PREFIX,
    IDS_MOVIES_SIZE_FORMAT,
    IDS_MENU_STYLE_FORMAT,
    IDS_TEMP_DIR_PREFIX,
    IDS_HELP_TOPIC,
    IDS_MAIN_CLOSE_QUESTION,
    IDS_PROP_SHEET_TITLE,
    IDS_PROP_SHEET_TITLE_FORMAT,

    // Movie property pages
    IDS_PLAYER_FAILED = 1360,

    // Menu designer and its dialogs
    IDS_NO_VIDEO_FILES = 1400,
    IDS_LAYOUT_STYLE_6,
    IDS_LAYOUT_STYLE_8,
    IDS_LAYOUT_STYLE_12,
    IDS_SELECT_BACKGROUND,
    IDS_BACKGROUND_NOT_DRAWN_FORMAT,
    IDS_TIP_HEADER_FONT,
    IDS_TIP_FOOTER_FONT,
    IDS_TIP_NORMAL_FONT,
    IDS_TIP_HIGHLIGHT_FONT,
    IDS_TIP_SELECT_FONT,

    // Burn dialog
    IDS_BURN_INIT_FAILED = 1800,
    IDS_BURN_INIT_ERROR,
    IDS_BURN_NO_DRIVES,
    IDS_BURN_NOT_SUPPORT,
    IDS_BURN_NO_MEDIA,
    IDS_BURN_DVD_CAPACITY,
    IDS_BURN_FAIL_NO_MEDIA,
    IDS_BURN_FAIL_NOT_DVD,
    IDS_BURN_DISC_EMPTY,
    IDS_BURN_FIND_DRIVER,
    IDS_BURN_SELECT_DRIVER,
    IDS_BURN_IMAGE_RECORDER,
    IDS_BURN_ISO_FILTER,
    IDS_BURN_ISO_DEFAULT,
    IDS_BURN_ISO_TITLE,
    IDS_BURN_ERASE_DONE,
    IDS_BURN_ERASE_ERROR,
    IDS_BURN_ERASE_FAILED,

    // Erase disc dialog
    IDS_ERASE_ENTIRE_QUESTION = 1820,
    IDS_ERASE_CAPTION,
    IDS_ERASE_REFUSED,

    // Adding movies
    IDS_ADD_FILTER = 1600,
    IDS_ADD_TITLE,
    IDS_ADD_CHECKING,
    IDS_ADD_LOADING_FORMAT,
    IDS_ADD_NOT_A_MOVIE_FORMAT,
    IDS_DECODER_URL,
    IDS_CODECS_URL,
};

// The text of a string id (UTF-8 in the table); empty for an unknown id.
wxString LoadString(int id);
// The same as raw UTF-8, for format strings.
const char* LoadStringUtf8(int id);
