// Reading what the screen shows right now (the eyedropper, and checks of what is drawn).
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

#include "engine/menu/WinTypes.h"

// The screen's pixels in a rectangle of screen coordinates; parts off the screen are black.
wxImage GrabScreenImage(const wxRect& rect);

// The colour of one screen pixel; 0 (black) where it cannot be read.
COLORREF ReadScreenColor(const wxPoint& screen);
