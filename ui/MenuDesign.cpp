#include "ui/MenuDesign.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <wx/colordlg.h>
#include <wx/filedlg.h>
#include <wx/fontdata.h>
#include <wx/fontdlg.h>
#include <wx/gdicmn.h>
#include <wx/msgdlg.h>

#include "controls/LogFontUtil.h"
#include "engine/pictures/BackgroundPicture.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/menu/TextDrawing.h"
#include "engine/Utilities.h"
#include "ui/DialogFolders.h"

namespace {

constexpr int kCanvasWidth = 720;
constexpr int kCanvasHeight = 576;

// a * b / c rounded to the nearest whole number, halves away from zero.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = (long long)a * b;
    const long long q = (std::llabs(p) + std::llabs((long long)c) / 2) / std::llabs((long long)c);
    return (int)(((p < 0) != (c < 0)) ? -q : q);
}

FontDialogRunner& FontRunner()
{
    static FontDialogRunner runner = [](wxWindow* parent, LOGFONT& lf, COLORREF& colour) {
        return RunFontDialog(parent, lf, colour);
    };
    return runner;
}

PictureDialogRunner& PictureRunner()
{
    static PictureDialogRunner runner = [](wxWindow* parent, const wxString& title, const wxString& wildcard,
                                           wxString& path) { return RunPictureDialog(parent, title, wildcard, path); };
    return runner;
}

InfoMessageRunner& InfoRunner()
{
    static InfoMessageRunner runner = [](const wxString& text) {
        wxMessageBox(text, "OmbrelDVD", wxOK | wxICON_INFORMATION);
    };
    return runner;
}

} // namespace

LOGFONT& MenuTextFont(CDVDMenuBuilder& builder, MenuText text)
{
    switch (text) {
    case MenuText::Header: return builder.m_lfHeader;
    case MenuText::Footer: return builder.m_lfFooter;
    case MenuText::Normal: return builder.m_lfNormal;
    case MenuText::Highlight: return builder.m_lfHighlight;
    case MenuText::Select: break;
    }
    return builder.m_lfSelect;
}

COLORREF& MenuTextColour(CDVDMenuBuilder& builder, MenuText text)
{
    switch (text) {
    case MenuText::Header: return builder.m_crHeader;
    case MenuText::Footer: return builder.m_crFooter;
    case MenuText::Normal: return builder.m_crNormal;
    case MenuText::Highlight: return builder.m_crHighlight;
    case MenuText::Select: break;
    }
    return builder.m_crSelect;
}

void StoreLayoutChoice(CAppSettings& settings, int selection, bool headerLine, bool footerLine)
{
    // Without a selection (a hand-edited setting outside the three styles) the style the
    // settings stand for is kept, so every table indexed by it stays in range.
    settings.layout = (selection >= 0 && selection <= 2) ? selection : settings.MenuStyle();
    settings.footline = footerLine ? 1 : 0;
    settings.headline = headerLine ? 1 : 0;
}

void StoreBackgroundChoice(CDVDMenuBuilder& builder, const std::string& picture, COLORREF colour)
{
    builder.m_strBackground = picture;
    builder.m_crBackground = colour;
}

void StoreTextChoice(CDVDMenuBuilder& builder, const std::string& header, const std::string& footer,
                     bool headerShadow, bool footerShadow)
{
    builder.m_strFooter = footer;
    builder.m_strHeader = header;
    builder.m_bFooterShadow = footerShadow ? 1 : 0;
    builder.m_bHeaderShadow = headerShadow ? 1 : 0;
}

LOGFONT FontForDialog(const LOGFONT& stored, int dpi)
{
    LOGFONT copy = stored;
    copy.lfHeight = -MulDiv(-stored.lfHeight, dpi, 72);
    return copy;
}

void StoreChosenFont(CDVDMenuBuilder& builder, MenuText text, const LOGFONT& chosen, COLORREF colour)
{
    LOGFONT& font = MenuTextFont(builder, text);
    LOGFONT stored = chosen;
    // The page sizes header and footer from the stored height and shrinks them to fit, so
    // the size picked in the dialog is not kept.
    stored.lfHeight = font.lfHeight;
    MenuTextColour(builder, text) = colour;
    font = stored;
}

FontDialogRunner SetFontDialogRunner(FontDialogRunner runner)
{
    FontDialogRunner old = FontRunner();
    FontRunner() = std::move(runner);
    return old;
}

wxString InstalledFamilyFor(const wxString& face)
{
    // The family the desktop draws for the name ("Arial" is drawn with a metric twin).
    wxString family = face;
    PangoFontDescription* desc = pango_font_description_from_string("");
    pango_font_description_set_family(desc, face.utf8_str());
    pango_font_description_set_absolute_size(desc, 20.0 * PANGO_SCALE);
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    if (PangoFont* font = pango_font_map_load_font(map, context, desc)) {
        PangoFontDescription* used = pango_font_describe(font);
        if (const char* name = pango_font_description_get_family(used))
            family = wxString::FromUTF8(name);
        pango_font_description_free(used);
        g_object_unref(font);
    }
    g_object_unref(context);
    pango_font_description_free(desc);
    return family;
}

