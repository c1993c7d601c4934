// The skin engine: loads a skin file of the program folder and gives dialogs its colours.
// Once a section is chosen as the dialog skin, every dialog that comes into being takes
// that look without further calls (an event filter watches windows being created); an
// existing window can be skinned or set plain again, and single windows can be kept out.
//
// Skin file format (INI): section [Skin] with key "name"; every other section is a look,
// the program uses [Dialog] for its dialogs and [Menu] for its popup menus. Colours are
// "#RRGGBB"; a missing key leaves that part of a window in the desktop's own colours.
//   [Dialog] background, text, buttonface, buttonhover, buttontext, listbackground,
//            listtext, accent, accenttext
//   [Menu]   background, text, highlight, highlighttext, separator
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include <wx/colour.h>

class wxListCtrl;
class wxMenu;
class wxWindow;

class wxTimer;

struct SkinLook {
    wxColour background, text;
    wxColour buttonFace, buttonHover, buttonText;
    wxColour listBackground, listText;
    wxColour accent, accentText;
    // Popup menus.
    wxColour menuBackground, menuText, menuHighlight, menuHighlightText, menuSeparator;
};

class CSkinEngine {
public:
    static CSkinEngine& Instance();

    // Starts watching windows as they are created; called once before anything else.
    void Init();
    // Stops watching and forgets every skin and window; called once, last.
    void Exit();
    bool IsStarted() const { return m_filter != nullptr; }

    // Loads a skin file, replacing the skin in force. A file that cannot be read leaves
    // no skin loaded (dialogs then stay plain); false in that case.
    bool LoadSkin(const std::string& path);
    bool HasSkin() const { return !m_looks.empty(); }
    const std::string& SkinName() const { return m_name; }
    // The look of a section of the loaded skin, or null.
    const SkinLook* FindLook(const std::string& section) const;

    // Every dialog created from now on takes that section's look.
    void SetDialogSkin(const std::string& section);
    // Dialogs created from now on are plain.
    void RemoveDialogSkin();
    const std::string& DialogSkin() const { return m_dialogSection; }

    // The window and its children take the section's look now (the window is no longer
    // kept out; children that were kept out stay so).
    void SetWindowSkin(wxWindow* window, const std::string& section);
    // The window and its children get their own colours back and the window keeps out of
    // every skin from now on, until SetWindowSkin names it again.
    void RemoveWindowSkin(wxWindow* window);
    bool IsSkinned(const wxWindow* window) const { return m_originals.count(window) != 0; }

    // Shows the popup menu at (x, y) in screen coordinates for `owner` in the loaded skin's
    // [Menu] look (the desktop's own popup menu without a skin) and waits until it closes;
    // the chosen item reaches the owner as a menu command. flags is kept for the callers'
    // sake (right-button tracking is what every popup here does).
    void TrackPopupMenu(wxMenu* menu, unsigned flags, int x, int y, wxWindow* owner);

    // Gives one window the look by its kind, remembering its own colours first.
    void ApplyLook(wxWindow* window, const SkinLook& look);

private:
    CSkinEngine() = default;
    class Filter;
    friend class Filter;

    std::unique_ptr<wxTimer> m_stateTimer;
    struct Original {
        bool hadBackground = false, hadForeground = false;
        wxColour background, foreground;
        wxColour skinText, skinBackground;   // what the skin gave the window
        bool greyed = false;                 // its text is shown disabled
    };

    void OnWindowCreated(wxWindow* window);
    void OnWindowDestroyed(wxWindow* window);
    // A skinned window shows its disabled state in a text colour between text and background.
    void ShowEnabledState(wxWindow* window);
    bool IsKeptOut(const wxWindow* window) const;
    void ApplyTree(wxWindow* window, const SkinLook& look);
    void SkinListHeader(wxListCtrl* list, const SkinLook& look);
    void RestoreTree(wxWindow* window);

    std::unique_ptr<Filter> m_filter;
    std::string m_name;
    std::map<std::string, SkinLook> m_looks; // by lower-case section name
    std::string m_dialogSection;
    std::map<const wxWindow*, Original> m_originals;
    std::set<const wxWindow*> m_keptOut;
};

// Colour text "#RRGGBB" (or "RRGGBB"); an invalid colour for anything else.
wxColour ParseSkinColour(const std::string& text);
