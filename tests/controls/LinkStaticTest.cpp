// Hyperlink: fitting to its text, hover colour and underline, the address handed to the
// opener on a click, visited state, and the failure message.
#include <gtest/gtest.h>

#include <wx/log.h>
#include <wx/msgdlg.h>

#include <vector>

#include "ControlsTestUtil.h"
#include "controls/ColorRef.h"
#include "controls/DesktopOpener.h"
#include "controls/LinkStatic.h"
#include "engine/MessageBox.h"
#include "support/LoggedErrors.h"
#include "support/TestBrowser.h"
#include "support/TestEnv.h"

namespace {

// Records what would have been opened instead of starting a browser.
struct OpenerSpy {
    std::vector<wxString> opened;
    int result = kOpenSucceeded;
    UrlOpener old;
    std::vector<std::string> boxes;
    std::vector<long> styles;
    OpenErrorBox oldBox;
    explicit OpenerSpy(bool replaceOpener = true)
    {
        if (replaceOpener)
            old = SetUrlOpener([this](const wxString& a, int) {
                opened.push_back(a);
                return result;
            });
        else
            old = SetUrlOpener(nullptr);
        oldBox = SetOpenErrorBox([this](const wxString& t, long style) {
            boxes.push_back(t.utf8_string());
            styles.push_back(style);
        });
    }
    ~OpenerSpy()
    {
        SetUrlOpener(old);
        SetOpenErrorBox(oldBox);
    }
};

} // namespace

TEST(LinkStatic, OpenErrorTexts)
{
    EXPECT_EQ(CLinkStatic::OpenErrorText(31), "There is no application associated\nwith the given filename extension.");
    EXPECT_EQ(CLinkStatic::OpenErrorText(26), "A sharing violation occurred. ");
    EXPECT_EQ(CLinkStatic::OpenErrorText(2), "The specified file was not found.");
    for (int code : {1, 4, 6, 7, 9, 10, 12, 25, 33, 100})
        EXPECT_EQ(CLinkStatic::OpenErrorText(code), wxString::Format("Unknown Error (%d) occurred.", code));
}