InstalledFace NearestInstalledFace(const wxString& family, int weight, bool italic)
{
    InstalledFace best{weight, italic};
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int familyCount = 0;
    pango_font_map_list_families(map, &families, &familyCount);
    for (int i = 0; i < familyCount; ++i) {
        if (!family.IsSameAs(wxString::FromUTF8(pango_font_family_get_name(families[i])), false))
            continue;
        PangoFontFace** faces = nullptr;
        int faceCount = 0;
        pango_font_family_list_faces(families[i], &faces, &faceCount);
        // The same slant first, then the nearest weight; a heavier face wins a tie, as the
        // desktop draws a weight between two faces with the heavier one.
        int bestScore = -1;
        for (int f = 0; f < faceCount; ++f) {
            PangoFontDescription* d = pango_font_face_describe(faces[f]);
            const int w = (int)pango_font_description_get_weight(d);
            const bool slanted = pango_font_description_get_style(d) != PANGO_STYLE_NORMAL;
            pango_font_description_free(d);
            const int score = (slanted == italic ? 0 : 10000) + 2 * std::abs(w - weight) + (w < weight ? 1 : 0);
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                best = InstalledFace{w, slanted};
            }
        }
        g_free(faces);
        break;
    }
    g_free(families);
    return best;
}

wxFont DialogInitialFont(const LOGFONT& copy, int dpi)
{
    if (dpi <= 0)
        dpi = 96;
    // The record's height (cell or character height in screen pixels) as the font's em in
    // whole points, measured with the font itself, as the font dialog shows sizes.
    CCanvasFont measured(copy);
    const double em = measured.IsValid() ? measured.GetEmPixels() : std::abs(copy.lfHeight);
    const int points = std::max(1, (int)std::lround(em * 72.0 / dpi));
    wxFont font = FontFromLogFont(copy);
    font.SetPointSize(points);
    const wxString family = InstalledFamilyFor(wxString::FromUTF8(copy.lfFaceName));
    font.SetFaceName(family);
    // The desktop's chooser selects a face only when the family has one of that weight and
    // slant (a 600 record in a family of 400 and 700 would leave it with no choice and its
    // Select greyed): the nearest face the family has.
    const InstalledFace face = NearestInstalledFace(family, font.GetNumericWeight(), font.GetStyle() != wxFONTSTYLE_NORMAL);
    font.SetNumericWeight(face.weight);
    font.SetStyle(face.italic ? (font.GetStyle() == wxFONTSTYLE_NORMAL ? wxFONTSTYLE_ITALIC : font.GetStyle()) : wxFONTSTYLE_NORMAL);
    return font;
}

bool RunFontDialog(wxWindow* parent, LOGFONT& lf, COLORREF& colour)
{
    wxFontData data;
    data.SetInitialFont(DialogInitialFont(lf, wxGetDisplayPPI().y));
    data.SetColour(ColourFromRef(colour));
    data.EnableEffects(true);
    wxFontDialog dlg(parent, data);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    const wxFontData& result = dlg.GetFontData();
    LOGFONT chosen = LogFontFromFont(result.GetChosenFont());
    // The desktop's font chooser offers neither underline nor strike-out; the record keeps
    // what it had.
    chosen.lfUnderline = lf.lfUnderline || chosen.lfUnderline;
    chosen.lfStrikeOut = lf.lfStrikeOut || chosen.lfStrikeOut;
    chosen.lfPitchAndFamily = lf.lfPitchAndFamily;
    lf = chosen;
    COLORREF chosenColour = result.GetColour().IsOk() ? RefFromColour(result.GetColour()) : colour;
    // Nor does it offer a colour: the text's colour is picked right after it.
    wxColourData colours;
    colours.SetChooseFull(true);
    colours.SetColour(ColourFromRef(chosenColour));
    wxColourDialog colourDlg(parent, &colours);
    if (colourDlg.ShowModal() == wxID_OK)
        chosenColour = RefFromColour(colourDlg.GetColourData().GetColour());
    colour = chosenColour;
    return true;
}

bool ChooseMenuTextFont(wxWindow* parent, CDVDMenuBuilder& builder, MenuText text, int dpi)
{
    LOGFONT copy = FontForDialog(MenuTextFont(builder, text), dpi);
    COLORREF colour = MenuTextColour(builder, text);
    if (!FontRunner() || !FontRunner()(parent, copy, colour))
        return false;
    StoreChosenFont(builder, text, copy, colour);
    return true;
}

PictureDialogRunner SetPictureDialogRunner(PictureDialogRunner runner)
{
    PictureDialogRunner old = PictureRunner();
    PictureRunner() = std::move(runner);
    return old;
}

