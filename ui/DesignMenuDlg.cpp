/*
 * Runs the menu designer on the shared g_builder and g_settings, keeping no copy of the menu
 * itself. Each button opens a modal dialog; when it ends, the handler brings the builder up to
 * date where needed and refreshes the preview, which renders the page from the builder again. The
 * constructor creates the controls from their template, binds the handlers and leaves the final
 * checks to OnInitDialog, whose result IsOk() reports. A caller must test IsOk() before showing
 * the dialog, because the handlers use the builder and the preview without checking them.
 */
#include "ui/DesignMenuDlg.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include "controls/ColorLabel.h"
#include "controls/PaletteColorButton.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieListView.h"
#include "engine/pictures/PictureFit.h"
#include "engine/Utilities.h"
#include "ui/MenuDesign.h"
#include "ui/MenuSettingsDlgs.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

// ---- CMenuPreview ----

CMenuPreview::CMenuPreview(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC requires this style. wx then no longer erases the background, so
    // OnPaint has to cover the whole client area itself, which is why both of its drawing paths
    // clear to black first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CMenuPreview::OnPaint, this);
}

void CMenuPreview::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    // A window without area can arise during layout; there is nothing to scale the page to.
    if (client.x <= 0 || client.y <= 0)
        return;
    if (!g_builder) {
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        return;
    }
    // Every paint renders page 1 anew from the builder, shown 4:3 as a TV shows it, with black
    // bars where the window is of another shape.
    const PictureFit fit = FitPictureInBox(kMenuDisplayAspect, client.x, client.y);
    wxImage page = RenderMenuPreview(*g_builder);
    // The size comes from the display aspect, not from the page's own pixel dimensions. A client
    // area of 800 by 450 holds a 4:3 picture of 600 by 450, which leaves 200 pixels of width to
    // the black bars.
    page.Rescale(fit.width, fit.height, wxIMAGE_QUALITY_HIGH);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.DrawBitmap(wxBitmap(page), fit.x, fit.y);
}

// ---- CMenuTitlePanel ----

bool CMenuTitlePanel::Create(wxWindow* parent)
{
    if (!CBitmapBkDialog::Create(parent, IDD_MENU_TITLE_PANEL))
        return false;
    ApplyTemplateFont(this, g_tmplMenuTitlePanel);
    // The font has to be set before this line, since dialog units are measured in the window's
    // font.
    SetClientSize(ConvertDialogToPixels(wxSize(g_tmplMenuTitlePanel.cx, g_tmplMenuTitlePanel.cy)));
    ControlFactories f;
    auto label = [](wxWindow* p, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CColorLabel(p, row.id, wxString::FromUTF8(row.text), pos, size);
    };
    f[IDC_BANNER_TITLE] = label;
    f[IDC_BANNER_TEXT] = label;
    CreateTemplateControls(this, g_tmplMenuTitlePanel, f);
    // A missing control, or one of another class, gives null here, and OnInitDialog then makes
    // Create fail.
    m_lblText = dynamic_cast<CColorLabel*>(FindWindow(IDC_BANNER_TEXT));
    m_lblTitle = dynamic_cast<CColorLabel*>(FindWindow(IDC_BANNER_TITLE));
    return OnInitDialog();
}

bool CMenuTitlePanel::OnInitDialog()
{
    if (!m_lblText || !m_lblTitle)
        return false;
    m_lblTitle->SetLabelTextColor(0);
    m_lblTitle->SetLabelFont(10, true, false, "Verdana");
    m_lblText->SetLabelTextColor(0);
    m_lblText->SetLabelFont(8, false, false, "Verdana");
    SetBitmap(IDB_MENU_BANNER, kTile);
    return true;
}

// ---- CDesignMenuDlg ----

