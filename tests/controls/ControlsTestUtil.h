// Helpers of the controls' tests: a host dialog on the display, drawing into memory, reading
// pixels back from the screen, real mouse input.
#pragma once

#include <functional>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include "controls/ScreenPixels.h"
#include "engine/menu/WinTypes.h"
#include "support/GuiTestApp.h"

// A modeless dialog at a fixed place of the screen, destroyed with the fixture.
struct HostDialog {
    wxDialog* dlg;
    explicit HostDialog(const wxSize& size = wxSize(400, 300), const wxPoint& pos = wxPoint(40, 40))
    {
        // Without a window manager there are no decorations: window size = client size.
        dlg = new wxDialog(nullptr, wxID_ANY, "controls", pos, size, wxBORDER_NONE);
        // A second child, off the client area: a lone child would be stretched over it all.
        new wxWindow(dlg, wxID_ANY, wxPoint(-10, -10), wxSize(1, 1));
    }
    ~HostDialog() { dlg->Destroy(); PumpFor(20); }
    void Show()
    {
        dlg->Show();
        dlg->Raise();
        PumpFor(150);
    }
};

// Draws with paint into a bitmap filled with bg first; the picture.
inline wxImage RenderInto(const wxSize& size, const std::function<void(wxDC&)>& paint,
                          const wxColour& bg = wxColour(10, 200, 10))
{
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(bg));
        dc.Clear();
        paint(dc);
    }
    return bmp.ConvertToImage();
}

// What the screen shows in a rectangle (screen coordinates).
inline wxImage GrabScreen(const wxRect& r)
{
    return GrabScreenImage(r);
}

inline COLORREF Px(const wxImage& img, int x, int y)
{
    return RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

// Counts the pixels of a colour inside a rectangle of the image.
inline int CountColour(const wxImage& img, const wxRect& r, COLORREF c)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight() && Px(img, x, y) == c)
                ++n;
    return n;
}

// Moves the real pointer and lets the events arrive.
inline void MoveMouse(wxUIActionSimulator& sim, const wxPoint& screen, int settleMs = 60)
{
    sim.MouseMove(screen);
    PumpFor(settleMs);
}
