/*
 * Turns Windows-style font records into Pango fonts, and measures and draws text with them on a
 * cairo context. CCanvasFont::Create must succeed before a font can be used; with an empty text or
 * an unusable font, drawing does nothing and measuring returns its initial result. Measuring and
 * drawing both build their layout through MakeLayout, and DrawTextInRect and TextInkColumns also
 * share PlaceText, so the reported columns agree with what is drawn.
 */
#include "engine/menu/TextDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

namespace {

// Grey anti-aliasing and unhinted advances: the same text measures the same on the 720x576
// canvas and on a scaled preview, and shows no colour fringes on the menu video.
const cairo_font_options_t* CanvasFontOptions()
{
    // Built on first use and kept for the life of the process; callers borrow the pointer and must
    // not destroy it. The metrics probe and the layouts share it, so font sizes are computed under
    // the same settings as the drawing.
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        return o;
    }();
    return options;
}

// The face name as text: up to the first NUL, without surrounding blanks.
std::string FaceName(const LOGFONT& lf)
{
    // A name that fills the whole array has no NUL, so the length is bounded by LF_FACESIZE.
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    const auto first = face.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // For "  Arial " the first kept character is at 2 and the last at 6, which gives a length of
    // 5.
    return face.substr(first, face.find_last_not_of(" \t") - first + 1);
}

// Cell height (ascent + descent) of the font at an em of 1000 pixels; 0 when none loads.
double CellHeightPer1000(PangoFontDescription* desc)
{
    // Overwrites the size in the caller's description, so Create has to set the real one
    // afterwards.
    pango_font_description_set_absolute_size(desc, 1000.0 * PANGO_SCALE);
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_font_options(context, CanvasFontOptions());
    double cell = 0;
    if (PangoFont* font = pango_font_map_load_font(map, context, desc)) {
        PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
        cell = (double)(pango_font_metrics_get_ascent(metrics) +
                        pango_font_metrics_get_descent(metrics)) /
               PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        g_object_unref(font);
    }
    g_object_unref(context);
    return cell;
}

// The caller owns the returned layout and gives it back with g_object_unref.
PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, const CCanvasFont& font)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), CanvasFontOptions());
    // The context was altered after the layout was created from it, so the layout has to be told
    // to drop what it derived from the old options.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, font.GetDescription());

    const LOGFONT& lf = font.GetLogFont();
    if (lf.lfUnderline || lf.lfStrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (lf.lfUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (lf.lfStrikeOut)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list, so this one is given up here.
        pango_attr_list_unref(attrs);
    }

    // Pango expects valid UTF-8. Bad bytes become replacement characters, which can change the
    // length, so the repaired copy is passed as NUL-terminated.
    if (g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) {
        pango_layout_set_text(layout, text.data(), (int)text.size());
    } else {
        gchar* valid = g_utf8_make_valid(text.data(), (gssize)text.size());
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    return layout;
}

bool Drawable(const std::string& text, const CCanvasFont& font)
{
    return !text.empty() && font.IsValid();
}

} // namespace

CCanvasFont::~CCanvasFont()
{
    Release();
}

void CCanvasFont::Release()
{
    if (m_desc)
        pango_font_description_free(m_desc);
    m_desc = nullptr;
    m_emPixels = 0;
}

bool CCanvasFont::Create(const LOGFONT& lf)
{
    // The old description goes first, so a failed Create leaves the font without one instead of
    // with the previous face.
    Release();
    m_lf = lf;
    const std::string face = FaceName(lf);
    if (face.empty())
        return false;

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, face.c_str());
    // 0 is "don't care", which Windows draws as normal.
    const int weight = lf.lfWeight <= 0 ? 400 : std::clamp((int)lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(desc, (PangoWeight)weight);
    pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    // Probed after family, weight and style are set, because the cell height depends on the face
    // they select.
    const double cell = CellHeightPer1000(desc);
    if (cell <= 0) {
        pango_font_description_free(desc);
        return false;
    }
    // A negative height is the em size itself; a positive one is the cell height and is scaled to
    // an em. With a cell of 1150 per 1000, height 56 gives 56 * 1000 / 1150, about 48.7 pixels.
    if (lf.lfHeight < 0)
        m_emPixels = -(double)lf.lfHeight;
    else
        m_emPixels = (lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight) * 1000.0 / cell;
    pango_font_description_set_absolute_size(desc, m_emPixels * PANGO_SCALE);
    m_desc = desc;
    return true;
}

void SetSourceColour(cairo_t* cr, COLORREF colour)
{
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                         GetBValue(colour) / 255.0);
}

