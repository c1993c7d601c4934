// Finds another process's top-level windows on the X display and closes them the way a
// window manager's close box does (WM_DELETE_WINDOW). libX11 is opened at run time, so the
// test program needs no extra link option.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class XDisplayForTest {
public:
    XDisplayForTest();
    ~XDisplayForTest();
    bool IsOpen() const;
    // Mapped top-level windows of process `pid` (by _NET_WM_PID), with their titles.
    std::vector<std::pair<unsigned long, std::string>> WindowsOf(long pid);
    // Asks the window to close, as a close box does.
    void Close(unsigned long window);
    // The class part of the window's WM_CLASS (what desktop entries name as StartupWMClass).
    std::string WindowClass(unsigned long window);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
