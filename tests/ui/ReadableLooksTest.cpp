// The main window stays readable in every skin and without one, under the desktop's light and
// dark theme: what the screen shows is measured, caption against the face under it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include <wx/listctrl.h>

#include "controls/ScreenPixels.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "tests/ui/ProgramProcess.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/SkinListHeader.h"

namespace {

// Relative luminance of a screen colour (sRGB), as contrast guidelines define it.
double Luminance(const wxColour& c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

double ContrastRatio(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a piece of the screen shows as face and as text: the face is its most frequent colour,
// the text the colour that stands out most from it among those covering at least a few pixels
// (the strokes of the letters; smoothed edges lie between the two). Small thin letters have
// few pixels of any one colour: they are measured with a smaller least count.
struct FaceAndText {
    wxColour face, text;
    double Ratio() const { return text.IsOk() ? ContrastRatio(face, text) : 1.0; }
};

FaceAndText Measure(const wxRect& screen, int leastCount = 6)
{
    const wxImage img = GrabScreenImage(screen);
    std::map<unsigned long, int> counts;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            ++counts[(unsigned long)img.GetRed(x, y) << 16 | img.GetGreen(x, y) << 8 | img.GetBlue(x, y)];
    auto colour = [](unsigned long v) { return wxColour((v >> 16) & 255, (v >> 8) & 255, v & 255); };
    FaceAndText out;
    int most = 0;
    for (auto [v, n] : counts)
        if (n > most) {
            most = n;
            out.face = colour(v);
        }
    double best = 1.0;
    for (auto [v, n] : counts)
        if (n >= leastCount && ContrastRatio(colour(v), out.face) > best) {
            best = ContrastRatio(colour(v), out.face);
            out.text = colour(v);
        }
    return out;
}

std::string Describe(const FaceAndText& m)
{
    return "face " + m.face.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() + ", text " +
           (m.text.IsOk() ? m.text.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() : std::string("none"));
}

// Contrast guidelines ask this much of normal-sized text.
constexpr double kReadable = 4.5;

// Runs in the desktop theme this process was started with (GTK_THEME).
TEST(ReadableLooks, ToolbarCaptionsAndListHeadingsStandOutInEverySkin)
{
    PrepareUiTest();
    TestEnv env;
    InstallIconResources();
    CSkinEngine::Instance().Init();
    const char* themeVar = std::getenv("GTK_THEME");
    const std::string theme = themeVar && *themeVar ? themeVar : "default";
    std::string shotName = theme;
    for (char& c : shotName)
        if (c == ':')
            c = '-';

    auto* dlg = new CMainDlg;
    ASSERT_TRUE(dlg->IsOk());
    dlg->Show();
    PumpFor(200);
    // The theme is the one asked for: a dark theme gives the plain window a dark face.
    if (theme.find(":dark") != std::string::npos) {
        EXPECT_LT(Luminance(dlg->GetBackgroundColour()), 0.2) << theme;
    }

    const std::pair<int, const char*> skins[] = {
        {ID_SKIN_NONE, "none"}, {ID_SKIN_DEVIOR, "devior"}, {ID_SKIN_XPLUS, "x-plus"}, {ID_SKIN_KROMO, "kromo"}};
    for (auto [command, skin] : skins) {
        SCOPED_TRACE(theme + ", skin " + skin);
        wxCommandEvent pick(wxEVT_MENU, command);
        dlg->GetEventHandler()->ProcessEvent(pick);
        dlg->Refresh();
        PumpFor(250);
        // A skin paints the faces too, so its text always lands on its own face.
        const SkinLook* look = CMainApp::m_bSkinActive ? CSkinEngine::Instance().FindLook("Dialog") : nullptr;
        for (int id : {IDC_ADD, IDC_MENU, IDC_BURN, IDC_SETTING, IDC_SKIN, IDC_HOME, IDC_HELP}) {
            wxWindow* button = dlg->FindWindow(id);
            // The caption lies under the 48-pixel icon, which starts 3 pixels from the top.
            wxRect caption = button->GetScreenRect();
            caption.y += 3 + 48;
            caption.height -= 3 + 48;
            const FaceAndText m = Measure(caption);
            EXPECT_GE(m.Ratio(), kReadable) << button->GetLabel() << ": " << Describe(m);
            if (look) {
                EXPECT_EQ(m.face, look->background) << button->GetLabel();
            }
        }
        wxWindow* header = FindListHeader(dlg->m_list);
        ASSERT_TRUE(header);
        const FaceAndText m = Measure(header->GetScreenRect());
        EXPECT_GE(m.Ratio(), kReadable) << "list headings: " << Describe(m);
        if (look) {
            EXPECT_EQ(m.face, look->buttonFace) << "list headings";
        }
        // The time gauge's first label, "0 min", above the ruler's ticks (the long tick at x 0
        // and the short ones reach 8 and 15 pixels up from 3 pixels above the bottom).
        wxWindow* gauge = dlg->FindWindow(IDC_GAUGE);
        ASSERT_TRUE(gauge);
        const wxSize gaugeClient = gauge->GetClientSize();
        const wxPoint origin = gauge->ClientToScreen(wxPoint(0, 0));
        const FaceAndText label = Measure(wxRect(origin.x + 2, origin.y, 30, gaugeClient.y - 3 - 8), 2);
        EXPECT_GE(label.Ratio(), kReadable) << "time gauge's labels: " << Describe(label);
        EXPECT_TRUE(SaveWindowScreenshot(dlg, TestOutputDir("themes") + shotName + "-" + skin + ".png"));
    }
    dlg->Destroy();
    PumpFor(50);
    CSkinEngine::Instance().Exit();
    CMainApp::m_bSkinActive = false;
}

// The desktop's theme is chosen when a program starts: the measure above runs again in a
// process of its own under the light and under the dark theme.
TEST(ReadableLooks, LightAndDarkDesktopThemes)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    for (const char* theme : {"Adwaita", "Adwaita:dark"}) {
        SCOPED_TRACE(theme);
        ProgramProcess run(self, {"--gtest_filter=ReadableLooks.ToolbarCaptionsAndListHeadingsStandOutInEverySkin"},
                           {std::string("GTK_THEME=") + theme});
        ASSERT_GT(run.Pid(), 0);
        ASSERT_TRUE(run.Exited(240));
        ASSERT_TRUE(WIFEXITED(run.Status()));
        EXPECT_EQ(WEXITSTATUS(run.Status()), 0) << "the measure failed under " << theme << " (its output is above)";
    }
}

} // namespace
