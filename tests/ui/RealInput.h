// What the user does, with the real pointer and keyboard (XTest through wxUIActionSimulator):
// clicks land where the window is on the screen, keys go where the desktop sends them.
#pragma once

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
