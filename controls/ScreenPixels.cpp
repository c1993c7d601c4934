/*
 * Copies a rectangle of the screen into a wxImage, from the X server where there is one and
 * through wxScreenDC elsewhere. ReadScreenColor is the same grab for a single pixel.
 */
#include "controls/ScreenPixels.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The number of zero bits below the mask: 8 for 0xFF00, and 0 for an empty mask.
int Shift(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Stretches a channel of any width to 0..255. With mask 0xF800 the largest value is 31, so 31
// becomes 255 and 16 becomes 131.
unsigned char Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    const unsigned long v = (pixel & mask) >> Shift(mask);
    const unsigned long max = mask >> Shift(mask);
    return (unsigned char)(v * 255 / max);
}

} // namespace

wxImage GrabScreenImage(const wxRect& rect)
{
    wxImage out(std::max(1, rect.width), std::max(1, rect.height), true);
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type != wxDisplayX11 || !info.dpy) {
        // Not on X11: what the toolkit's screen context gives.
        wxScreenDC screen;
        wxBitmap bmp(out.GetWidth(), out.GetHeight(), 24);
        {
            // The inner block ends the memory context, which releases the bitmap before it is
            // converted.
            wxMemoryDC dc(bmp);
            dc.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        return bmp.ConvertToImage();
    }
    // Straight from the X server: the toolkit's own screen context keeps an old copy.
    Display* dpy = static_cast<Display*>(info.dpy);
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, root, &attrs))
        return out;
    const wxRect screen(0, 0, attrs.width, attrs.height);
    // XGetImage fails with an X error for an area reaching outside the root window, so only the
    // visible part is requested.
    const wxRect part = rect.Intersect(screen);
    if (part.IsEmpty())
        return out;
    XImage* img = XGetImage(dpy, root, part.x, part.y, part.width, part.height, AllPlanes, ZPixmap);
    if (!img)
        return out;
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            // Shifted by what was cut off: with rect.x = -5 the first screen column lands in image
            // column 5.
            out.SetRGB(part.x - rect.x + x, part.y - rect.y + y, Channel(p, img->red_mask),
                       Channel(p, img->green_mask), Channel(p, img->blue_mask));
        }
    XDestroyImage(img);
    return out;
}

COLORREF ReadScreenColor(const wxPoint& screen)
{
    // The image is at least 1 by 1 and starts out black, so pixel (0, 0) exists even after a
    // failed read.
    const wxImage img = GrabScreenImage(wxRect(screen, wxSize(1, 1)));
    return RGB(img.GetRed(0, 0), img.GetGreen(0, 0), img.GetBlue(0, 0));
}
