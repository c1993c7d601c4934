/*
 * Grabs and releases the keyboard through GTK functions found by name at run time. Both public
 * functions go from the window to its display and on to that display's default seat. If a function
 * or a step on this path is missing, grabbing returns false and releasing does nothing.
 */
#include "ui/KeyboardGrab.h"

#include <dlfcn.h>

#include <wx/window.h>

namespace {

// The toolkit's own calls, looked up in the running program (wxWidgets has loaded them), so the
// program needs no toolkit headers of its own.
struct ToolkitCalls {
    using WidgetWindow = void* (*)(void*);
    using WindowDisplay = void* (*)(void*);
    using DisplaySeat = void* (*)(void*);
    using SeatGrab = int (*)(void*, void*, int, int, void*, void*, void*, void*);
    using SeatKeyboard = void* (*)(void*);
    using DeviceUngrab = void (*)(void*, unsigned);

    WidgetWindow widgetWindow = nullptr;
    WindowDisplay windowDisplay = nullptr;
    DisplaySeat displaySeat = nullptr;
    SeatGrab seatGrab = nullptr;
    SeatKeyboard seatKeyboard = nullptr;
    DeviceUngrab deviceUngrab = nullptr;

    // The compiler cannot check these casts: each pointer type above has to match the real
    // signature, with enumerations passed as int. A name that is not found leaves its pointer
    // null.
    ToolkitCalls()
    {
        widgetWindow = reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        windowDisplay = reinterpret_cast<WindowDisplay>(dlsym(RTLD_DEFAULT, "gdk_window_get_display"));
        displaySeat = reinterpret_cast<DisplaySeat>(dlsym(RTLD_DEFAULT, "gdk_display_get_default_seat"));
        seatGrab = reinterpret_cast<SeatGrab>(dlsym(RTLD_DEFAULT, "gdk_seat_grab"));
        seatKeyboard = reinterpret_cast<SeatKeyboard>(dlsym(RTLD_DEFAULT, "gdk_seat_get_keyboard"));
        deviceUngrab = reinterpret_cast<DeviceUngrab>(dlsym(RTLD_DEFAULT, "gdk_device_ungrab"));
    }
    bool Ok() const
    {
        return widgetWindow && windowDisplay && displaySeat && seatGrab && seatKeyboard && deviceUngrab;
    }
    // A widget that is not yet realized has no GDK window, so the window must exist on the desktop
    // before a grab can work.
    void* Seat(wxWindow* window) const
    {
        if (!Ok() || !window || !window->GetHandle())
            return nullptr;
        void* gdkWindow = widgetWindow(window->GetHandle());
        void* display = gdkWindow ? windowDisplay(gdkWindow) : nullptr;
        return display ? displaySeat(display) : nullptr;
    }
};

const ToolkitCalls& Calls()
{
    // The lookup runs once, at the first use.
    static const ToolkitCalls calls;
    return calls;
}

// Written out because no GDK header is included; the value is 8 and has to agree with the
// library's own.
constexpr int kSeatKeyboard = 1 << 3;   // GDK_SEAT_CAPABILITY_KEYBOARD
constexpr int kGrabSuccess = 0;         // GDK_GRAB_SUCCESS

} // namespace

bool GrabKeyboard(wxWindow* window)
{
    const ToolkitCalls& c = Calls();
    void* seat = c.Seat(window);
    if (!seat)
        return false;
    // A seat was found, so the handle and its GDK window are known to be non-null.
    void* gdkWindow = c.widgetWindow(window->GetHandle());
    // The 1 is owner_events: events for the program's own windows are still reported to them as
    // usual. No cursor, triggering event or prepare function is given.
    return c.seatGrab(seat, gdkWindow, kSeatKeyboard, 1, nullptr, nullptr, nullptr, nullptr) == kGrabSuccess;
}

void ReleaseKeyboard(wxWindow* window)
{
    const ToolkitCalls& c = Calls();
    if (void* seat = c.Seat(window))
        if (void* keyboard = c.seatKeyboard(seat))
            c.deviceUngrab(keyboard, 0);
}
