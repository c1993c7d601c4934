/*
 * Colours windows from the sections of a loaded skin file. LoadSkin fills m_looks; from then on an
 * application-wide event filter passes each created window to OnWindowCreated, and SetWindowSkin
 * colours an existing tree by hand. Both end in ApplyLook, which records a window's own colours in
 * m_originals before changing them, so RestoreTree can put them back. A timer walks the same map
 * to dim the text of disabled windows. Entries are keyed by window address and dropped when the
 * window is destroyed.
 */
#include "ui/SkinEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/combo.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/vlbox.h>
#include <wx/window.h>

#include "controls/ColorRef.h"
#include "controls/ImageButton.h"
#include "engine/settings/IniFile.h"
#include "engine/files/RegularFile.h"
#include "ui/SkinListHeader.h"
#include "ui/SkinPopupMenu.h"

namespace {

// The lambda takes unsigned char because tolower is undefined for negative char values, which
// bytes above 127 can be.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// Text fields and combo boxes count as lists here, so they take the skin's list colours as well.
bool IsListKind(const wxWindow* w)
{
    return dynamic_cast<const wxListCtrl*>(w) || dynamic_cast<const wxListBox*>(w) || dynamic_cast<const wxTextCtrl*>(w) ||
           dynamic_cast<const wxComboBox*>(w) || dynamic_cast<const wxChoice*>(w) || dynamic_cast<const wxComboCtrl*>(w) ||
           dynamic_cast<const wxVListBox*>(w);
}

// Windows that are parts of a composite control take their colours from it.
bool IsInnerPart(const wxWindow* w)
{
    const wxWindow* p = w->GetParent();
    return p && !w->IsTopLevel() && (dynamic_cast<const wxListCtrl*>(p) || dynamic_cast<const wxComboCtrl*>(p));
}

} // namespace

// Whitespace is dropped wherever it stands, then one leading '#'. For "#1E90FF" the value is
// 0x1E90FF; the shifts and casts to a byte give 0x1E, 0x90 and 0xFF, that is 30, 144 and 255.
wxColour ParseSkinColour(const std::string& text)
{
    std::string t = text;
    t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }), t.end());
    if (!t.empty() && t[0] == '#')
        t.erase(0, 1);
    // Six hex digits exactly, so stoul below can neither throw nor stop early. "#FFF" gives an
    // invalid colour, which the callers treat as not set.
    if (t.size() != 6 || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return wxColour();
    const unsigned long v = std::stoul(t, nullptr, 16);
    return wxColour((unsigned char)(v >> 16), (unsigned char)(v >> 8), (unsigned char)v);
}

// Sees the events of the whole application before their handlers do. It returns Event_Skip for
// each of them, so normal handling goes on unchanged.
class CSkinEngine::Filter : public wxEventFilter {
public:
    explicit Filter(CSkinEngine& engine) : m_engine(engine) {}
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_CREATE) {
            if (auto* w = static_cast<wxWindowCreateEvent&>(event).GetWindow())
                m_engine.OnWindowCreated(w);
        } else if (type == wxEVT_DESTROY) {
            if (auto* w = static_cast<wxWindowDestroyEvent&>(event).GetWindow())
                m_engine.OnWindowDestroyed(w);
        }
        return Event_Skip;
    }

private:
    CSkinEngine& m_engine;
};

CSkinEngine& CSkinEngine::Instance()
{
    static CSkinEngine engine;
    return engine;
}

// A second call does nothing while the filter is in place, so neither filter nor timer is doubled.
void CSkinEngine::Init()
{
    if (m_filter)
        return;
    m_filter = std::make_unique<Filter>(*this);
    wxEvtHandler::AddFilter(m_filter.get());
    // Enabling a window sends no event: the skinned windows are looked at a few times a second.
    m_stateTimer = std::make_unique<wxTimer>();
    m_stateTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // Works on a copy of the keys, so no map iterator is held while windows are changed.
        // ShowEnabledState looks each window up again and passes over one that has left the map.
        std::vector<wxWindow*> windows;
        for (const auto& [window, original] : m_originals)
            windows.push_back(const_cast<wxWindow*>(window));
        for (wxWindow* w : windows)
            ShowEnabledState(w);
    });
    // In milliseconds: a window that is disabled shows it within about a tenth of a second.
    m_stateTimer->Start(100);
}

