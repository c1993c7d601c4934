// What the menu designer and its dialogs write into the menu builder and the settings, kept
// apart from the windows so every choice can be made and checked without a dialog.
#pragma once

#include <functional>
#include <string>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/string.h>

#include "engine/menu/WinTypes.h"

class CAppSettings;
class CDVDMenuBuilder;
class CMovieListView;
class wxWindow;

// The five texts of a menu page that have a font and a colour of their own.
enum class MenuText { Header, Footer, Normal, Highlight, Select };

LOGFONT& MenuTextFont(CDVDMenuBuilder& builder, MenuText text);
COLORREF& MenuTextColour(CDVDMenuBuilder& builder, MenuText text);

// The layout dialog's OK: the chosen style (-1 when nothing is selected) and the two lines.
void StoreLayoutChoice(CAppSettings& settings, int selection, bool headerLine, bool footerLine);

// The background dialog's OK: the picture (empty for none) and the colour.
void StoreBackgroundChoice(CDVDMenuBuilder& builder, const std::string& picture, COLORREF colour);

// The text dialog's OK: the two texts and the two shadow flags.
void StoreTextChoice(CDVDMenuBuilder& builder, const std::string& header, const std::string& footer,
                     bool headerShadow, bool footerShadow);

// The record a font dialog opens on: the stored record with its height scaled from points to
// the screen's pixels (dpi dots per inch), rounded to the nearest.
LOGFONT FontForDialog(const LOGFONT& stored, int dpi);
// The font the dialog opens on for that record: its face as the desktop draws it and its size
// in whole points.
wxFont DialogInitialFont(const LOGFONT& copy, int dpi);
wxString InstalledFamilyFor(const wxString& face);
// Of the installed family's faces, the weight (100..900) and slant nearest to those asked for;
// what was asked for when the family is not installed.
struct InstalledFace {
    int weight;
    bool italic;
};
InstalledFace NearestInstalledFace(const wxString& family, int weight, bool italic);
// A font chosen in the dialog becomes the text's font with the stored height kept; the chosen
// colour becomes the text's colour.
void StoreChosenFont(CDVDMenuBuilder& builder, MenuText text, const LOGFONT& chosen, COLORREF colour);

// Opens a font dialog on lf with colour preset; true with the choice on OK. Tests replace it.
using FontDialogRunner = std::function<bool(wxWindow* parent, LOGFONT& lf, COLORREF& colour)>;
FontDialogRunner SetFontDialogRunner(FontDialogRunner runner);
bool RunFontDialog(wxWindow* parent, LOGFONT& lf, COLORREF& colour);

// The whole font button: dialog on the text's font and colour, the choice stored on OK.
// Returns whether something was stored.
bool ChooseMenuTextFont(wxWindow* parent, CDVDMenuBuilder& builder, MenuText text, int dpi);

// The open-file dialog for the background picture; true with the chosen full path on OK.
// Tests replace it.
using PictureDialogRunner =
    std::function<bool(wxWindow* parent, const wxString& title, const wxString& wildcard, wxString& path)>;
PictureDialogRunner SetPictureDialogRunner(PictureDialogRunner runner);
bool RunPictureDialog(wxWindow* parent, const wxString& title, const wxString& wildcard, wxString& path);

// Runs the picture dialog with the background wildcard.
bool ChooseBackgroundPicture(wxWindow* parent, const wxString& title, wxString& path);

// The picture types the background accepts, as a file dialog's wildcard.
wxString BackgroundPictureWildcard();

// Information boxes of the Menu command. Tests replace it.
using InfoMessageRunner = std::function<void(const wxString& text)>;
InfoMessageRunner SetInfoMessageRunner(InfoMessageRunner runner);
void ShowInfoMessage(const wxString& text);

// Whether the builder holds a background picture that the menu pages cannot draw (they show
// the background colour then); the reason in why.
bool BackgroundPictureProblem(const CDVDMenuBuilder& builder, std::string& why);

// Page 1 of the builder drawn on a black 720x576 canvas.
wxImage RenderMenuPreview(CDVDMenuBuilder& builder);

// 0x00BBGGRR and wx colours.
wxColour ColourFromRef(COLORREF colour);
COLORREF RefFromColour(const wxColour& colour);