TextExtent MeasureText(cairo_t* cr, const std::string& text, const CCanvasFont& font)
{
    TextExtent extent;
    if (!Drawable(text, font))
        return extent;
    PangoLayout* layout = MakeLayout(cr, text, font);
    PangoRectangle logical;
    // These are the logical extents, built from advances and line height, so blanks count and the
    // width can differ from the inked columns.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    extent.cx = logical.width;
    extent.cy = logical.height;
    g_object_unref(layout);
    return extent;
}

namespace {

// A text laid out as DrawTextInRect draws it: the layout, aligned among its lines, and the
// point its logical extents start at on the canvas.
struct PlacedText {
    // There is no destructor: whoever calls PlaceText must unref this.
    PangoLayout* layout = nullptr;
    double x = 0, y = 0;
    PangoRectangle ink{}, logical{}; // in Pango units, from the layout's origin
};

PlacedText PlaceText(cairo_t* cr, const std::string& text, const RECT& rect, unsigned flags, const CCanvasFont& font)
{
    PlacedText placed;
    placed.layout = MakeLayout(cr, text, font);
    // Lines are aligned to one another within the widest line; the block is placed below.
    if (flags & DT_CENTER)
        pango_layout_set_alignment(placed.layout, PANGO_ALIGN_CENTER);
    else if (flags & DT_RIGHT)
        pango_layout_set_alignment(placed.layout, PANGO_ALIGN_RIGHT);
    pango_layout_get_extents(placed.layout, &placed.ink, &placed.logical);
    const double width = (double)placed.logical.width / PANGO_SCALE;
    placed.x = rect.left;
    // Centred text starts on a whole pixel: 101.5 wide between 180 and 480 gives 279.25, floored
    // to 279. A text wider than the rectangle starts left of it.
    if (flags & DT_CENTER)
        placed.x = std::floor((rect.left + rect.right - width) / 2);
    else if (flags & DT_RIGHT)
        placed.x = rect.right - width;
    // The flags move the block sideways but not down: with DT_VCENTER too, it starts at the top
    // edge.
    placed.y = rect.top;
    return placed;
}

} // namespace

void DrawTextInRect(cairo_t* cr, const std::string& text, const RECT& rect, unsigned flags,
                    const CCanvasFont& font, COLORREF colour)
{
    if (!Drawable(text, font))
        return;
    const PlacedText placed = PlaceText(cr, text, rect, flags, font);
    // The clip can be undone only by restoring the saved state; without this pair it would also
    // cut later drawing on the context.
    cairo_save(cr);
    if (!(flags & DT_NOCLIP)) {
        cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
        cairo_clip(cr);
    }
    SetSourceColour(cr, colour);
    // Pango draws from the layout's origin, so the offset of the logical rectangle is subtracted
    // to bring its corner to the placed point.
    cairo_move_to(cr, placed.x - (double)placed.logical.x / PANGO_SCALE,
                  placed.y - (double)placed.logical.y / PANGO_SCALE);
    pango_cairo_show_layout(cr, placed.layout);
    cairo_restore(cr);
    g_object_unref(placed.layout);
}

TextColumns TextInkColumns(cairo_t* cr, const std::string& text, const RECT& rect, unsigned flags,
                           const CCanvasFont& font)
{
    // Equal left and right mean no ink; callers test right > left before using the columns.
    TextColumns columns{rect.left, rect.left};
    if (!Drawable(text, font))
        return columns;
    const PlacedText placed = PlaceText(cr, text, rect, flags, font);
    const double origin = placed.x - (double)placed.logical.x / PANGO_SCALE;
    // A pixel on either side for the anti-aliased edge of a hinted outline.
    double left = std::floor(origin + (double)placed.ink.x / PANGO_SCALE) - 1;
    // The right column is exclusive. With the origin at 80 and ink from 1.5 to 100.2, the result
    // is 80 to 182.
    double right = std::ceil(origin + (double)(placed.ink.x + placed.ink.width) / PANGO_SCALE) + 1;
    g_object_unref(placed.layout);
    // A text of blanks has a width but no ink; without this test the added margin would report
    // columns for it.
    if (placed.ink.width <= 0)
        return columns;
    // Mirrors the clip in DrawTextInRect, so cut-off ink is not counted; ink wholly outside the
    // rectangle leaves an empty range.
    if (!(flags & DT_NOCLIP)) {
        left = std::max(left, (double)rect.left);
        right = std::min(right, (double)rect.right);
    }
    if (right <= left)
        return columns;
    columns.left = (int)left;
    columns.right = (int)right;
    return columns;
}
