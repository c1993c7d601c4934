// Colour, font and rectangle records of the menu canvas, with the members and meanings the
// menu design has always used: colours as 0x00BBGGRR, fonts as LOGFONT-style records whose
// height is in canvas pixels (negative: character height, positive: cell height).
#pragma once

#include <cstdint>
#include <cstring>

typedef std::uint32_t COLORREF;

constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b)
{
    return (COLORREF)((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

constexpr int LF_FACESIZE = 32;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

struct LOGFONT {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};

    void SetFaceName(const char* face)
    {
        std::memset(lfFaceName, 0, sizeof lfFaceName);
        std::strncpy(lfFaceName, face, LF_FACESIZE - 1);
    }
    bool operator==(const LOGFONT& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// A font record with the given face, height and weight, character set 1 and all else 0.
inline LOGFONT MakeLogFont(const char* face, int height, int weight)
{
    LOGFONT lf;
    lf.SetFaceName(face);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

// Left, top, right, bottom (right and bottom excluded).
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const RECT&) const = default;
};

// x, y, width, height: the form in which the layout stores a button's rectangles.
struct ItemRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    RECT ToRect() const { return RECT{x, y, x + cx, y + cy}; }
    bool operator==(const ItemRect&) const = default;
};

// Text drawing format flags, with the values of the Windows text-drawing call.
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_NOCLIP = 0x0100;
