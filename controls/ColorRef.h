// Conversions between the program's 0x00BBGGRR colours and wxWidgets colours.
#pragma once

#include <wx/colour.h>

#include "engine/WinTypes.h"

inline wxColour ColorRefToWx(COLORREF c)
{
    return wxColour((unsigned char)GetRValue(c), (unsigned char)GetGValue(c), (unsigned char)GetBValue(c));
}

inline COLORREF WxToColorRef(const wxColour& c)
{
    return RGB(c.Red(), c.Green(), c.Blue());
}
