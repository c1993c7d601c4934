// Conversions between the program's 0x00BBGGRR colours and wxWidgets colours.
#pragma once

#include <wx/colour.h>

#include "engine/menu/WinTypes.h"

inline wxColour ColorRefToWx(COLORREF c)
{
    return wxColour((unsigned char)GetRValue(c), (unsigned char)GetGValue(c), (unsigned char)GetBValue(c));
}

inline COLORREF WxToColorRef(const wxColour& c)
{
    return RGB(c.Red(), c.Green(), c.Blue());
}

// The colour `part` (0..1) of the way from one colour to another, channel by channel.
inline wxColour MixColour(const wxColour& from, const wxColour& to, double part)
{
    auto ch = [part](int a, int b) { return (unsigned char)(a + (b - a) * part); };
    return wxColour(ch(from.Red(), to.Red()), ch(from.Green(), to.Green()), ch(from.Blue(), to.Blue()));
}
