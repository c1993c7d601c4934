// Runs the tests inside a wxApp, so windows, events and the event loop are real.
#pragma once

#include <functional>
#include <string>

// Starts the application object, runs every test from inside its event loop, returns the
// tests' verdict.
int RunGuiTests(int argc, char** argv);

// Dispatches pending events for about `ms` milliseconds (windows get painted, timers fire).
void PumpFor(int ms);

// How long a test waits for what a real click or key brings about (a dialog that comes up, a
// window's work): far beyond what a loaded machine takes, well within the test's time-out.
constexpr int kDialogWaitMs = 60000;

// Dispatches events until `done` holds, for at most limitMs; whether it held.
bool PumpUntil(const std::function<bool()>& done, int limitMs = kDialogWaitMs);

// Saves what the window shows (its client area and children) as a PNG file.
bool SaveWindowScreenshot(class wxWindow* window, const std::string& pngPath);
