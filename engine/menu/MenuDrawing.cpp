// Painting of a menu page on the 720x576 canvas: background, header with page counter, lines,
// footer, title buttons and the navigation labels.
#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "engine/settings/AppSettings.h"
#include "engine/pictures/BackgroundPicture.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/menu/MenuDrawingParts.h"
#include "engine/pictures/PictureFit.h"
#include "engine/menu/TextDrawing.h"
#include "engine/movies/Thumbnails.h"
#include "engine/Utilities.h"

namespace {

// The header rectangle is 560 wide.
constexpr int kHeaderWidth = 560;
constexpr int kFullHeight = 56;
// The footer's shadow rectangle; the footer itself is drawn a pixel left of and above it.
constexpr RECT kFooterRect{180, 480, 480, 536};
// The navigation labels' rectangles and alignments.
constexpr RECT kPreviousRect{80, 480, 220, 536};
constexpr unsigned kPreviousFlags = DT_LEFT;
constexpr RECT kNextRect{500, 480, 680, 536};
constexpr unsigned kNextFlags = DT_CENTER | DT_VCENTER;
// Empty columns at least between a navigation label and the footer, and between the header
// and its page counter, so the two read apart ("2026" and "1/2" would read "20261/2").
constexpr int kNavigationGap = 6;
// The header's shadow rectangle; the header and its counter are drawn 2 pixels left of and
// above it.
constexpr RECT kHeaderRect{80, 40, 640, 96};
constexpr RECT kHeaderTextRect{kHeaderRect.left - 2, kHeaderRect.top - 2, kHeaderRect.right - 2, kHeaderRect.bottom - 2};

// Makes the font; a record the platform refuses is replaced by Arial 56 and made again.
void CreateWithFallback(CCanvasFont& font, LOGFONT& lf)
{
    if (font.Create(lf))
        return;
    lf = MakeLogFont("Arial", kFullHeight, FW_NORMAL);
    font.Create(lf);
}

// Lowers the font's height step by step while tooWide() holds, down to 0 at the least.
template <typename TooWide>
void ShrinkToFit(CCanvasFont& font, LOGFONT& lf, TooWide tooWide)
{
    while (lf.lfHeight != 0 && tooWide()) {
        lf.lfHeight = NextShrunkHeight(lf.lfHeight);
        font.Create(lf);
    }
}

void FillBackground(cairo_t* cr, const RECT& rect, COLORREF colour)
{
    cairo_save(cr);
    SetSourceColour(cr, colour);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawWhiteLine(cairo_t* cr, int x0, int x1, int y)
{
    // Three pixel rows centred on y, as a 3-wide pen draws them.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x0, y - 1, x1 - x0, 3);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace

int NextShrunkHeight(int height)
{
    const int half = height / 2;
    return half > 8 ? height - 8 : half;
}

LOGFONT NavigationFont()
{
    return MakeLogFont("Arial", 32, FW_NORMAL);
}

void DrawNavigationLabels(cairo_t* dc, const CMenuPage& page, COLORREF colour)
{
    if (!page.m_pPrevItem && !page.m_pNextItem)
        return;
    CCanvasFont font(NavigationFont());
    if (page.m_pPrevItem)
        DrawTextInRect(dc, "Previous", kPreviousRect, kPreviousFlags, font, colour);
    if (page.m_pNextItem)
        DrawTextInRect(dc, "Next Page", kNextRect, kNextFlags, font, colour);
}

namespace {

// The footer's shadow rectangle on the page, narrowed so that the footer keeps clear of the
// page's navigation labels; the whole of it on a page without them (or no page).
RECT FooterRoom(cairo_t* dc, const CMenuPage* page)
{
    RECT room = kFooterRect;
    if (!page || (!page->m_pPrevItem && !page->m_pNextItem))
        return room;
    CCanvasFont font(NavigationFont());
    // The footer's own pixels reach a column left of its rectangle.
    if (page->m_pPrevItem) {
        const TextColumns label = TextInkColumns(dc, "Previous", kPreviousRect, kPreviousFlags, font);
        if (label.right > label.left)
            room.left = std::max(room.left, label.right + kNavigationGap + 1);
    }
    if (page->m_pNextItem) {
        const TextColumns label = TextInkColumns(dc, "Next Page", kNextRect, kNextFlags, font);
        if (label.right > label.left)
            room.right = std::min(room.right, label.left - kNavigationGap);
    }
    room.right = std::max(room.right, room.left);
    return room;
}

} // namespace

void CDVDMenuBuilder::DrawPage(cairo_t* dc, const RECT& rect, int page)
{
    // 1. Background: the picture, or the colour when there is none or it cannot be read (moved,
    // deleted, not of its type), so no page shows what the surface held before.
    if (!m_strBackground.empty()) {
        const int type = PictureTypeForExtension(GetExtension(m_strBackground));
        if (type == kPictureNone)
            return;
        if (!DrawPictureFile(dc, m_strBackground, type, rect.left, rect.top, rect.Width(),
                             rect.Height()))
            FillBackground(dc, rect, m_crBackground);
    } else {
        FillBackground(dc, rect, m_crBackground);
    }

    // 2-6. Header and page counter.
    char counter[64];
    std::snprintf(counter, sizeof counter, "%d/%d", page, (int)m_pages.size());
    {
        CCanvasFont font;
        CreateWithFallback(font, m_lfHeader);
        ShrinkToFit(font, m_lfHeader, [&] {
            if (MeasureText(dc, m_strHeader, font).cx + MeasureText(dc, counter, font).cx > kHeaderWidth)
                return true;
            const TextColumns text = TextInkColumns(dc, m_strHeader, kHeaderTextRect, DT_LEFT | DT_VCENTER, font);
            const TextColumns count = TextInkColumns(dc, counter, kHeaderTextRect, DT_RIGHT | DT_VCENTER, font);
            return text.right > text.left && count.right > count.left &&
                   count.left - text.right < kNavigationGap;
        });
        if (m_bHeaderShadow)
            DrawTextInRect(dc, m_strHeader, kHeaderRect, DT_LEFT | DT_VCENTER, font, m_crHeaderShadow);
        DrawTextInRect(dc, m_strHeader, kHeaderTextRect, DT_LEFT | DT_VCENTER, font, m_crHeader);
        DrawTextInRect(dc, counter, kHeaderTextRect, DT_RIGHT | DT_VCENTER, font, m_crHeader);
        m_lfHeader.lfHeight = kFullHeight;
    }

    // 7. Header line.
    if (g_settings.headline != 0)
        DrawWhiteLine(dc, 75, 645, 100);

    // 8-11. Footer, in the room the page's navigation labels leave it.
    CMenuPage* p = FindPage(page);
    {
        CCanvasFont font;
        CreateWithFallback(font, m_lfFooter);
        RECT r = FooterRoom(dc, p);
        ShrinkToFit(font, m_lfFooter, [&] { return MeasureText(dc, m_strFooter, font).cx > r.Width(); });
        if (m_bFooterShadow)
            DrawTextInRect(dc, m_strFooter, r, DT_CENTER | DT_VCENTER, font, m_crFooterShadow);
        r = RECT{r.left - 1, r.top - 1, r.right - 1, r.bottom - 1};
        DrawTextInRect(dc, m_strFooter, r, DT_CENTER | DT_VCENTER, font, m_crFooter);
        m_lfFooter.lfHeight = kFullHeight;
    }

    // 12. Footer line.
    if (g_settings.footline != 0)
        DrawWhiteLine(dc, 75, 645, 470);

    // 13-15. Buttons and navigation labels.
    if (!p)
        return;
    for (CMenuItem* item : p->m_items)
        item->DrawThumbnail(dc);
    DrawNavigationLabels(dc, *p, m_crFooter);
}

void CMenuItem::DrawThumbnail(cairo_t* dc)
{
    constexpr int w = ThumbnailImage::kWidth;
    constexpr int h = ThumbnailImage::kHeight;
    // A fresh picture is black; an item without a known thumbnail keeps it so.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    const ThumbnailImage* image = g_thumbnails ? g_thumbnails->Get(m_nImageIndex) : nullptr;
    if (image && image->rgb.size() >= (std::size_t)w * h * 3) {
        cairo_surface_flush(picture);
        unsigned char* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            const std::uint8_t* src = &image->rgb[(std::size_t)y * w * 3];
            for (int x = 0; x < w; ++x)
                row[x] = ((std::uint32_t)src[3 * x] << 16) | ((std::uint32_t)src[3 * x + 1] << 8) |
                         src[3 * x + 2];
        }
        cairo_surface_mark_dirty(picture);
    }

    if (m_thumbRect.cx > 0 && m_thumbRect.cy > 0) {
        // The box stays where the layout puts it; the thumbnail keeps its 4:3 shape inside it
        // as the screen shows the canvas, black where it does not fill the box.
        const PictureFit fit = FitPictureInBox(ThumbnailImage::kDisplayAspect, m_thumbRect.cx, m_thumbRect.cy,
                                               kMenuPixelAspect);
        cairo_save(dc);
        cairo_rectangle(dc, m_thumbRect.x, m_thumbRect.y, m_thumbRect.cx, m_thumbRect.cy);
        cairo_set_source_rgb(dc, 0, 0, 0);
        cairo_fill(dc);
        cairo_rectangle(dc, m_thumbRect.x + fit.x, m_thumbRect.y + fit.y, fit.width, fit.height);
        cairo_clip(dc);
        cairo_translate(dc, m_thumbRect.x + fit.x, m_thumbRect.y + fit.y);
        cairo_scale(dc, (double)fit.width / w, (double)fit.height / h);
        cairo_set_source_surface(dc, picture, 0, 0);
        // Filtered, so a thumbnail blown up for the TV shows no blocks.
        cairo_pattern_set_filter(cairo_get_source(dc), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(dc), CAIRO_EXTEND_PAD);
        cairo_paint(dc);
        cairo_restore(dc);
    }
    cairo_surface_destroy(picture);

    const LOGFONT font = g_builder ? g_builder->m_lfNormal : MakeLogFont("Arial", 22, 500);
    const COLORREF colour = g_builder ? g_builder->m_crNormal : RGB(255, 255, 255);
    DrawLabel(dc, colour, font);
}

void CMenuItem::DrawLabel(cairo_t* dc, COLORREF colour, LOGFONT font)
{
    char number[32];
    std::snprintf(number, sizeof number, "%d. ", m_nTitleNumber);
    CCanvasFont f(font);
    DrawTextInRect(dc, number + m_strTitle, m_textRect.ToRect(), DT_LEFT, f, colour);
}