// The timer goes first, as its handler walks m_originals. The filter is unregistered before it is
// deleted because wxWidgets keeps only a plain pointer to it. Windows still open keep the colours
// they have.
void CSkinEngine::Exit()
{
    m_stateTimer.reset();
    if (m_filter) {
        wxEvtHandler::RemoveFilter(m_filter.get());
        m_filter.reset();
    }
    m_looks.clear();
    m_name.clear();
    m_dialogSection.clear();
    m_originals.clear();
    m_keptOut.clear();
}

// The old looks go before the file is opened, so a failed load leaves none. Windows already
// coloured are not touched, and the chosen dialog section stays set for the next skin.
bool CSkinEngine::LoadSkin(const std::string& path)
{
    m_looks.clear();
    m_name.clear();
    std::string why;
    FILE* f = OpenRegularStream(path, why);
    if (!f)
        return false;
    // Collects the section names; the values are read through the INI reader.
    std::vector<std::string> sections;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        const auto open = s.find_first_not_of(" \t");
        if (open == std::string::npos || s[open] != '[')
            continue;
        // For "  [Dialog]" open is 2 and close is 9, so the name is the 6 characters from position
        // 3. A line without a closing bracket is ignored.
        const auto close = s.find(']', open);
        if (close != std::string::npos)
            sections.push_back(s.substr(open + 1, close - open - 1));
    }
    std::fclose(f);

    CIniFile ini(path);
    m_name = ini.GetString("Skin", "name", "");
    for (const std::string& section : sections) {
        if (Lower(section) == "skin")
            continue;
        // A missing key reads as empty text and so becomes an invalid colour, the mark for "not
        // set" that ApplyLook and the popup menu test with IsOk.
        auto colour = [&](const char* key) { return ParseSkinColour(ini.GetString(section, key, "")); };
        SkinLook look;
        look.background = colour("background");
        look.text = colour("text");
        look.buttonFace = colour("buttonface");
        look.buttonHover = colour("buttonhover");
        look.buttonText = colour("buttontext");
        look.listBackground = colour("listbackground");
        look.listText = colour("listtext");
        look.accent = colour("accent");
        look.accentText = colour("accenttext");
        // Shares its key with the dialog background, since any section may serve as dialog or
        // menu. A [Dialog] section therefore fills this field and menuText too, which
        // TrackPopupMenu has to undo.
        look.menuBackground = colour("background");
        look.menuText = colour("text");
        look.menuHighlight = colour("highlight");
        look.menuHighlightText = colour("highlighttext");
        look.menuSeparator = colour("separator");
        // Names that differ only in case share one entry, and the later one replaces the earlier.
        m_looks[Lower(section)] = look;
    }
    return !m_looks.empty();
}

// The pointer leads into m_looks, so it must not be kept across LoadSkin or Exit.
const SkinLook* CSkinEngine::FindLook(const std::string& section) const
{
    auto it = m_looks.find(Lower(section));
    return it == m_looks.end() ? nullptr : &it->second;
}

// The name is not checked here: it is looked up afresh for each new window, so it may be set
// before the skin is loaded.
void CSkinEngine::SetDialogSkin(const std::string& section)
{
    m_dialogSection = section;
}

void CSkinEngine::RemoveDialogSkin()
{
    m_dialogSection.clear();
}

void CSkinEngine::SetWindowSkin(wxWindow* window, const std::string& section)
{
    if (!window)
        return;
    // Done before the lookup, so even an unknown section, which sets the window plain, ends its
    // being kept out.
    m_keptOut.erase(window);
    const SkinLook* look = FindLook(section);
    if (!look) {
        RestoreTree(window);
        return;
    }
    ApplyTree(window, *look);
    window->Refresh();
}