CDesignMenuDlg::CDesignMenuDlg(wxWindow* parent)
{
    // Returning here leaves m_ok false and the control pointers null.
    if (!CreateTemplateDialog(this, parent, g_tmplDesignMenuDialog))
        return;
    ControlFactories f;
    f[IDC_MENU_PREVIEW] = [](wxWindow* p, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CMenuPreview(p, row.id, pos, size);
    };
    CreateTemplateControls(this, g_tmplDesignMenuDialog, f);
    m_preview = dynamic_cast<CMenuPreview*>(FindWindow(IDC_MENU_PREVIEW));
    m_lblPictureProblem = dynamic_cast<wxStaticText*>(FindWindow(IDC_BACKGROUND_PROBLEM));
    CentreOnScreen();

    // Turns a member function without arguments into a button handler for one id. Capturing this
    // is sound because the binding belongs to the dialog itself and goes with it.
    auto on = [this](int id, void (CDesignMenuDlg::*handler)()) {
        Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    on(IDC_DESIGN_LAYOUT, &CDesignMenuDlg::OnLayout);
    on(IDC_DESIGN_BACKGROUND, &CDesignMenuDlg::OnBackground);
    on(IDC_DESIGN_TEXT, &CDesignMenuDlg::OnText);
    // Exit ends with OK; Escape and the close box end with Cancel.
    SetEscapeId(wxID_NONE);
    // The char hook sees a key before the focused control does, so Escape works wherever the focus
    // is. With the escape id set to none above, wx does not look for a cancel button of its own.
    Bind(wxEVT_CHAR_HOOK, &CDesignMenuDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    m_ok = OnInitDialog();
}

bool CDesignMenuDlg::OnInitDialog()
{
    wxWindow* place = FindWindow(IDC_BANNER_PLACE);
    // The only test of these pointers. OnLayout, OnBackground, OnText and ShowPictureProblem rely
    // on it.
    if (!m_preview || !place || !g_builder || !m_lblPictureProblem)
        return false;
    // The hidden static marks where the banner goes.
    const wxRect rect = place->GetRect();
    // Once created as a child window, the panel is destroyed by wx together with the dialog, so
    // m_pTitlePanel is never deleted here.
    m_pTitlePanel = new CMenuTitlePanel;
    if (!m_pTitlePanel->Create(this))
        return false;
    m_pTitlePanel->Show();
    m_pTitlePanel->SetSize(rect);
    m_pTitlePanel->Refresh();
    // The banner keeps its own light look under every skin.
    CSkinEngine::Instance().RemoveWindowSkin(m_pTitlePanel);
    g_builder->ApplyLayout(g_settings.layout);
    // A picture chosen earlier may have gone or changed since.
    ShowPictureProblem();
    return true;
}

void CDesignMenuDlg::ShowPictureProblem()
{
    std::string why;
    const bool problem = BackgroundPictureProblem(*g_builder, why);
    if (problem) {
        m_lblPictureProblem->SetLabel(wxString::Format(LoadString(IDS_BACKGROUND_NOT_DRAWN_FORMAT),
                                                       wxString::FromUTF8(GetFileNamePart(g_builder->m_strBackground)),
                                                       wxString::FromUTF8(why)));
        // Wrap inserts line breaks into the label as it stands, so it has to follow SetLabel, and
        // it must be repeated for each new text.
        m_lblPictureProblem->Wrap(m_lblPictureProblem->GetSize().x);
    }
    // Without a problem the label keeps its old text and is merely hidden.
    m_lblPictureProblem->Show(problem);
}

void CDesignMenuDlg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
        EndModal(wxID_CANCEL);
        return;
    }
    event.Skip();
}

void CDesignMenuDlg::OnLayout()
{
    CMenuLayoutDlg dlg;
    if (dlg.ShowModal() != wxID_OK)
        return;
    // The builder is refilled from the movie list under the layout now in g_settings, and then
    // that layout is applied. Any ending but OK returns before both steps.
    FillBuilderFromList(*g_builder, g_movieList, g_settings.layout);
    g_builder->ApplyLayout(g_settings.layout);
    m_preview->Refresh(true);
}

void CDesignMenuDlg::OnBackground()
{
    CMenuBackgroundDlg dlg;
    if (dlg.ShowModal() == wxID_OK)
        StoreBackgroundChoice(*g_builder, dlg.m_strPicture.utf8_string(), dlg.m_btnColor->GetColor());
    // Done after a cancelled dialog too, because the picture file may have changed while the
    // dialog was open.
    ShowPictureProblem();
    m_preview->Refresh(true);
}

void CDesignMenuDlg::OnText()
{
    // Fonts and shadow colours are already in the builder, whatever the text dialog ends with.
    CMenuTextDlg dlg;
    dlg.ShowModal();
    m_preview->Refresh(true);
}
