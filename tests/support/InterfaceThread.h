// Carrying out a progress report on the user-interface thread, as the burn dialog does: at once
// when it comes from that thread, otherwise through the event loop while the worker waits.
#pragma once

#include <condition_variable>
#include <mutex>

#include <wx/app.h>
#include <wx/thread.h>

// record(onMainThread) runs on the user-interface thread; returns once it has run.
template <class Record>
void OnInterfaceThread(Record record)
{
    if (wxThread::IsMain()) {
        record(true);
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    wxTheApp->CallAfter([&] {
        record(false);
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
}
