// A popup menu drawn in a skin's menu colours. It opens at a screen point, tracks the mouse
// and the keyboard like the desktop's popup menus and closes on a choice, on Escape or on a
// click elsewhere; the chosen item's command then goes to the owner window.
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "ui/SkinEngine.h"

class wxMenu;

class CSkinPopupMenu : public wxDialog {
public:
    CSkinPopupMenu(wxWindow* owner, const wxMenu& menu, const SkinLook& look);

    // Shows the menu at (x, y), kept on the screen, and waits until it closes. The chosen
    // command id, or wxID_NONE.
    int Track(int x, int y);

    struct Item {
        int id = wxID_SEPARATOR;
        wxString text;
        bool enabled = true;
        wxRect rect;
    };
    const std::vector<Item>& Items() const { return m_items; }
    int HotItem() const { return m_hot; }
    // Closes the menu with the item as the choice (a separator or disabled item closes it
    // with no choice).
    void Choose(int index);
    void Cancel();
    const SkinLook& Look() const { return m_look; }

private:
    void LayoutItems();
    int ItemAt(const wxPoint& client) const;
    void MoveHot(int step);
    void SetHot(int index);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnActivate(wxActivateEvent& event);
    void Finish(int id);
    void ReleaseInput();

    SkinLook m_look;
    std::vector<Item> m_items;
    int m_hot = -1;
    int m_chosen = wxID_NONE;
    bool m_finished = false;
    bool m_wasActive = false;
    bool m_keyboardHeld = false;
    wxWindow* m_keySink = nullptr;
};