void CSkinEngine::RemoveWindowSkin(wxWindow* window)
{
    if (!window)
        return;
    RestoreTree(window);
    m_keptOut.insert(window);
    window->Refresh();
}

// Walks up through the parents, so a child created later inside a kept-out window is kept out too.
// The walk ends at the top-level window: a dialog is not kept out because its parent is.
bool CSkinEngine::IsKeptOut(const wxWindow* window) const
{
    for (const wxWindow* w = window; w; w = w->IsTopLevel() ? nullptr : w->GetParent())
        if (m_keptOut.count(w))
            return true;
    return false;
}

void CSkinEngine::OnWindowCreated(wxWindow* window)
{
    if (m_dialogSection.empty() || IsKeptOut(window))
        return;
    wxWindow* top = wxGetTopLevelParent(window);
    // Frames and their controls are passed over. A dialog is its own top-level parent, so it
    // qualifies along with the controls inside it.
    if (!dynamic_cast<const wxDialog*>(top))
        return;
    if (const SkinLook* look = FindLook(m_dialogSection))
        ApplyLook(window, *look);
}

// Without this the timer would reach a dead window, and a new window at the same address would
// inherit the old one's saved colours.
void CSkinEngine::OnWindowDestroyed(wxWindow* window)
{
    m_originals.erase(window);
    m_keptOut.erase(window);
}

void CSkinEngine::ApplyLook(wxWindow* window, const SkinLook& look)
{
    // Etched lines draw themselves from the desktop's theme; a fill colour would hide them.
    if (IsInnerPart(window) || dynamic_cast<const wxStaticLine*>(window))
        return;
    // Starts from the dialog colours; buttons and lists replace them where the skin sets their
    // own. An image button in transparent mode keeps the dialog colours.
    wxColour bg = look.background, fg = look.text;
    const auto* imageButton = dynamic_cast<const CImageButton*>(window);
    if (dynamic_cast<const wxAnyButton*>(window) || (imageButton && !imageButton->IsTransparentMode())) {
        bg = look.buttonFace.IsOk() ? look.buttonFace : look.background;
        fg = look.buttonText.IsOk() ? look.buttonText : look.text;
    } else if (IsListKind(window)) {
        bg = look.listBackground.IsOk() ? look.listBackground : look.background;
        fg = look.listText.IsOk() ? look.listText : look.text;
    }
    // Saved on the first look only. When a second skin follows the first, the window still has the
    // first one's colours, and saving those would lose its own.
    if (!m_originals.count(window)) {
        Original o;
        o.hadBackground = window->UseBackgroundColour();
        o.hadForeground = window->UseForegroundColour();
        if (o.hadBackground)
            o.background = window->GetBackgroundColour();
        if (o.hadForeground)
            o.foreground = window->GetForegroundColour();
        m_originals[window] = o;
    }
    Original& o = m_originals[window];
    o.skinText = fg;
    o.skinBackground = bg;
    // The full text colour is set just below, so the dimmed state starts over. ShowEnabledState
    // then sees a disabled window as a change and dims it again.
    o.greyed = false;
    if (bg.IsOk())
        window->SetBackgroundColour(bg);
    if (fg.IsOk())
        window->SetForegroundColour(fg);
    if (auto* list = dynamic_cast<wxListCtrl*>(window))
        SkinListHeader(list, look);
    ShowEnabledState(window);
    window->Refresh();
}

void CSkinEngine::SkinListHeader(wxListCtrl* list, const SkinLook& look)
{
    // The header is a button row: the skin's button colours, else its dialog colours.
    const wxColour face = look.buttonFace.IsOk() ? look.buttonFace : look.background;
    const wxColour text = look.buttonText.IsOk() ? look.buttonText : look.text;
    if (!face.IsOk() || !text.IsOk())
        return;
    PaintListHeaderInColours(list, face, text);
    // A list that is being created makes its header afterwards.
    if (!FindListHeader(list))
        list->CallAfter([this, list, face, text] {
            // The skin may have been taken off the list before this deferred call runs, so that is
            // checked again.
            if (m_originals.count(list))
                PaintListHeaderInColours(list, face, text);
        });
}

