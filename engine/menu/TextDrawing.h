// Text on the menu canvas: LOGFONT records made into Pango fonts, and text drawn into a
// rectangle the way the menus were always laid out (top of the rectangle, lines broken only at
// "\n", clipped, transparent background).
#pragma once

#include <string>

#include "engine/menu/WinTypes.h"

typedef struct _cairo cairo_t;
typedef struct _PangoFontDescription PangoFontDescription;

// A font record made usable for drawing. Heights follow the Windows rule in canvas pixels:
// negative is the character (em) height, positive the cell height (ascent + descent), and 0
// the font's default height, a cell of kDefaultCellHeight.
constexpr int kDefaultCellHeight = 16;

class CCanvasFont {
public:
    CCanvasFont() = default;
    explicit CCanvasFont(const LOGFONT& lf) { Create(lf); }
    ~CCanvasFont();
    CCanvasFont(const CCanvasFont&) = delete;
    CCanvasFont& operator=(const CCanvasFont&) = delete;

    // False, leaving no font, when the record cannot be made into one: an empty face name,
    // or no installed font at all for it.
    bool Create(const LOGFONT& lf);
    void Release();
    bool IsValid() const { return m_desc != nullptr; }

    const LOGFONT& GetLogFont() const { return m_lf; }
    // The em size in canvas pixels.
    double GetEmPixels() const { return m_emPixels; }
    const PangoFontDescription* GetDescription() const { return m_desc; }

private:
    LOGFONT m_lf;
    PangoFontDescription* m_desc = nullptr;
    double m_emPixels = 0;
};

struct TextExtent {
    int cx = 0;
    int cy = 0;
};

// Width (of the widest line) and height of the text as DrawTextInRect lays it out.
TextExtent MeasureText(cairo_t* cr, const std::string& text, const CCanvasFont& font);

// Draws the text in the font and colour at the top of the rectangle, each "\n" starting a new
// line, aligned by DT_CENTER or DT_RIGHT (else left) and clipped to the rectangle unless
// DT_NOCLIP. No word wrap; the vertical flags need single-line drawing and have no effect.
// Nothing is drawn behind the text. An invalid font draws nothing.
void DrawTextInRect(cairo_t* cr, const std::string& text, const RECT& rect, unsigned flags,
                    const CCanvasFont& font, COLORREF colour);

// The canvas columns [left, right) that DrawTextInRect can paint for the text with these
// arguments: its ink with a pixel of anti-aliasing either side, within the rectangle unless
// DT_NOCLIP. left == right when it paints nothing.
struct TextColumns {
    int left = 0;
    int right = 0;
};
TextColumns TextInkColumns(cairo_t* cr, const std::string& text, const RECT& rect, unsigned flags,
                           const CCanvasFont& font);

// Makes the colour (0x00BBGGRR) the context's source.
void SetSourceColour(cairo_t* cr, COLORREF colour);
