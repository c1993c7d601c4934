/*
 * Converts between LOGFONT records and wxFont by way of the display's dots per inch, since one
 * counts height in pixels and the other in points. Both directions use the same factor, pixels =
 * points * dpi / 72, with 96 dpi when the display reports none.
 */
#include "controls/LogFontUtil.h"

#include <cmath>
#include <cstdlib>

#include <wx/gdicmn.h>

wxFont FontFromLogFont(const LOGFONT& lf)
{
    // A negative height is the character height in pixels, a positive one the whole cell
    // (characters with their internal leading, about a fifth more).
    double pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight / 1.2;
    if (lf.lfHeight == 0)
        pixels = 11;
    int dpi = wxGetDisplayPPI().y;
    if (dpi <= 0)
        dpi = 96;
    // At 96 dpi a height of -16 gives 16 * 72 / 96 = 12 points, and a height of 24 gives 20
    // pixels, so 15 points.
    wxFontInfo info(pixels * 72.0 / dpi);
    info.FaceName(wxString::FromUTF8(lf.lfFaceName));
    if (lf.lfWeight >= FW_BOLD)
        info.Bold();
    else if (lf.lfWeight > 0)
        info.Weight(lf.lfWeight);
    if (lf.lfItalic)
        info.Italic();
    if (lf.lfUnderline)
        info.Underlined();
    if (lf.lfStrikeOut)
        info.Strikethrough();
    if ((lf.lfPitchAndFamily & 0xF0) == 0x10)
        info.Family(wxFONTFAMILY_ROMAN);
    else if ((lf.lfPitchAndFamily & 0xF0) == 0x20)
        info.Family(wxFONTFAMILY_SWISS);
    return wxFont(info);
}

LOGFONT LogFontFromFont(const wxFont& font)
{
    LOGFONT lf;
    wxFont f = font.IsOk() ? font : *wxNORMAL_FONT;
    int dpi = wxGetDisplayPPI().y;
    if (dpi <= 0)
        dpi = 96;
    // Rounded to whole pixels, so a fractional point size may not survive a round trip.
    const int px = (int)std::lround(f.GetFractionalPointSize() * dpi / 72.0);
    lf.lfHeight = -px;
    lf.lfWeight = f.GetNumericWeight();
    lf.lfItalic = f.GetStyle() != wxFONTSTYLE_NORMAL;
    lf.lfUnderline = f.GetUnderlined();
    lf.lfStrikeOut = f.GetStrikethrough();
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.SetFaceName(f.GetFaceName().utf8_str());
    return lf;
}
