// The pictures a menu is made from: each page as a JPEG, and its three button overlays
// (normal, highlighted, selected) as two-colour 4-bit palette PNGs with black transparent.
#include <cairo.h>

#include <vector>

#include "engine/DVDMenuBuilder.h"
#include "engine/MenuDrawingParts.h"
#include "engine/OctreeQuantizer.h"
#include "engine/PictureFile.h"
#include "engine/Utilities.h"

namespace {

constexpr int kCanvasWidth = 720;
constexpr int kCanvasHeight = 576;
constexpr int kJpegQuality = 90;

int SquaredDistance(std::uint8_t r, std::uint8_t g, std::uint8_t b, const PaletteEntry& e)
{
    const int dr = r - e.red, dg = g - e.green, db = b - e.blue;
    return dr * dr + dg * dg + db * db;
}

// Reduces the overlay on the canvas to the quantizer's two colours and saves it. Every pixel
// takes the nearer of the two, so the edges of anti-aliased labels cannot add colours. The
// background stays exactly black in the file, whatever shade the mean of its leaves gave.
bool SaveOverlay(cairo_surface_t* canvas, const std::string& path)
{
    const std::vector<std::uint8_t> dib = MakeDib24(canvas);
    COctreeQuantizer quantizer(2, 8);
    quantizer.CollectColors(dib.data(), dib.size());
    PaletteEntry table[kQuantizerTableSize] = {};
    quantizer.BuildPalette(table);

    cairo_surface_flush(canvas);
    const unsigned char* data = cairo_image_surface_get_data(canvas);
    const int stride = cairo_image_surface_get_stride(canvas);
    const int width = cairo_image_surface_get_width(canvas);
    const int height = cairo_image_surface_get_height(canvas);
    std::vector<std::uint8_t> indices((std::size_t)width * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + (std::size_t)y * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t r = (std::uint8_t)(row[x] >> 16), g = (std::uint8_t)(row[x] >> 8),
                               b = (std::uint8_t)row[x];
            indices[(std::size_t)y * width + x] =
                SquaredDistance(r, g, b, table[1]) < SquaredDistance(r, g, b, table[0]) ? 1 : 0;
        }
    }
    const PaletteEntry palette[2] = {PaletteEntry{}, table[1]};
    return SavePalettePng4(path, width, height, indices, palette, 2);
}

} // namespace

void CDVDMenuBuilder::RenderMenuImages(int type)
{
    if (type < 1 || type > 4)
        return;
    cairo_surface_t* canvas =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCanvasWidth, kCanvasHeight);
    cairo_t* dc = cairo_create(canvas);
    const RECT rect{0, 0, kCanvasWidth, kCanvasHeight};
    const std::string work = GetWorkDir();

    const int pageCount = (int)m_pages.size();
    for (int p = 1; p <= pageCount; ++p) {
        const CMenuPage* page = FindPage(p);
        std::string path;
        bool saved;
        if (type == 1) {
            DrawPage(dc, rect, p);
            path = work + page->GetBackgroundJpgName();
            saved = SaveSurfaceAsJpeg(canvas, path, kJpegQuality);
        } else {
            DrawButtonOverlay(dc, type, rect, p);
            path = work + (type == 2   ? page->GetNormalPngName()
                           : type == 3 ? page->GetHighlightPngName()
                                       : page->GetSelectPngName());
            saved = SaveOverlay(canvas, path);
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
    switch (type) {
    case 2:
        colour = m_crNormal;
        font = m_lfNormal;
        break;
    case 3:
        colour = m_crHighlight;
        font = m_lfHighlight;
        break;
    case 4:
        colour = m_crSelect;
        font = m_lfSelect;
        break;
    default:
        return;
    }
    const CMenuPage* p = FindPage(page);
    if (!p)
        return;
    for (CMenuItem* item : p->m_items)
        item->DrawLabel(dc, colour, font);
    DrawNavigationLabels(dc, *p, colour);
}
