// Dialog templates as tables: every control of a dialog with its kind, numeric id, text and
// geometry in dialog units, in tab order. One builder turns such a table into wx windows, so
// each dialog keeps its ids (which are the wx ids its handlers are bound to) and its layout.
#pragma once

#include <cstddef>
#include <functional>
#include <map>

#include <wx/gdicmn.h>

class wxDialog;
class wxWindow;

enum class TemplateKind {
    PushButton,      // ordinary button
    OwnerDrawButton, // a button the dialog draws itself (normally bound to a control class)
    Static,          // text
    EtchedHorz,      // etched horizontal line
    EtchedVert,      // etched vertical line
    GroupBox,
    CheckBox,
    RadioButton,
    Edit,
    ComboBox,
    ListBox,
    ListView,
    Slider,
    Custom,          // a control class of the program; the dialog binds its factory by id
};

// Control style bits of a template row.
namespace TS {
enum : unsigned {
    TabStop = 1u << 0,
    Group = 1u << 1,       // starts a group (radio buttons)
    Disabled = 1u << 2,
    Hidden = 1u << 3,
    Border = 1u << 4,      // thin frame
    StaticEdge = 1u << 5,  // sunken edge around a text
    ClientEdge = 1u << 6,  // sunken frame of a list or edit
    Centre = 1u << 7,      // text centred
    Right = 1u << 8,       // text right-aligned
    Report = 1u << 9,      // list view: report view with columns
    SingleSel = 1u << 10,  // list: one selected row at most
    ShowSelAlways = 1u << 11,
    NoSortHeader = 1u << 12,
    Flat = 1u << 13,
    Transparent = 1u << 14,
    Multiline = 1u << 15,
    ReadOnly = 1u << 16,
    Password = 1u << 17,
    Number = 1u << 18,
    VScroll = 1u << 19,
    DropDownList = 1u << 20, // combo box without an edit field
    Sort = 1u << 21,
    DefaultButton = 1u << 22,
    Vertical = 1u << 23,     // slider
    AutoTicks = 1u << 24,    // slider
};
}

// Dialog style bits of a template.
namespace TDS {
enum : unsigned {
    Caption = 1u << 0,
    SysMenu = 1u << 1,
    ModalFrame = 1u << 2,
    AppWindow = 1u << 3,    // shown in the task bar
    MinimizeBox = 1u << 4,
    Child = 1u << 5,        // a child panel (property pages, embedded panels)
};
}

struct ControlTemplate {
    TemplateKind kind;
    int id;            // -1 for a control without id (lines, labels nobody addresses)
    const char* text;  // UTF-8
    int x, y, cx, cy;  // dialog units
    unsigned style;    // TS bits
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;              // client size in dialog units
    const char* fontFace;
    int fontPoints;
    unsigned style;          // TDS bits
    const ControlTemplate* controls;
    std::size_t count;
};

// Makes the window of one template row. pos and size are already in pixels.
using ControlFactory =
    std::function<wxWindow*(wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size)>;
using ControlFactories = std::map<int, ControlFactory>;

// The wx window style that a template's dialog style bits stand for.
long DialogStyleFromTemplate(const DialogTemplate& tmpl);

// Creates the dialog window itself: caption, the template font and the client size.
bool CreateTemplateDialog(wxDialog* dlg, wxWindow* parent, const DialogTemplate& tmpl);

// Sets the template's font on a window (a dialog or a child panel), so its dialog units
// come out as the template means them.
void ApplyTemplateFont(wxWindow* window, const DialogTemplate& tmpl);

// Creates the template's controls on `parent`, in table order (which is the tab order).
// A row whose id has a factory is made by it; a Custom row without one becomes an empty,
// hidden placeholder window that keeps the id.
void CreateTemplateControls(wxWindow* parent, const DialogTemplate& tmpl, const ControlFactories& factories = {});

// Dialog units of `window` to pixels.
wxRect DialogRectToPixels(wxWindow* window, int x, int y, int cx, int cy);
