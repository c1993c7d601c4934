// Numeric ids of the program's templates, controls, commands, menus, icons and strings. The
// control and command ids are the wx ids the handlers are bound to.
#pragma once

// Dialog templates
constexpr int IDD_MAIN_DIALOG = 102;

// Main window controls
constexpr int IDC_ADD = 1000;
// Control ids here run from 1000 to 1096, apart from the 1 and 2 of some buttons. That keeps them
// clear of wx's own standard ids (4999 to 5999) and of the negative ids wx generates for wxID_ANY.
constexpr int IDC_MENU = 1001;
constexpr int IDC_BURN = 1002;
constexpr int IDC_SETTING = 1003;
constexpr int IDC_SKIN = 1005;
constexpr int IDC_HELP = 1006;
constexpr int IDC_MOVIE_LIST = 1007;
constexpr int IDC_HOME = 1008;
constexpr int IDC_DELETE = 1010;
// A different number from the menu command ID_MOVE_UP (32771), so a handler bound to one id is not
// reached by the other. The same holds for moving down, deleting and the properties.
constexpr int IDC_MOVE_UP = 1015;
constexpr int IDC_MOVE_DOWN = 1016;
constexpr int IDC_PROPERTY = 1017;
constexpr int IDC_VIDEO_EDIT = 1022;
constexpr int IDC_MOVIES_SIZE = 1057;
constexpr int IDC_MENU_STYLE = 1077;
constexpr int IDC_TEMP_DIR = 1078;
constexpr int IDC_GAUGE = 1096;

// Menu commands
constexpr int ID_MOVE_UP = 32771;
// Command ids from 32768 up exceed a signed 16-bit value, which is why CreateTemplateMenu sets
// them after the item is made. No command may be 0, since that id marks a separator in the menu
// tables.
constexpr int ID_MOVE_DOWN = 32772;
constexpr int ID_DELETE = 32773;
constexpr int ID_PROPERTY = 32774;
constexpr int ID_SKIN_NONE = 32775;
constexpr int ID_SKIN_DEVIOR = 32776;
constexpr int ID_SKIN_XPLUS = 32777;
constexpr int ID_SKIN_KROMO = 32778;
constexpr int ID_TIP_OF_THE_DAY = 32779;
constexpr int ID_TECH_SUPPORT = 32782;
constexpr int ID_HELP_CONTENT = 32783;
constexpr int ID_HELP = 57670;   // the standard Help command (F1)
constexpr int ID_ABOUT = 32784;
// The system-menu item of the About box.
constexpr int IDM_ABOUTBOX = 16;

// Menus
constexpr int IDR_ROW_MENU = 147;
// Dialog, menu, icon and bitmap numbers share one range, 100 to 205, and none of them repeats in
// this header; a new one should keep to that.
constexpr int IDR_SKIN_MENU = 165;
constexpr int IDR_HELP_MENU = 195;

// Icons
constexpr int IDR_MAINFRAME = 128;
constexpr int IDI_ADD = 150;
constexpr int IDI_MENU = 152;
constexpr int IDI_BURN = 153;
constexpr int IDI_SKIN = 154;
constexpr int IDI_SETTING = 155;
constexpr int IDI_HELP = 157;
constexpr int IDI_HOME = 194;
constexpr int IDI_DELETE = 200;
constexpr int IDI_MOVE_DOWN = 201;
constexpr int IDI_MOVE_UP = 202;
constexpr int IDI_PROPERTY = 204;


// Burn dialog
constexpr int IDD_BURN_DIALOG = 132;
constexpr int IDC_BURN_CLOSE = 2;
// The same number as IDC_BURN of the main window. Control ids need to be unique only within one
// window: FindWindow searches a window's own descendants, and a wxDialog by default does not pass
// command events on to its parent.
constexpr int IDC_BURN_START = 1002;
constexpr int IDC_COMBO_DRIVES = 1014;
// 1016 and 1017 are also IDC_MOVE_DOWN and IDC_PROPERTY of the main window, so the constant must
// be chosen by window, not by value.
constexpr int IDC_BURN_ERASE = 1016;
constexpr int IDC_BURN_STATUS = 1017;
constexpr int IDC_BURN_PROGRESS = 1019;
constexpr int IDC_BURN_MOVIE_SIZE = 1057;
constexpr int IDC_BURN_CAPACITY = 1060;
constexpr int IDC_BURN_MEDIA_TYPE = 1061;
constexpr int IDC_BURN_LOG = 1070;
constexpr int IDC_BURN_REFRESH = 1071;
constexpr int IDC_BURN_ELAPSED = 1092;
// Equal to IDC_MENU and IDT_ERASE_PROGRESS. Timer events have their own type, wxEVT_TIMER, so a
// timer id does not collide with a button's.
constexpr int IDT_BURN_ELAPSED = 1001; // the elapsed-time timer
constexpr int IDI_DRIVE = 192;     // a writer in the drive list
constexpr int IDI_DISC_FILE = 193; // the image file and the kept folder

// Erase disc dialog
constexpr int IDD_ERASE_DISC_DIALOG = 145;
constexpr int IDI_ERASE_DISC = 146;
// 1 and 2 are not wx's wxID_OK and wxID_CANCEL (5100 and 5101), so code that tests for the
// standard ids does not match these numbers.
constexpr int IDC_ERASE_YES = 1;
constexpr int IDC_ERASE_NO = 2;
constexpr int IDC_ERASE_PROGRESS = 1019;
constexpr int IDC_ERASE_QUICK = 1072;
constexpr int IDT_ERASE_PROGRESS = 1001; // moves the bar while the disc is erased