// Acts only when the state has changed; otherwise the timer would repaint every skinned window ten
// times a second.
void CSkinEngine::ShowEnabledState(wxWindow* window)
{
    auto it = m_originals.find(window);
    if (it == m_originals.end() || !it->second.skinText.IsOk())
        return;
    Original& o = it->second;
    // Looks at the window's own flag, not its parents': controls in a window disabled behind a
    // modal dialog keep their full text colour.
    const bool greyed = !window->IsThisEnabled();
    if (greyed == o.greyed)
        return;
    o.greyed = greyed;
    wxColour text = o.skinText;
    if (greyed) {
        // Half way to the background, so the text stays readable but plainly unavailable.
        const wxColour bg = o.skinBackground.IsOk() ? o.skinBackground : window->GetBackgroundColour();
        text = MixColour(o.skinText, bg, 0.5);
    }
    window->SetForegroundColour(text);
    window->Refresh();
}

// A kept-out child is skipped with everything below it. The root is not tested, as SetWindowSkin
// has already cleared its mark.
void CSkinEngine::ApplyTree(wxWindow* window, const SkinLook& look)
{
    ApplyLook(window, look);
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel() || m_keptOut.count(child))
            continue;
        ApplyTree(child, look);
    }
}

void CSkinEngine::RestoreTree(wxWindow* window)
{
    auto it = m_originals.find(window);
    if (it != m_originals.end()) {
        // Copied because the erase on the next line destroys the entry.
        const Original o = it->second;
        m_originals.erase(it);
        // A window that had no colour of its own gets the null colour, which returns it to the
        // default instead of fixing one.
        window->SetBackgroundColour(o.hadBackground ? o.background : wxNullColour);
        window->SetForegroundColour(o.hadForeground ? o.foreground : wxNullColour);
        if (auto* list = dynamic_cast<wxListCtrl*>(window))
            PaintListHeaderPlain(list);
        window->Refresh();
    }
    // Goes on even when this window had no entry, since its children may have been skinned on
    // their own.
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            RestoreTree(child);
}

void CSkinEngine::TrackPopupMenu(wxMenu* menu, unsigned flags, int x, int y, wxWindow* owner)
{
    if (!menu || !owner)
        return;
    const SkinLook* dialog = FindLook("Dialog");
    const SkinLook* menuLook = FindLook("Menu");
    if (!dialog && !menuLook) {
        // PopupMenu expects client coordinates, while x and y are screen coordinates.
        owner->PopupMenu(menu, owner->ScreenToClient(wxPoint(x, y)));
        return;
    }
    // The dialog look is the base because CSkinPopupMenu falls back to its list, text and accent
    // colours for menu colours that are not set.
    SkinLook look = dialog ? *dialog : SkinLook();
    if (menuLook) {
        look.menuBackground = menuLook->menuBackground;
        look.menuText = menuLook->menuText;
        look.menuHighlight = menuLook->menuHighlight;
        look.menuHighlightText = menuLook->menuHighlightText;
        look.menuSeparator = menuLook->menuSeparator;
    } else {
        // Clears what [Dialog] put into the menu fields. With a background of #202020 and a
        // listbackground of #303030, the menu then takes #303030, not #202020.
        look.menuBackground = look.menuText = look.menuHighlight = look.menuHighlightText = look.menuSeparator = wxColour();
    }
    int chosen = wxID_NONE;
    {
        // The inner block destroys the popup before the command is sent, so a handler that opens a
        // dialog does not run with the menu still there.
        CSkinPopupMenu popup(owner, *menu, look);
        chosen = popup.Track(x, y);
    }
    if (chosen != wxID_NONE) {
        wxCommandEvent command(wxEVT_MENU, chosen);
        command.SetEventObject(menu);
        owner->GetEventHandler()->ProcessEvent(command);
    }
}
