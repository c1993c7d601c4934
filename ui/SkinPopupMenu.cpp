/*
 * Shows a popup menu as a borderless modal dialog that paints its own items. The constructor
 * copies the items and settles the colours, LayoutItems gives each item its rectangle, and Track
 * places the window, takes mouse and keyboard and blocks until the menu ends. Mouse and key
 * handlers move the highlight, m_hot, or end the menu through Choose or Cancel. Both lead to
 * Finish, which keeps the first result and gives the input back.
 */
#include "ui/SkinPopupMenu.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "ui/KeyboardGrab.h"

namespace {

constexpr int kPadX = 22;     // text inset from the left and right edges
constexpr int kPadY = 5;      // above and below each item's text
constexpr int kSeparator = 9; // height of a separator row
constexpr int kFrame = 1;

wxColour Or(const wxColour& c, wxSystemColour fallback)
{
    return c.IsOk() ? c : wxSystemSettings::GetColour(fallback);
}

} // namespace

CSkinPopupMenu::CSkinPopupMenu(wxWindow* owner, const wxMenu& menu, const SkinLook& look)
    : wxDialog(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxWANTS_CHARS),
      m_look(look)
{
    // Missing menu colours fall back to the skin's dialog colours, then to the desktop's.
    if (!m_look.menuBackground.IsOk())
        m_look.menuBackground = look.listBackground.IsOk() ? look.listBackground : look.background;
    if (!m_look.menuText.IsOk())
        m_look.menuText = look.listText.IsOk() ? look.listText : look.text;
    if (!m_look.menuHighlight.IsOk())
        m_look.menuHighlight = look.accent;
    if (!m_look.menuHighlightText.IsOk())
        m_look.menuHighlightText = look.accentText;
    // Last resort when the skin has neither colour. From here on all five menu colours are valid,
    // so OnPaint uses them unchecked.
    m_look.menuBackground = Or(m_look.menuBackground, wxSYS_COLOUR_MENU);
    m_look.menuText = Or(m_look.menuText, wxSYS_COLOUR_MENUTEXT);
    m_look.menuHighlight = Or(m_look.menuHighlight, wxSYS_COLOUR_HIGHLIGHT);
    m_look.menuHighlightText = Or(m_look.menuHighlightText, wxSYS_COLOUR_HIGHLIGHTTEXT);
    m_look.menuSeparator = Or(m_look.menuSeparator, wxSYS_COLOUR_BTNSHADOW);

    for (const wxMenuItem* mi : menu.GetMenuItems()) {
        Item item;
        if (!mi->IsSeparator()) {
            item.id = mi->GetId();
            // The label text comes without mnemonic marks and shortcut, as OnPaint draws it
            // literally.
            item.text = mi->GetItemLabelText();
            item.enabled = mi->IsEnabled();
        }
        m_items.push_back(item);
    }
    if (owner)
        SetFont(owner->GetFont());
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the background from
    // being erased separately.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The keys go to a child out of sight: the menu window itself cannot hold the focus.
    m_keySink = new wxWindow(this, wxID_ANY, wxPoint(-10, -10), wxSize(1, 1), wxWANTS_CHARS | wxBORDER_NONE);
    m_keySink->Bind(wxEVT_KEY_DOWN, &CSkinPopupMenu::OnKey, this);
    // A window's lone child would be stretched over it: the menu lays out nothing itself.
    Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    // Has to follow SetFont, because the texts are measured in the window's font.
    LayoutItems();

    Bind(wxEVT_PAINT, &CSkinPopupMenu::OnPaint, this);
    Bind(wxEVT_MOTION, &CSkinPopupMenu::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &CSkinPopupMenu::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CSkinPopupMenu::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &CSkinPopupMenu::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &CSkinPopupMenu::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CSkinPopupMenu::OnMouse, this);
    Bind(wxEVT_CHAR_HOOK, &CSkinPopupMenu::OnKey, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinPopupMenu::OnCaptureLost, this);
    Bind(wxEVT_ACTIVATE, &CSkinPopupMenu::OnActivate, this);
}

// Stacks the rows from y = 3. With a text height of 16, an item is 26 high: item, separator, item
// start at 3, 29 and 38 and end at 64, giving a client height of 67. A widest text of 100 pixels
// makes rows 144 wide; 120 is the minimum.
void CSkinPopupMenu::LayoutItems()
{
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const int textHeight = dc.GetCharHeight();
    int width = 120;
    for (const Item& item : m_items)
        if (item.id != wxID_SEPARATOR)
            width = std::max(width, dc.GetTextExtent(item.text).x + 2 * kPadX);
    int y = kFrame + 2;
    for (Item& item : m_items) {
        const int h = item.id == wxID_SEPARATOR ? kSeparator : textHeight + 2 * kPadY;
        item.rect = wxRect(kFrame, y, width, h);
        y += h;
    }
    SetClientSize(width + 2 * kFrame, y + 2 + kFrame);
}

int CSkinPopupMenu::Track(int x, int y)
{
    // Opens below and right of the point, or flips where the screen ends.
    const wxSize size = GetSize();
    // A point outside every display falls back to the first one.
    int display = wxDisplay::GetFromPoint(wxPoint(x, y));
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetGeometry();
    // On a screen 1920 wide starting at 0, a menu 146 wide opened at 1800 would reach 1946, so it
    // moves to 1654. The max keeps its left edge on the screen.
    if (x + size.x > screen.GetRight())
        x = std::max(screen.GetLeft(), x - size.x);
    if (y + size.y > screen.GetBottom())
        y = std::max(screen.GetTop(), y - size.y);
    Move(x, y);
    // Deferred because ShowModal blocks: this runs from the modal loop, once the window is up and
    // can take focus and capture. If the menu has already finished, taking the input again would
    // undo its release.
    CallAfter([this] {
        if (m_finished)
            return;
        // The menu takes the keyboard as the desktop's menus do: the window that opened it
        // is disabled while it is up, and keys going there would be lost.
        m_keySink->SetFocus();
        if (!HasCapture())
            CaptureMouse();
        m_keyboardHeld = GrabKeyboard(this);
    });
    ShowModal();
    // Covers a dialog that closed without passing through Finish. After Finish it finds nothing
    // left to release.
    ReleaseInput();
    return m_chosen;
}