// Movie property pages
constexpr int IDD_PROPPAGE_PROPERTIES = 136;
constexpr int IDD_PROPPAGE_MENU = 137;
// The two pages live in one sheet, so 1023 to 1029 are shared out between them without overlap:
// the title, player and slider belong to the "Menu" page, the other four to "Properties".
constexpr int IDC_PROP_FILE = 1023;
constexpr int IDC_PROP_FRAME_RATE = 1024;
constexpr int IDC_PROP_DURATION = 1025;
constexpr int IDC_PROP_TITLE = 1026;
// CPropertyPage2 uses this id twice, as the key of the factory that makes the player and to find
// it again afterwards.
constexpr int IDC_PROP_PLAYER = 1027;
constexpr int IDC_PROP_SLIDER = 1028;
constexpr int IDC_PROP_RESOLUTION = 1029;
// OnTimer compares the event's id with this value and ignores other timers.
constexpr int IDT_FOLLOW_PLAYER = 2001; // the slider follows the playing movie

// Settings dialog
constexpr int IDD_SETTINGS_DIALOG = 144;
constexpr int IDC_SET_DVD_HIGH = 1062;
constexpr int IDC_SET_CACHE_IMAGE = 1063;
constexpr int IDC_SET_BURN_PROOF = 1064;
constexpr int IDC_SET_AUTO_VERIFY = 1065;
constexpr int IDC_SET_DELETE_TEMP = 1066;
constexpr int IDC_SET_BROWSE = 1067;
constexpr int IDC_SET_TEMP_PATH = 1069;
constexpr int IDC_SET_FREE_SPACE = 1091;
constexpr int IDC_SET_OK = 1;
constexpr int IDC_SET_CANCEL = 2;

// Tip of the day
constexpr int IDD_TIP_OF_THE_DAY = 196;
constexpr int IDB_LIGHTBULB = 131;
constexpr int IDC_TIP_STARTUP = 1082;
constexpr int IDC_TIP_NEXT = 1083;
constexpr int IDC_TIP_BULB = 1084;
constexpr int IDC_TIP_TEXT = 1085;
constexpr int IDC_TIP_CLOSE = 1;

// About box
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDC_ABOUT_VERSION = 1090;
constexpr int IDC_ABOUT_HOMEPAGE = 1091;
// Shares 1092 with IDC_BURN_ELAPSED, which belongs to another dialog.
constexpr int IDC_ABOUT_SUPPORT = 1092;
constexpr int IDC_ABOUT_OK = 1;

// Menu designer and its dialogs
constexpr int IDD_DESIGN_MENU = 139;
constexpr int IDD_MENU_TEXT = 140;
constexpr int IDD_MENU_BACKGROUND = 141;
constexpr int IDD_MENU_LAYOUT = 142;
constexpr int IDD_MENU_TITLE_PANEL = 148;
constexpr int IDB_MENU_BANNER = 149;
constexpr int IDI_FOLDER = 166;
constexpr int IDI_FONT_TEXT = 171;
constexpr int IDC_HEADER_LINE = 1012;
constexpr int IDC_FOOTER_LINE = 1013;
// Shares 1026 with IDC_PROP_TITLE of the movie property page.
constexpr int IDC_BACKGROUND_PICTURE = 1026;
constexpr int IDC_DESIGN_LAYOUT = 1030;
constexpr int IDC_DESIGN_BACKGROUND = 1031;
constexpr int IDC_DESIGN_TEXT = 1032;
constexpr int IDC_MENU_PREVIEW = 1034;
constexpr int IDC_BANNER_PLACE = 1035;
// The numbers in this block are not in order, so check the whole block before adding one. None
// repeats within it, though the block serves several dialogs.
constexpr int IDC_BACKGROUND_PROBLEM = 1079;
constexpr int IDC_FOOTER_TEXT = 1036;
constexpr int IDC_HEADER_FONT = 1037;
constexpr int IDC_FOOTER_FONT = 1038;
constexpr int IDC_NORMAL_FONT = 1039;
constexpr int IDC_HEADER_SHADOW_COLOR = 1040;
constexpr int IDC_HIGHLIGHT_FONT = 1041;
constexpr int IDC_SELECT_FONT = 1042;
constexpr int IDC_FOOTER_SHADOW_COLOR = 1043;
constexpr int IDC_BROWSE_PICTURE = 1046;
constexpr int IDC_BACKGROUND_COLOR = 1047;
constexpr int IDC_LAYOUT_STYLE = 1050;
constexpr int IDC_HEADER_TEXT = 1052;
constexpr int IDC_HEADER_SHADOW = 1053;
constexpr int IDC_FOOTER_SHADOW = 1054;
constexpr int IDC_BACKGROUND_COLOR_LABEL = 1074;
constexpr int IDC_BANNER_TITLE = 1075;
constexpr int IDC_BANNER_TEXT = 1076;

// Adding movies: loading dialog, download-decoder dialog
constexpr int IDD_LOADING_FILES = 134;
constexpr int IDD_DOWNLOAD_DECODER = 205;
constexpr int IDC_LOADING_STATUS = 1021;
constexpr int IDC_DECODER_HEADLINE = 1093;
constexpr int IDC_DECODER_LINK = 1094;
// The highest control number in this header is IDC_GAUGE at 1096, just above this one, so 1097 is
// the first above them all.
constexpr int IDC_CODECS_LINK = 1095;
constexpr int IDC_DECODER_OK = 1;
