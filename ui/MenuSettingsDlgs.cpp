/*
 * Runs the three modal dialogs that edit a DVD menu's layout, background and texts. Each
 * constructor builds the window from a template, looks up its controls, binds the handlers and
 * leaves the outcome of OnInitDialog in m_ok. UpdateData moves values between members and
 * controls, to the controls with false and back with true. The dialogs differ in where the values
 * go: layout writes g_settings on OK, background only keeps its values in the dialog, and text
 * writes g_builder, its strings and shadow flags on OK but fonts and shadow colours as soon as
 * they are chosen.
 */
#include "ui/MenuSettingsDlgs.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gdicmn.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/ImageButton.h"
#include "controls/PaletteColorButton.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "ui/MenuDesign.h"
#include "ui/Resource.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

namespace {

// Factories registered under a control id let the template create the program's own button classes
// in the place and size the template gives. This one also passes the row's text as the caption,
// converted from UTF-8.
wxWindow* MakeImageButton(wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size)
{
    return new CImageButton(parent, row.id, wxString::FromUTF8(row.text), pos, size);
}

wxWindow* MakeColorButton(wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size)
{
    return new CPaletteColorButton(parent, row.id, pos, size);
}

// Creates a settings dialog from its template; false when the window could not be made.
bool CreateFromTemplate(wxDialog* dlg, wxWindow* parent, const DialogTemplate& tmpl, const ControlFactories& factories)
{
    // The window has to exist before the controls can be created as its children.
    if (!CreateTemplateDialog(dlg, parent, tmpl))
        return false;
    CreateTemplateControls(dlg, tmpl, factories);
    dlg->CentreOnScreen();
    return true;
}

// A small button with a 16x16 icon above an empty caption, painting the dialog behind it.
void SetUpIconButton(CImageButton* button, int icon)
{
    // Callers may pass the result of a failed lookup; a null button is simply left alone.
    if (!button)
        return;
    button->SetTransparent(false);
    button->SetIcons(icon, 16, 16, icon, 16, 16);
    button->SetAlign(1, true);
}

} // namespace

int ScreenDpiY()
{
    const int dpi = wxGetDisplayPPI().y;
    // The font dialog's heights are scaled by this value, so 0 would collapse them to 0. At 96 a
    // stored height of -12 points becomes -16 pixels.
    return dpi > 0 ? dpi : 96;
}

// ---- CMenuLayoutDlg ----

CMenuLayoutDlg::CMenuLayoutDlg(wxWindow* parent)
{
    // On failure no control is looked up and OnInitDialog does not run, so m_ok keeps its initial
    // value.
    if (!CreateFromTemplate(this, parent, g_tmplMenuLayoutDialog, {}))
        return;
    // A control that is missing or of another class gives null here; OnInitDialog tests for that
    // before anything is used.
    m_cbLayout = dynamic_cast<wxChoice*>(FindWindow(IDC_LAYOUT_STYLE));
    m_chkHeader = dynamic_cast<wxCheckBox*>(FindWindow(IDC_HEADER_LINE));
    m_chkFooter = dynamic_cast<wxCheckBox*>(FindWindow(IDC_FOOTER_LINE));
    // The style's selection changes nothing until OK.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    m_ok = OnInitDialog();
}

bool CMenuLayoutDlg::OnInitDialog()
{
    if (!m_cbLayout || !m_chkHeader || !m_chkFooter)
        return false;
    // The position in the list is the value stored in the settings, so these three must stay in
    // the order 0, 1, 2.
    m_cbLayout->Append(LoadString(IDS_LAYOUT_STYLE_6));
    m_cbLayout->Append(LoadString(IDS_LAYOUT_STYLE_8));
    m_cbLayout->Append(LoadString(IDS_LAYOUT_STYLE_12));
    // A setting outside the three styles leaves the list without a selection.
    m_cbLayout->SetSelection(g_settings.layout >= 0 && g_settings.layout <= 2 ? g_settings.layout : wxNOT_FOUND);
    // The members are filled first because UpdateData(false) copies them into the check boxes.
    m_bFooterLine = g_settings.footline;
    m_bHeaderLine = g_settings.headline;
    UpdateData(false);
    return true;
}

void CMenuLayoutDlg::UpdateData(bool save)
{
    if (save) {
        m_bHeaderLine = m_chkHeader->GetValue() ? 1 : 0;
        m_bFooterLine = m_chkFooter->GetValue() ? 1 : 0;
    } else {
        m_chkHeader->SetValue(m_bHeaderLine != 0);
        m_chkFooter->SetValue(m_bFooterLine != 0);
    }
}

void CMenuLayoutDlg::OnOK()
{
    // Brings the check boxes into the members, which are what gets stored. The style is read
    // straight from the list; with no selection it is -1, and StoreLayoutChoice then falls back to
    // the settings' MenuStyle().
    UpdateData(true);
    StoreLayoutChoice(g_settings, m_cbLayout->GetSelection(), m_bHeaderLine != 0, m_bFooterLine != 0);
    EndModal(wxID_OK);
}

