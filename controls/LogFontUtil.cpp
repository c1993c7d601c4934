#include "controls/LogFontUtil.h"

#include <cmath>
#include <cstdlib>

wxFont FontFromLogFont(const LOGFONT& lf)
{
    // A positive height is the whole cell (ascent and descent with the internal leading);
    // the character height is about seven eighths of it.
    int pixels = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight * 7 + 4) / 8;
    if (pixels == 0)
        pixels = 12;
    wxFontInfo info(wxSize(0, pixels));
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
    int px = f.GetPixelSize().y;
    if (px <= 0)
        px = (int)std::lround(f.GetFractionalPointSize() * 96.0 / 72.0);
    lf.lfHeight = -px;
    lf.lfWeight = f.GetNumericWeight();
    lf.lfItalic = f.GetStyle() != wxFONTSTYLE_NORMAL;
    lf.lfUnderline = f.GetUnderlined();
    lf.lfStrikeOut = f.GetStrikethrough();
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.SetFaceName(f.GetFaceName().utf8_str());
    return lf;
}
