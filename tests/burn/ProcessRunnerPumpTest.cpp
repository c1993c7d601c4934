// While a tool runs, the user-interface thread keeps serving its events: timers fire and a
// worker's report that waits for the user-interface thread gets through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/timer.h>

#include "engine/processes/ProcessRunner.h"
#include "support/TestEnv.h"

namespace {

TEST(ProcessRunnerPumpTest, TimersFireWhileAToolRuns)
{
    TestEnv env;
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(20);
    ASSERT_TRUE(ombrel::wxShell("sleep 0.6"));
    timer.Stop();
    EXPECT_GE(ticks, 8);
}

TEST(ProcessRunnerPumpTest, WorkerWaitingForTheInterfaceThreadIsServedDuringTheRun)
{
    TestEnv env;
    std::mutex m;
    std::condition_variable cv;
    bool handled = false;
    std::atomic<bool> servedDuringRun{false};
    std::atomic<bool> running{true};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wxTheApp->CallAfter([&] {
            std::lock_guard<std::mutex> lock(m);
            handled = true;
            servedDuringRun = running.load();
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return handled; });
    });
    ASSERT_TRUE(ombrel::wxShell("sleep 1"));
    running = false;
    // Should the run not have pumped, serve the call now so the worker can end.
    while (!handled)
        wxTheApp->ProcessPendingEvents();
    worker.join();
    EXPECT_TRUE(servedDuringRun);
}

} // namespace