// ---- CMenuBackgroundDlg ----

CMenuBackgroundDlg::CMenuBackgroundDlg(wxWindow* parent)
{
    ControlFactories f;
    // Only the ids listed here get a special button class; the lookups below cast to those
    // classes, so an id dropped from the map would make OnInitDialog fail.
    f[IDC_BROWSE_PICTURE] = MakeImageButton;
    f[IDC_BACKGROUND_COLOR] = MakeColorButton;
    if (!CreateFromTemplate(this, parent, g_tmplMenuBackgroundDialog, f))
        return;
    m_btnBrowse = dynamic_cast<CImageButton*>(FindWindow(IDC_BROWSE_PICTURE));
    m_lblColor = dynamic_cast<wxStaticText*>(FindWindow(IDC_BACKGROUND_COLOR_LABEL));
    m_btnColor = dynamic_cast<CPaletteColorButton*>(FindWindow(IDC_BACKGROUND_COLOR));
    m_edPicture = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_BACKGROUND_PICTURE));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowsePicture(); }, IDC_BROWSE_PICTURE);
    // A picked colour is only read when OK is pressed.
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {}, IDC_BACKGROUND_COLOR);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    m_ok = OnInitDialog();
}

bool CMenuBackgroundDlg::OnInitDialog()
{
    // The builder is required as well as the controls, since the starting colour comes from it.
    if (!m_btnBrowse || !m_lblColor || !m_btnColor || !m_edPicture || !g_builder)
        return false;
    SetUpIconButton(m_btnBrowse, IDI_FOLDER);
    m_btnColor->SetColorSilent(g_builder->m_crBackground);
    // The picture path starts empty whatever the builder holds.
    UpdateData(false);
    return true;
}

void CMenuBackgroundDlg::UpdateData(bool save)
{
    if (save)
        m_strPicture = m_edPicture->GetValue();
    else
        m_edPicture->ChangeValue(m_strPicture);
}

void CMenuBackgroundDlg::OnBrowsePicture()
{
    wxString path;
    // A chosen file replaces the path and greys the colour's label; the colour button itself stays
    // enabled. Cancelling the file dialog clears the path, even one typed by hand, and enables the
    // label again.
    if (ChooseBackgroundPicture(this, LoadString(IDS_SELECT_BACKGROUND), path)) {
        m_strPicture = path;
        UpdateData(false);
        m_lblColor->Disable();
    } else {
        m_strPicture.clear();
        UpdateData(false);
        m_lblColor->Enable();
    }
}

void CMenuBackgroundDlg::OnOK()
{
    // Takes over a path typed into the field as well as a browsed one. Nothing is written to the
    // builder here: the path stays in m_strPicture and the colour in its button.
    UpdateData(true);
    EndModal(wxID_OK);
}

// ---- CMenuTextDlg ----

CMenuTextDlg::CMenuTextDlg(wxWindow* parent)
{
    ControlFactories f;
    for (int id : {IDC_SELECT_FONT, IDC_NORMAL_FONT, IDC_HIGHLIGHT_FONT, IDC_HEADER_FONT, IDC_FOOTER_FONT})
        f[id] = MakeImageButton;
    f[IDC_HEADER_SHADOW_COLOR] = MakeColorButton;
    f[IDC_FOOTER_SHADOW_COLOR] = MakeColorButton;
    if (!CreateFromTemplate(this, parent, g_tmplMenuTextDialog, f))
        return;
    // Short lookups that give null for a missing control or one of another class, all tested
    // together in OnInitDialog.
    auto button = [this](int id) { return dynamic_cast<CImageButton*>(FindWindow(id)); };
    auto colour = [this](int id) { return dynamic_cast<CPaletteColorButton*>(FindWindow(id)); };
    m_btnSelectFont = button(IDC_SELECT_FONT);
    m_btnNormalFont = button(IDC_NORMAL_FONT);
    m_btnHighlightFont = button(IDC_HIGHLIGHT_FONT);
    m_btnHeaderFont = button(IDC_HEADER_FONT);
    m_btnFooterFont = button(IDC_FOOTER_FONT);
    m_btnHeaderShadowColor = colour(IDC_HEADER_SHADOW_COLOR);
    m_btnFooterShadowColor = colour(IDC_FOOTER_SHADOW_COLOR);
    m_edHeader = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_HEADER_TEXT));
    m_edFooter = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_FOOTER_TEXT));
    m_chkHeaderShadow = dynamic_cast<wxCheckBox*>(FindWindow(IDC_HEADER_SHADOW));
    m_chkFooterShadow = dynamic_cast<wxCheckBox*>(FindWindow(IDC_FOOTER_SHADOW));

    // The lambda outlives this constructor's locals, so it captures the handler pointer by value
    // along with the dialog.
    auto on = [this](int id, void (CMenuTextDlg::*handler)()) {
        Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    on(IDC_HEADER_FONT, &CMenuTextDlg::OnHeaderFont);
    on(IDC_FOOTER_FONT, &CMenuTextDlg::OnFooterFont);
    on(IDC_NORMAL_FONT, &CMenuTextDlg::OnNormalFont);
    on(IDC_HIGHLIGHT_FONT, &CMenuTextDlg::OnHighlightFont);
    on(IDC_SELECT_FONT, &CMenuTextDlg::OnSelectFont);
    on(IDC_HEADER_SHADOW_COLOR, &CMenuTextDlg::OnHeaderShadowColor);
    on(IDC_FOOTER_SHADOW_COLOR, &CMenuTextDlg::OnFooterShadowColor);
    on(wxID_OK, &CMenuTextDlg::OnOK);
    m_ok = OnInitDialog();
}