// A failed link names its address and why it did not open; nothing on the desktop opening that
// kind of address is said as such, never as a file-type association.
TEST(LinkStatic, OpenFailureTextNamesTheAddressAndTheCause)
{
    const struct {
        const char* address;
        int code;
        const char* text;
    } cases[] = {
        {"https://home.example/a?b=1", kOpenNoAssociation,
         "Unable to open hyperlink:\n\nhttps://home.example/a?b=1\n\nNo program on this computer opens web addresses."},
        {"MAILTO:help@example.org", kOpenNoAssociation,
         "Unable to open hyperlink:\n\nMAILTO:help@example.org\n\nNo program on this computer opens mail addresses."},
        {"http://example.org/", kOpenBadAssociation,
         "Unable to open hyperlink:\n\nhttp://example.org/\n\nThe filename association is\nincomplete or invalid."},
        {"", kOpenFileNotFound, "Unable to open hyperlink:\n\nThe specified file was not found."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLinkStatic::OpenFailureText(wxString::FromUTF8(c.address), c.code), wxString::FromUTF8(c.text)) << c.address;
}

// The desktop entry's command as the fallback runs it: an argument vector, the address one
// argument of its own, nothing a shell would read.
TEST(LinkStatic, FallbackRunsTheEntrysProgramWithTheAddressAsOneArgument)
{
    using Args = std::vector<std::string>;
    const std::string a = "https://x.example/a';touch /tmp/hit;'b c";
    struct Case {
        const char* exec;
        Args expected;
    } cases[] = {
        {"firefox-esr %u", {"firefox-esr", a}},
        {"browser -new \"%u\" -x", {"browser", "-new", a, "-x"}},
        {"viewer", {"viewer", a}},
        {"chromium --profile \"My \\\"best\\\" one\" %U", {"chromium", "--profile", "My \"best\" one", a}},
        {"app %F --icon %i %c %k 100%%", {"app", a, "--icon", "100%"}},
        {"  spaced\tout  %f  ", {"spaced", "out", a}},
        // Refused: a shell or a word would take the address into a command line of its own.
        {"sh -c \"browser '%u'\"", {}},
        {"browser '%u'", {}},
        {"browser --url=%u", {}},
        {"browser \"%u", {}},
        {"", {}},
        {"%u", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntryArguments(c.exec, a), c.expected) << c.exec;
}

// $BROWSER as the desktop's opener reads it: entries at ":", "%s" filled in, else the address last.
TEST(LinkStatic, BrowserVariableNamesItsCommands)
{
    using Commands = std::vector<std::vector<std::string>>;
    const std::string a = "https://x.example/a b;c";
    struct Case {
        const char* browser;
        Commands expected;
    } cases[] = {
        {"firefox", {{"firefox", a}}},
        {"lynx:w3m", {{"lynx", a}, {"w3m", a}}},
        {"::links2 -g:", {{"links2", "-g", a}}},
        {"browser --url=%s -x 100%%", {{"browser", "--url=" + a, "-x", "100%"}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserVariableCommands(c.browser, a), c.expected) << c.browser;
}

TEST(LinkStatic, BindingTakesTextAsAddressAndFitsTheWindow)
{
    HostDialog host;
    auto* a = new CLinkStatic(host.dlg, 1091, "HomePage", wxPoint(10, 10), wxSize(200, 40));
    EXPECT_EQ(a->GetUrl(), "HomePage");
    EXPECT_LT(a->GetSize().x, 200);
    EXPECT_EQ(a->GetPosition(), wxPoint(10, 10));   // the left edge stays
    const int fitted = a->GetSize().x;

    auto* c = new CLinkStatic(host.dlg, 1092, "HomePage", wxPoint(10, 100), wxSize(200, 40),
                              wxALIGN_CENTRE_HORIZONTAL);
    EXPECT_EQ(c->GetSize().x, fitted);
    EXPECT_EQ(c->GetPosition().x, 10 + (200 - fitted) / 2);   // stays centred on its old place

    auto* r = new CLinkStatic(host.dlg, 1093, "HomePage", wxPoint(10, 150), wxSize(200, 40), wxALIGN_RIGHT);
    EXPECT_EQ(r->GetPosition().x + r->GetSize().x, 210);

    // A new address refits to the unchanged text.
    a->SetUrl("http://www.example.org/a/very/long/address/that/is/never/shown");
    EXPECT_EQ(a->GetSize().x, fitted);
    EXPECT_EQ(a->GetLabel(), "HomePage");
    EXPECT_EQ(a->GetTooltipText(), "http://www.example.org/a/very/long/address/that/is/never/shown");
    EXPECT_TRUE(a->GetLinkCursor().IsOk());

    // Empty template text: the link shows its address.
    auto* e = new CLinkStatic;
    e->SetUrl("mailto:help@example.org");
    e->Create(host.dlg, 1094, "", wxPoint(10, 200));
    EXPECT_EQ(e->GetLabel(), "mailto:help@example.org");
}

TEST(LinkStatic, HoverClickAndVisitedOnScreen)
{
    OpenerSpy spy;
    HostDialog host(wxSize(300, 160));
    host.dlg->SetBackgroundColour(*wxWHITE);
    auto* link = new CLinkStatic(host.dlg, 1094, "Download decoder", wxPoint(20, 20), wxSize(200, 30));
    link->SetUrl("http://example.org/decoder");
    auto* always = new CLinkStatic(host.dlg, 1095, "Always", wxPoint(20, 80));
    always->SetUnderline(CLinkStatic::kUnderlineAlways);
    auto* never = new CLinkStatic(host.dlg, 1096, "Never", wxPoint(120, 80));
    never->SetUnderline(CLinkStatic::kUnderlineNever);
    host.Show();

    wxUIActionSimulator sim;
    const wxRect r = link->GetScreenRect();
    auto countLink = [&](COLORREF c) { return CountColour(GrabScreen(r), wxRect(r.GetSize()), c); };
    EXPECT_GT(countLink(RGB(0, 0, 238)), 0);
    EXPECT_FALSE(link->IsUnderlinedNow());

    MoveMouse(sim, wxPoint(r.x + 5, r.y + r.height / 2), 150);
    EXPECT_TRUE(link->IsOver());
    EXPECT_TRUE(link->IsUnderlinedNow());
    EXPECT_GT(countLink(RGB(255, 0, 0)), 0);
    EXPECT_EQ(countLink(RGB(0, 0, 238)), 0);

    sim.MouseClick();
    PumpFor(150);
    ASSERT_EQ(spy.opened.size(), 1u);
    EXPECT_EQ(spy.opened[0], "http://example.org/decoder");
    EXPECT_TRUE(link->IsVisited());
    EXPECT_EQ(link->GetTextColorNow(), RGB(85, 26, 139));   // visited, though still over it
    EXPECT_TRUE(link->IsUnderlinedNow());                     // the timer restores the font

    MoveMouse(sim, wxPoint(r.x + 250, r.y + 120), 300);
    EXPECT_FALSE(link->IsOver());
    EXPECT_FALSE(link->IsUnderlinedNow());
    EXPECT_GT(countLink(RGB(85, 26, 139)), 0);

    // Mode 1 stays underlined after the pointer left; mode 0 never underlines.
    const wxRect ra = always->GetScreenRect();
    MoveMouse(sim, wxPoint(ra.x + 3, ra.y + ra.height / 2), 150);
    MoveMouse(sim, wxPoint(ra.x + 3, ra.y + 70), 300);
    EXPECT_TRUE(always->IsUnderlinedNow());
    const wxRect rn = never->GetScreenRect();
    MoveMouse(sim, wxPoint(rn.x + 3, rn.y + rn.height / 2), 150);
    EXPECT_TRUE(never->IsOver());
    EXPECT_FALSE(never->IsUnderlinedNow());
    MoveMouse(sim, wxPoint(rn.x + 3, rn.y + 70), 300);

    // A failed open shows the message and takes the visited colour away.
    spy.result = kOpenNoAssociation;
    MoveMouse(sim, wxPoint(r.x + 5, r.y + r.height / 2), 150);
    sim.MouseClick();
    PumpFor(150);
    EXPECT_FALSE(link->IsVisited());
    ASSERT_EQ(spy.boxes.size(), 1u);
    EXPECT_EQ(spy.boxes[0], "Unable to open hyperlink:\n\nhttp://example.org/decoder\n\n"
                            "No program on this computer opens web addresses.");
    EXPECT_EQ(spy.styles[0], wxOK | wxICON_EXCLAMATION);
    MoveMouse(sim, wxPoint(r.x + 250, r.y + 120), 200);
}

// The real path of a click: the link, OpenUrl, xdg-open in its generic mode; only the browser
// that xdg-open starts last is the test's own (named by $BROWSER), which records the address
// or fails.
TEST(LinkStatic, ClickReachesTheDesktopOpenerAndAFailureShowsOnlyTheLinksOwnBox)
{
    TestEnv env;
    TestBrowser browser(env.Root());
    OpenerSpy spy(false);
    LoggedErrors errors;
    HostDialog host(wxSize(300, 100));
    auto* link = new CLinkStatic(host.dlg, 1094, "Download decoder", wxPoint(20, 20));
    const std::string address = "http://example.org/decoder?a=1&b='2'";
    link->SetUrl(wxString::FromUTF8(address));
    host.Show();
    wxUIActionSimulator sim;
    const wxRect r = link->GetScreenRect();
    MoveMouse(sim, wxPoint(r.x + 5, r.y + r.height / 2), 150);
    sim.MouseClick();
    PumpFor(300);
    EXPECT_EQ(browser.Opened(), address);
    EXPECT_TRUE(link->IsVisited());
    EXPECT_TRUE(spy.boxes.empty());

    // The browser runs and fails: the link's own box says which browser ran and how it ended,
    // nothing more.
    browser.SetFailing(true);
    sim.MouseClick();
    PumpFor(300);
    EXPECT_FALSE(link->IsVisited());
    ASSERT_EQ(spy.boxes.size(), 1u);
    EXPECT_EQ(spy.boxes[0], "Unable to open hyperlink:\n\n" + address + "\n\nThe browser " + browser.Program() +
                                " ran and ended with status 1.");
    EXPECT_EQ(spy.styles[0], wxOK | wxICON_EXCLAMATION);
    EXPECT_EQ(errors.count, 0) << "no box of wxWidgets' own";

    // One that a signal ends is named with the signal.
    const std::string killed = env.Root() + "/killed-browser";
    WriteWholeFile(killed, "#!/bin/sh\nkill -KILL $$\n");
    ASSERT_EQ(RunShell("chmod +x " + ShellQuoteForTest(killed)), 0);
    setenv("BROWSER", killed.c_str(), 1);
    sim.MouseClick();
    PumpFor(300);
    ASSERT_EQ(spy.boxes.size(), 2u);
    EXPECT_EQ(spy.boxes[1], "Unable to open hyperlink:\n\n" + address + "\n\nThe browser " + killed +
                                " ran and was ended by signal SIGKILL.");
    MoveMouse(sim, wxPoint(r.x + 250, r.y + 80), 200);
}

TEST(LinkStatic, OpenUrlGoesThroughTheOpener)
{
    OpenerSpy spy;
    spy.result = 42;
    EXPECT_EQ(OpenUrl("mailto:support@example.org", 5), 42);
    ASSERT_EQ(spy.opened.size(), 1u);
    EXPECT_EQ(spy.opened[0], "mailto:support@example.org");

    // Without an opener of the tests' own, an empty address opens nothing and says why.
    UrlOpener mine = SetUrlOpener(nullptr);
    EXPECT_EQ(OpenUrl("", 5), kOpenFileNotFound);
    SetUrlOpener(mine);
}
