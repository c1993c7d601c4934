// The pictures a menu is made from: each page as a JPEG, and its three button overlays
// (normal, highlighted, selected) as two-colour 4-bit palette PNGs with black transparent.
#include <cairo.h>

#include <vector>

#include "engine/pictures/BackgroundPicture.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/menu/MenuDrawingParts.h"
#include "engine/pictures/OctreeQuantizer.h"
#include "engine/pictures/PictureFile.h"
#include "engine/menu/TextDrawing.h"
#include "engine/Utilities.h"

namespace {

constexpr int kCanvasWidth = 720;
constexpr int kCanvasHeight = 576;
constexpr int kJpegQuality = 90;

// Colour and font of overlay type 2 (normal), 3 (highlighted) or 4 (selected); false for
// any other type.
bool OverlayLook(const CDVDMenuBuilder& builder, int type, COLORREF& colour, LOGFONT& font)
{
    switch (type) {
    case 2: colour = builder.m_crNormal; font = builder.m_lfNormal; return true;
    case 3: colour = builder.m_crHighlight; font = builder.m_lfHighlight; return true;
    case 4: colour = builder.m_crSelect; font = builder.m_lfSelect; return true;
    default: return false;
    }
}

// Reduces the overlay on the canvas to two colours and saves it as a 4-bit palette PNG: a 24-bit
// copy of the canvas goes through the octree quantizer for a two-entry palette, and each pixel
// takes the nearer entry. Black, the background, is the first leaf of the tree, so entry 0
// stands for it and entry 1 for the labels. The quantized entries are means that the blended
// edges of the labels pull off both colours, and the subpicture tool knows the states'
// colours only by value: the file names black and the labels' colour exactly as chosen.
bool SaveOverlay(cairo_surface_t* canvas, COLORREF colour, const std::string& path)
{
    const std::vector<std::uint8_t> dib = SurfaceDib24(canvas);
    PaletteEntry table[kQuantizerTableSize] = {};
    {
        COctreeQuantizer quantizer(2, 8);
        quantizer.CollectColors(dib.data(), dib.size());
        quantizer.BuildPalette(table);
    }
    const std::vector<std::uint8_t> indices = ReduceDib24ToPalette(dib, table, 2);
    PaletteEntry palette[2];
    palette[1].red = GetRValue(colour);
    palette[1].green = GetGValue(colour);
    palette[1].blue = GetBValue(colour);
    return SavePalettePng4(path, cairo_image_surface_get_width(canvas), cairo_image_surface_get_height(canvas), indices,
                           palette, 2);
}

} // namespace

void CDVDMenuBuilder::RenderMenuImages(int type, const std::string& work)
{
    if (type < 1 || type > 4)
        return;
    cairo_surface_t* canvas =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCanvasWidth, kCanvasHeight);
    cairo_t* dc = cairo_create(canvas);
    const RECT rect{0, 0, kCanvasWidth, kCanvasHeight};

    // The job takes the background picture as it is now, and logs why if it cannot.
    if (type == 1)
        RecheckDrawnPicture();
    const int pageCount = (int)m_pages.size();
    for (int p = 1; p <= pageCount; ++p) {
        const CMenuPage* page = FindPage(p);
        std::string path;
        bool saved;
        if (type == 1) {
            // Every page starts from the plain background, whatever DrawPage leaves undrawn.
            cairo_save(dc);
            SetSourceColour(dc, m_crBackground);
            cairo_paint(dc);
            cairo_restore(dc);
            DrawPage(dc, rect, p);
            path = work + page->GetBackgroundJpgName();
            saved = SaveSurfaceAsJpeg(canvas, path, kJpegQuality);
        } else {
            DrawButtonOverlay(dc, type, rect, p);
            path = work + (type == 2   ? page->GetNormalPngName()
                           : type == 3 ? page->GetHighlightPngName()
                                       : page->GetSelectPngName());
            COLORREF colour;
            LOGFONT font;
            OverlayLook(*this, type, colour, font);
            saved = SaveOverlay(canvas, colour, path);
        }
        // The tool that needs the picture fails later with its own message; the trace says why.
        if (!saved)
            AppendLog("Cannot write the menu picture " + path);
    }
    cairo_destroy(dc);
    cairo_surface_destroy(canvas);
}

void CDVDMenuBuilder::DrawButtonOverlay(cairo_t* dc, int type, const RECT& rect, int page)
{
    cairo_save(dc);
    cairo_set_source_rgb(dc, 0, 0, 0);
    cairo_rectangle(dc, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(dc);
    cairo_restore(dc);

    COLORREF colour;
    LOGFONT font;
    if (!OverlayLook(*this, type, colour, font))
        return;
    const CMenuPage* p = FindPage(page);
    if (!p)
        return;
    for (CMenuItem* item : p->m_items)
        item->DrawLabel(dc, colour, font);
    DrawNavigationLabels(dc, *p, colour);
}