bool CMenuTextDlg::OnInitDialog()
{
    // The font and shadow colour handlers use these pointers and g_builder without testing them
    // again, so a new control or handler needs its test here.
    if (!m_btnSelectFont || !m_btnNormalFont || !m_btnHighlightFont || !m_btnHeaderFont || !m_btnFooterFont ||
        !m_btnHeaderShadowColor || !m_btnFooterShadowColor || !m_edHeader || !m_edFooter || !m_chkHeaderShadow ||
        !m_chkFooterShadow || !g_builder)
        return false;
    // The builder holds its texts as UTF-8 and the dialog as wxString; OnOK converts them back.
    m_strFooter = wxString::FromUTF8(g_builder->m_strFooter);
    m_strHeader = wxString::FromUTF8(g_builder->m_strHeader);
    m_btnFooterShadowColor->SetColorSilent(g_builder->m_crFooterShadow);
    m_btnHeaderShadowColor->SetColorSilent(g_builder->m_crHeaderShadow);
    m_bFooterShadow = g_builder->m_bFooterShadow;
    m_bHeaderShadow = g_builder->m_bHeaderShadow;

    // Each tip is paired with its button explicitly, so the order of the rows does not matter.
    const std::pair<CImageButton*, int> fonts[] = {
        {m_btnFooterFont, IDS_TIP_FOOTER_FONT}, {m_btnHeaderFont, IDS_TIP_HEADER_FONT},
        {m_btnNormalFont, IDS_TIP_NORMAL_FONT}, {m_btnSelectFont, IDS_TIP_SELECT_FONT},
        {m_btnHighlightFont, IDS_TIP_HIGHLIGHT_FONT}};
    for (auto [button, tip] : fonts) {
        SetUpIconButton(button, IDI_FONT_TEXT);
        button->SetTooltip(LoadString(tip), true);
    }
    // Comes after the texts and shadow flags have been read from the builder, which it copies into
    // the controls.
    UpdateData(false);
    return true;
}

void CMenuTextDlg::UpdateData(bool save)
{
    if (save) {
        m_strHeader = m_edHeader->GetValue();
        m_strFooter = m_edFooter->GetValue();
        m_bHeaderShadow = m_chkHeaderShadow->GetValue() ? 1 : 0;
        m_bFooterShadow = m_chkFooterShadow->GetValue() ? 1 : 0;
    } else {
        m_edHeader->ChangeValue(m_strHeader);
        m_edFooter->ChangeValue(m_strFooter);
        m_chkHeaderShadow->SetValue(m_bHeaderShadow != 0);
        m_chkFooterShadow->SetValue(m_bFooterShadow != 0);
    }
}

void CMenuTextDlg::OnOK()
{
    // Must come first: edits live only in the controls until this call, and the store below reads
    // the members.
    UpdateData(true);
    StoreTextChoice(*g_builder, m_strHeader.utf8_string(), m_strFooter.utf8_string(), m_bHeaderShadow != 0,
                    m_bFooterShadow != 0);
    EndModal(wxID_OK);
}

// ChooseMenuTextFont writes an accepted font and colour into the builder itself, so cancelling
// this dialog afterwards does not take them back. The text's stored height is kept whatever size
// was picked.
void CMenuTextDlg::OnHeaderFont() { ChooseMenuTextFont(this, *g_builder, MenuText::Header, ScreenDpiY()); }
void CMenuTextDlg::OnFooterFont() { ChooseMenuTextFont(this, *g_builder, MenuText::Footer, ScreenDpiY()); }
void CMenuTextDlg::OnNormalFont() { ChooseMenuTextFont(this, *g_builder, MenuText::Normal, ScreenDpiY()); }
void CMenuTextDlg::OnHighlightFont() { ChooseMenuTextFont(this, *g_builder, MenuText::Highlight, ScreenDpiY()); }
void CMenuTextDlg::OnSelectFont() { ChooseMenuTextFont(this, *g_builder, MenuText::Select, ScreenDpiY()); }

// Written on the button's event and not on OK, so OnOK passes on only the shadow flags and not the
// colours.
void CMenuTextDlg::OnHeaderShadowColor() { g_builder->m_crHeaderShadow = m_btnHeaderShadowColor->GetColor(); }
void CMenuTextDlg::OnFooterShadowColor() { g_builder->m_crFooterShadow = m_btnFooterShadowColor->GetColor(); }
