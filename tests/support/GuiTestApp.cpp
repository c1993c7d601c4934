/*
 * Runs the whole test program as one callback of a wxWidgets event loop and gives tests the means
 * to keep that loop turning. RunGuiTests starts the library, and the application object queues the
 * tests, which begin once the loop runs. As they occupy the loop's own thread, nothing is painted
 * and no timer fires unless a test pumps events, which PumpUntil and SaveWindowScreenshot do
 * through PumpFor.
 */
#include "support/GuiTestApp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>

namespace {

class GuiTestApp : public wxApp {
public:
    // Stays a failure if the loop ends before the tests have run.
    int result = 1;
    bool OnInit() override
    {
        CallAfter([this] {
            result = RUN_ALL_TESTS();
            // Windows that tests left open are closed before the loop is told to end.
            for (wxWindow* w : wxTopLevelWindows)
                w->Destroy();
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override
    {
        // The loop's own exit code is dropped in favour of the tests' verdict.
        wxApp::OnRun();
        return result;
    }
};

} // namespace

int RunGuiTests(int argc, char** argv)
{
    auto* app = new GuiTestApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
        // Otherwise the test ends without a word.
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "The X display \"%s\" cannot be opened\n", display ? display : "");
        return 2;
    }
    int rc = 1;
    if (app->CallOnInit()) {
        rc = app->OnRun();
        app->OnExit();
    }
    wxEntryCleanup();
    return rc;
}

void PumpFor(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body comes first, so even 0 ms gives one round of events.
    do {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_ALL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        PumpFor(20);
    }
    return true;
}

bool SaveWindowScreenshot(wxWindow* window, const std::string& pngPath)
{
    window->Update();
    PumpFor(100);
    wxClientDC src(window);
    wxSize size = window->GetClientSize();
    wxBitmap bmp(size.x, size.y);
    {
        // The inner block ends the memory DC, which releases the bitmap before it is converted.
        wxMemoryDC mem(bmp);
        mem.Blit(0, 0, size.x, size.y, &src, 0, 0);
    }
    return bmp.ConvertToImage().SaveFile(wxString::FromUTF8(pngPath), wxBITMAP_TYPE_PNG);
}
