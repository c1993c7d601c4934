// What the user does, with the real pointer and keyboard (XTest through wxUIActionSimulator):
// clicks land where the window is on the screen, keys go where the desktop sends them.
#pragma once

#include <wx/combo.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "support/GuiTestApp.h"

// Moves the pointer onto the point of the screen, presses and releases the left button.
inline void RealClickAt(const wxPoint& screen)
{
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    PumpFor(80);
    sim.MouseClick();
    PumpFor(150);
}

// Clicks the middle of the window.
inline void RealClick(wxWindow* window)
{
    const wxRect r = window->GetScreenRect();
    RealClickAt(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

// Presses and releases a key, as typed on the keyboard, into the window that holds the
// keyboard; without a window manager that is the window under the pointer, so the pointer
// goes over `target` first.
inline void RealKey(int key, wxWindow* target = nullptr)
{
    wxUIActionSimulator sim;
    if (target) {
        const wxRect r = target->GetScreenRect();
        sim.MouseMove(r.x + 4, r.y + 4);
        PumpFor(80);
    }
    sim.Char(key);
    PumpFor(150);
}

// Picks an item of a drop-down list as the user does: a click on the box's button opens the
// list, a click on the item's row chooses it. False when the list did not open.
inline bool RealChooseFromList(wxComboCtrl* box, int item, int items)
{
    const wxRect r = box->GetScreenRect();
    RealClickAt(wxPoint(r.GetRight() - 6, r.y + r.height / 2));
    PumpFor(200);
    wxComboPopup* popup = box->GetPopupControl();
    if (!box->IsPopupShown() || !popup || items <= 0)
        return false;
    const wxRect list = popup->GetControl()->GetScreenRect();
    const int row = list.height / items;
    RealClickAt(wxPoint(list.x + list.width / 2, list.y + row * item + row / 2));
    PumpFor(150);
    return !box->IsPopupShown();
}
