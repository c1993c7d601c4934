// Runs the tests inside a wxApp, so windows, events and the event loop are real.
#pragma once

#include <functional>
#include <string>

// Starts the application object, runs every test from inside its event loop, returns the
// tests' verdict.
int RunGuiTests(int argc, char** argv);

// Dispatches pending events for about `ms` milliseconds (windows get painted, timers fire).
void PumpFor(int ms);

// Saves what the window shows (its client area and children) as a PNG file.
bool SaveWindowScreenshot(class wxWindow* window, const std::string& pngPath);