// The first call wins. The flag is set before anything is released or closed, because closing can
// deactivate the window, and the Cancel that follows must not replace the chosen id.
void CSkinPopupMenu::Finish(int id)
{
    if (m_finished)
        return;
    m_finished = true;
    m_chosen = id;
    ReleaseInput();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

void CSkinPopupMenu::ReleaseInput()
{
    if (m_keyboardHeld)
        ReleaseKeyboard(this);
    m_keyboardHeld = false;
    if (HasCapture())
        ReleaseMouse();
}

// A separator, a disabled item or an index out of range ends the menu without a choice.
void CSkinPopupMenu::Choose(int index)
{
    if (index >= 0 && index < (int)m_items.size() && m_items[index].id != wxID_SEPARATOR && m_items[index].enabled)
        Finish(m_items[index].id);
    else
        Finish(wxID_NONE);
}

void CSkinPopupMenu::Cancel()
{
    Finish(wxID_NONE);
}

int CSkinPopupMenu::ItemAt(const wxPoint& client) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].rect.Contains(client))
            return (int)i;
    return -1;
}

// The index must be -1 or a valid position, as only the lower bound is tested. Separators and
// disabled items count as no highlight, so m_hot never rests on one through this method.
void CSkinPopupMenu::SetHot(int index)
{
    if (index >= 0 && (m_items[index].id == wxID_SEPARATOR || !m_items[index].enabled))
        index = -1;
    if (index == m_hot)
        return;
    m_hot = index;
    Refresh();
}

// Steps to the next item that can be chosen, wrapping at the ends. With 4 items, going up from 0
// gives (0 - 1 + 4) % 4 = 3; adding n keeps the remainder from going negative. With no highlight,
// down starts at the first item and up at the last. At most n tries are made, so a menu with
// nothing to choose ends the loop.
void CSkinPopupMenu::MoveHot(int step)
{
    const int n = (int)m_items.size();
    int i = m_hot;
    for (int tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (m_items[i].id != wxID_SEPARATOR && m_items[i].enabled) {
            SetHot(i);
            return;
        }
    }
}

void CSkinPopupMenu::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(m_look.menuBackground));
    dc.Clear();
    dc.SetPen(wxPen(m_look.menuSeparator));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(GetFont());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.id == wxID_SEPARATOR) {
            const int y = item.rect.y + item.rect.height / 2;
            dc.SetPen(wxPen(m_look.menuSeparator));
            dc.DrawLine(item.rect.x + 6, y, item.rect.GetRight() - 5, y);
            continue;
        }
        wxColour text = m_look.menuText;
        if ((int)i == m_hot) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(m_look.menuHighlight));
            dc.DrawRectangle(item.rect.Deflate(2, 1));
            text = m_look.menuHighlightText;
        } else if (!item.enabled) {
            text = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
        }
        dc.SetTextForeground(text);
        dc.DrawText(item.text, item.rect.x + kPadX, item.rect.y + kPadY);
    }
}

void CSkinPopupMenu::OnMouse(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    // While the mouse is captured, events from outside the window arrive here too, with positions
    // beyond the client area.
    const bool inside = wxRect(GetClientSize()).Contains(p);
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION) {
        SetHot(inside ? ItemAt(p) : -1);
    } else if (type == wxEVT_LEAVE_WINDOW) {
        SetHot(-1);
    } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN) {
        // A press elsewhere closes the menu without a choice.
        if (!inside)
            Cancel();
    } else if (type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP) {
        // The right button chooses too, as in the desktop's right-button popups.
        const int index = inside ? ItemAt(p) : -1;
        // Tested here because Choose would close the menu otherwise. Letting go over a separator,
        // a disabled item or outside leaves it open, including the release of the click that
        // opened it.
        if (index >= 0 && m_items[index].id != wxID_SEPARATOR && m_items[index].enabled)
            Choose(index);
    }
}

// Bound both to the key sink and to the dialog's char hook. A key handled here is not skipped, so
// it goes no further and does not act twice.
void CSkinPopupMenu::OnKey(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        MoveHot(-1);
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        MoveHot(1);
        break;
    case WXK_HOME:
        // With no highlight MoveHot starts from the end it is heading away from, so this finds the
        // first item that can be chosen.
        m_hot = -1;
        MoveHot(1);
        break;
    case WXK_END:
        m_hot = -1;
        MoveHot(-1);
        break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_SPACE:
        if (m_hot >= 0)
            Choose(m_hot);
        break;
    case WXK_ESCAPE:
    case WXK_LEFT:
        Cancel();
        break;
    default:
        event.Skip();
    }
}

// Without the capture, presses outside would no longer reach the menu to close it, so it ends now.
void CSkinPopupMenu::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    Cancel();
}

// A deactivation that comes before the first activation is ignored, so the menu does not close
// while it is still opening. The Cancel is deferred until this event has been dealt with.
void CSkinPopupMenu::OnActivate(wxActivateEvent& event)
{
    // Another window of the desktop took over: the menu goes, as a popup menu does.
    if (event.GetActive())
        m_wasActive = true;
    else if (m_wasActive)
        CallAfter([this] { Cancel(); });
    event.Skip();
}