bool RunPictureDialog(wxWindow* parent, const wxString& title, const wxString& wildcard, wxString& path)
{
    // Started in a folder of the user's: the process's current folder may be a work folder.
    const std::string start = DialogStartFolder(DialogPlace::BackgroundPicture, g_settings.TempFolder());
    wxFileDialog dlg(parent, title, wxString::FromUTF8(start), wxEmptyString, wildcard, wxFD_OPEN);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    path = dlg.GetPath();
    RememberDialogFolder(DialogPlace::BackgroundPicture, path.utf8_string());
    return true;
}

bool ChooseBackgroundPicture(wxWindow* parent, const wxString& title, wxString& path)
{
    return PictureRunner() && PictureRunner()(parent, title, BackgroundPictureWildcard(), path);
}

wxString BackgroundPictureWildcard()
{
    static const char* const kPairs[][2] = {
        {"Supported files",
         "*.bmp;*.BMP;*.gif;*.GIF;*.jpg;*.JPG;*.jpeg;*.JPEG;*.png;*.PNG;*.ico;*.ICO;*.tif;*.TIF;*.tiff;*.TIFF;"
         "*.tga;*.TGA;*.pcx;*.PCX;*.wbmp;*.WBMP;*.wmf;*.WMF;*.emf;*.EMF;*.j2k;*.J2K;*.jp2;*.JP2;*.jbg;*.JBG;"
         "*.j2c;*.J2C;*.jpc;*.JPC;*.pgx;*.PGX;*.pnm;*.PNM;*.pgm;*.PGM;*.ppm;*.PPM;*.ras;*.RAS"},
        {"\t\tBMP files", "*.bmp;*.BMP"},
        {"GIF files", "*.gif;*.GIF"},
        {"JPG files", "*.jpg;*.JPG;*.jpeg;*.JPEG"},
        {"PNG files", "*.png;*.PNG"},
        {"ICO files", "*.ico;*.ICO"},
        {"TIF files", "*.tif;*.TIF;*.tiff;*.TIFF"},
        {"TGA files", "*.tga;*.TGA"},
        {"PCX files", "*.pcx;*.PCX"},
        {"WBMP files", "*.wbmp;*.WBMP"},
        {"\t\tWMF EMF files", "*.wmf;*.WMF;*.emf;*.EMF"},
        {"J2K files", "*.j2k;*.J2K;*.jp2;*.JP2"},
        {"JBG files", "*.jbg;*.JBG"},
        {"J2C files", "*.j2c;*.J2C"},
        {"JPC files", "*.jpc;*.JPC"},
        {"PGX files", "*.pgx;*.PGX"},
        {"PNM files", "*.pnm;*.pgm;*.ppm"},
        {"RAS files", "*.ras;*.RAS"},
    };
    wxString wildcard;
    for (const auto& pair : kPairs) {
        if (!wildcard.empty())
            wildcard += "|";
        wildcard += wxString::FromUTF8(pair[0]) + "|" + pair[1];
    }
    return wildcard;
}

InfoMessageRunner SetInfoMessageRunner(InfoMessageRunner runner)
{
    InfoMessageRunner old = InfoRunner();
    InfoRunner() = std::move(runner);
    return old;
}

void ShowInfoMessage(const wxString& text)
{
    if (InfoRunner())
        InfoRunner()(text);
}

bool BackgroundPictureProblem(const CDVDMenuBuilder& builder, std::string& why)
{
    const std::string& picture = builder.m_strBackground;
    if (picture.empty())
        return false;
    // Checked at the canvas size the pages are drawn at, so the picture read here is the one
    // the preview then draws.
    return !CanDrawPictureFile(picture, PictureTypeForExtension(GetExtension(picture)), kCanvasWidth, kCanvasHeight, why);
}

wxImage RenderMenuPreview(CDVDMenuBuilder& builder)
{
    wxImage image(kCanvasWidth, kCanvasHeight, true);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCanvasWidth, kCanvasHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return image; // black, as an empty canvas would show
    }
    cairo_t* dc = cairo_create(surface);
    cairo_set_source_rgb(dc, 0, 0, 0);
    cairo_paint(dc);
    builder.DrawPage(dc, RECT{0, 0, kCanvasWidth, kCanvasHeight}, 1);
    cairo_destroy(dc);
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* out = image.GetData();
    for (int y = 0; y < kCanvasHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + (std::size_t)y * stride);
        for (int x = 0; x < kCanvasWidth; ++x) {
            const std::uint32_t p = row[x];
            *out++ = (unsigned char)(p >> 16);
            *out++ = (unsigned char)(p >> 8);
            *out++ = (unsigned char)p;
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

wxColour ColourFromRef(COLORREF colour)
{
    return wxColour((unsigned char)GetRValue(colour), (unsigned char)GetGValue(colour), (unsigned char)GetBValue(colour));
}

COLORREF RefFromColour(const wxColour& colour)
{
    return RGB(colour.Red(), colour.Green(), colour.Blue());
}
