// Holds the keyboard for one window of the program, as the desktop's own popup menus do, so
// that keys reach a popup whichever window the desktop had been sending them to.
#pragma once

class wxWindow;

// Takes the keyboard for the window; false when the desktop refuses.
bool GrabKeyboard(wxWindow* window);
// Gives the keyboard back.
void ReleaseKeyboard(wxWindow* window);
