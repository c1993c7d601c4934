// A browser of the test's own at the end of the desktop opener's path: xdg-open runs for real
// in its generic mode and starts this browser (named by $BROWSER), which records the address it
// was given, or fails while told to.
#pragma once

#include <cstdlib>
#include <string>

#include "support/TestEnv.h"

class TestBrowser {
public:
    explicit TestBrowser(const std::string& folder)
        : m_record(folder + "/opened.txt"), m_failFlag(folder + "/browser-fails"), m_script(folder + "/browser")
    {
        WriteWholeFile(m_script, "#!/bin/sh\nprintf '%s' \"$1\" > " + ShellQuoteForTest(m_record) + "\n[ ! -e " +
                                     ShellQuoteForTest(m_failFlag) + " ]\n");
        RunShell("chmod +x " + ShellQuoteForTest(m_script));
        for (Saved& s : m_saved)
            if (const char* v = std::getenv(s.name)) {
                s.had = true;
                s.value = v;
            }
        setenv("BROWSER", m_script.c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("DESKTOP_SESSION");
    }
    ~TestBrowser()
    {
        for (const Saved& s : m_saved)
            if (s.had)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
    }
    TestBrowser(const TestBrowser&) = delete;
    TestBrowser& operator=(const TestBrowser&) = delete;

    // The browser's own file, as the messages name it.
    const std::string& Program() const { return m_script; }
    // The address the browser was started with last ("" when it was not started).
    std::string Opened() const { return FileExists(m_record) ? ReadWholeFile(m_record) : std::string(); }
    void Forget() { std::remove(m_record.c_str()); }
    void SetFailing(bool fail)
    {
        if (fail)
            WriteWholeFile(m_failFlag, "");
        else
            std::remove(m_failFlag.c_str());
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool had = false;
    };
    std::string m_record, m_failFlag, m_script;
    Saved m_saved[3] = {{"BROWSER", {}}, {"XDG_CURRENT_DESKTOP", {}}, {"DESKTOP_SESSION", {}}};
};
