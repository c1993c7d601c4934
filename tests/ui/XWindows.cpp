/*
 * Looks up the Xlib calls it needs by name at run time and uses them to list, query and close
 * another process's windows. The constructor loads the library, fills the function pointers and
 * opens the display; every later call goes through those pointers and the one connection. A caller
 * checks IsOpen first, takes window ids from WindowsOf, then hands them to Close or WindowClass.
 * Window properties are read through one helper that returns their raw bytes.
 */
#include "tests/ui/XWindows.h"

#include <dlfcn.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

struct XDisplayForTest::Impl {
    Impl()
    {
        m_lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!m_lib)
            return;
        load(m_open, "XOpenDisplay");
        load(m_close, "XCloseDisplay");
        load(m_root, "XDefaultRootWindow");
        load(m_atom, "XInternAtom");
        load(m_tree, "XQueryTree");
        load(m_prop, "XGetWindowProperty");
        load(m_free, "XFree");
        load(m_send, "XSendEvent");
        load(m_flush, "XFlush");
        load(m_attrs, "XGetWindowAttributes");
        // The display is opened only when every function was found, so a non-null m_dpy also means
        // that all the pointers can be called.
        if (m_open && m_close && m_root && m_atom && m_tree && m_prop && m_free && m_send && m_flush && m_attrs)
            m_dpy = m_open(nullptr);
    }
    ~Impl()
    {
        // The connection is closed before the library is unloaded, because m_close points into
        // that library.
        if (m_dpy)
            m_close(m_dpy);
        if (m_lib)
            dlclose(m_lib);
    }
    bool IsOpen() const { return m_dpy != nullptr; }

    // Mapped top-level windows of process `pid` (by _NET_WM_PID), with their titles.
    std::vector<std::pair<Window, std::string>> WindowsOf(long pid)
    {
        std::vector<std::pair<Window, std::string>> out;
        if (!m_dpy)
            return out;
        Window root = m_root(m_dpy), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!m_tree(m_dpy, root, &root, &parent, &children, &count))
            return out;
        const Atom pidAtom = m_atom(m_dpy, "_NET_WM_PID", False);
        const Atom nameAtom = m_atom(m_dpy, "_NET_WM_NAME", False);
        const Atom utf8 = m_atom(m_dpy, "UTF8_STRING", False);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attrs;
            // A window that gives no attributes, or is not viewable, is passed over.
            if (!m_attrs(m_dpy, children[i], &attrs) || attrs.map_state != IsViewable)
                continue;
            std::string pidBytes = Property(children[i], pidAtom, XA_CARDINAL);
            // Xlib hands out 32-bit property items as longs, so the value is compared as a long. A
            // window without the property gives an empty string and is skipped by the size test.
            if (pidBytes.size() < sizeof(long) || *reinterpret_cast<const long*>(pidBytes.data()) != pid)
                continue;
            out.emplace_back(children[i], Property(children[i], nameAtom, utf8));
        }
        if (children)
            m_free(children);
        return out;
    }

    void Close(Window w)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = m_atom(m_dpy, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = (long)m_atom(m_dpy, "WM_DELETE_WINDOW", False);
        ev.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        m_send(m_dpy, w, False, NoEventMask, &ev);
        // Sending only queues the request in Xlib's buffer; the flush passes it to the server.
        m_flush(m_dpy);
    }

    template <typename F>
    void load(F& f, const char* name) { f = reinterpret_cast<F>(dlsym(m_lib, name)); }

    std::string Property(Window w, Atom prop, Atom type)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        // The length counts 32-bit units, so 1024 reads at most 4096 bytes of the value.
        if (m_prop(m_dpy, w, prop, 0, 1024, False, type, &actual, &format, &items, &after, &data) == Success && data) {
            // Bytes per item as Xlib stores them: where long has 8 bytes, one item of format 32
            // fills 8 bytes, not 4.
            const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? 2 : 1;
            out.assign(reinterpret_cast<const char*>(data), items * unit);
        }
        if (data)
            m_free(data);
        return out;
    }

    void* m_lib = nullptr;
    Display* m_dpy = nullptr;
    Display* (*m_open)(const char*) = nullptr;
    int (*m_close)(Display*) = nullptr;
    Window (*m_root)(Display*) = nullptr;
    Atom (*m_atom)(Display*, const char*, Bool) = nullptr;
    Status (*m_tree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    int (*m_prop)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                  unsigned char**) = nullptr;
    int (*m_free)(void*) = nullptr;
    Status (*m_send)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*m_flush)(Display*) = nullptr;
    Status (*m_attrs)(Display*, Window, XWindowAttributes*) = nullptr;
};

XDisplayForTest::XDisplayForTest() : m(std::make_unique<Impl>()) {}
XDisplayForTest::~XDisplayForTest() = default;
bool XDisplayForTest::IsOpen() const { return m->IsOpen(); }
std::vector<std::pair<unsigned long, std::string>> XDisplayForTest::WindowsOf(long pid)
{
    std::vector<std::pair<unsigned long, std::string>> out;
    for (auto& [w, name] : m->WindowsOf(pid))
        out.emplace_back((unsigned long)w, name);
    return out;
}
void XDisplayForTest::Close(unsigned long window) { m->Close((Window)window); }
std::string XDisplayForTest::WindowClass(unsigned long window)
{
    // WM_CLASS holds the instance name and the class, each ended by a zero byte.
    const std::string both = m->Property((Window)window, XA_WM_CLASS, XA_STRING);
    // For "demo\0Demo\0" the first zero is at index 4, and the text from index 5 up to the next
    // zero is "Demo". A missing property has no zero and gives an empty string.
    const std::size_t end = both.find('\0');
    if (end == std::string::npos)
        return {};
    return std::string(both.c_str() + end + 1);
}
