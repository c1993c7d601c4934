// LOGFONT records turned into wxWidgets fonts for the controls, and back.
#pragma once

#include <wx/font.h>

#include "engine/menu/WinTypes.h"

// Negative heights are character heights in pixels, positive heights cell heights.
wxFont FontFromLogFont(const LOGFONT& lf);
// The record of a wx font, its height as a negative character height in pixels.
LOGFONT LogFontFromFont(const wxFont& font);
