/*
 * Shows one tip at a time over a CTipOfDay that the caller owns. The constructor builds the window
 * and its controls from the template, binds the buttons and then fills the controls, an order that
 * matters because filling finds them by id. Tip text and start-up choice live in the shared
 * m_tips: TransferDataToWindow copies both to the screen, and OnOK brings the check box back and
 * stores it. Next Tip reads into m_tips and refreshes the window.
 */
#include "ui/TipOfDayDlg.h"

#include <wx/bmpbndl.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/stattext.h>

#include "engine/Utilities.h"
#include "ui/DialogEnding.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

namespace {

// The light bulb picture: 40 x 53 pixels.
const wxSize kBulbSize(40, 53);

wxBitmap LoadBulb()
{
    // The name is appended directly, so GetAppDir has to end in a path separator.
    const wxString path = wxString::FromUTF8(GetAppDir() + "icons/bulb.svg");
    // Without the file the bitmap stays invalid, and OnPaint then falls back to kBulbSize for its
    // layout.
    if (!wxFileName::FileExists(path))
        return wxNullBitmap;
    return wxBitmapBundle::FromSVGFile(path, kBulbSize).GetBitmap(kBulbSize);
}

// The picture control: white, the bulb at its top left and the heading beside it.
class CTipBulb : public wxWindow {
public:
    CTipBulb(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
        : wxWindow(parent, id, pos, size, wxBORDER_NONE), m_bulb(LoadBulb())
    {
        // With this style nothing erases the background before painting, so OnPaint must cover the
        // whole client area itself, white rectangle first.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CTipBulb::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        const wxRect rect(GetClientSize());
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect);
        const int bulbWidth = m_bulb.IsOk() ? m_bulb.GetWidth() : kBulbSize.x;
        const int bulbHeight = m_bulb.IsOk() ? m_bulb.GetHeight() : kBulbSize.y;
        if (m_bulb.IsOk())
            dc.DrawBitmap(m_bulb, rect.GetTopLeft(), true);
        // The heading gets what is left to the right of the bulb. At the 40 pixels the dialog
        // gives this control, 40 - 40 = 0 and no heading is drawn.
        const wxRect text(rect.x + bulbWidth, rect.y, rect.width - bulbWidth, bulbHeight);
        if (text.width > 0) {
            wxDCClipper clip(dc, text);
            dc.SetFont(GetFont().Bold());
            dc.SetTextForeground(*wxBLACK);
            dc.DrawLabel(LoadString(IDS_TIP_DID_YOU_KNOW), text, wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
        }
    }

    wxBitmap m_bulb;
};

// The tip as the window shows it: without its line end.
wxString ShownTip(const std::string& tip)
{
    // Works on a copy so the stored tip keeps its line end. "Tip\r\n" loses '\n', then '\r'; a tip
    // of line ends alone becomes empty, and the empty test keeps back() valid.
    std::string text = tip;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return wxString::FromUTF8(text);
}

} // namespace

CTipOfDayDlg::CTipOfDayDlg(CTipOfDay& tips, wxWindow* parent) : m_tips(tips)
{
    if (!CreateTemplateDialog(this, parent, g_tmplTipOfDayDialog))
        return;
    ControlFactories f;
    f[IDC_TIP_BULB] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        // The parent window owns the control and deletes it.
        return new CTipBulb(parent, row.id, pos, size);
    };
    CreateTemplateControls(this, g_tmplTipOfDayDialog, f);
    if (wxWindow* bulb = FindWindow(IDC_TIP_BULB)) {
        // The box is the picture's size whatever the dialog units come to.
        bulb->SetSize(kBulbSize);
    }
    if (wxWindow* text = FindWindow(IDC_TIP_TEXT)) {
        // The tip stands on white, in every skin.
        CSkinEngine::Instance().RemoveWindowSkin(text);
        text->SetBackgroundColour(*wxWHITE);
        text->SetForegroundColour(*wxBLACK);
    }
    if (wxWindow* bulb = FindWindow(IDC_TIP_BULB))
        CSkinEngine::Instance().RemoveWindowSkin(bulb);

    // Both buttons have ids of their own, not wxID_OK, so these bindings are what make them act.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNextTip(); }, IDC_TIP_NEXT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_TIP_CLOSE);
    // Escape and the close box end the dialog as Cancel, storing nothing, does.
    EndModalOnEscapeAndClose(this, wxID_CANCEL);
    OnInitDialog();
    CentreOnScreen();
}

void CTipOfDayDlg::OnInitDialog()
{
    TransferDataToWindow();
    if (!m_tips.IsFileOpen())
        if (wxWindow* next = FindWindow(IDC_TIP_NEXT))
            next->Disable();
}

bool CTipOfDayDlg::TransferDataToWindow()
{
    // The cast gives null for a missing control as well as for one of another type, and either is
    // skipped.
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(IDC_TIP_STARTUP)))
        box->SetValue(m_tips.m_bStartup);
    if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(IDC_TIP_TEXT))) {
        // Setting the whole label first discards the breaks Wrap put into the previous tip.
        text->SetLabel(ShownTip(m_tips.m_strTip));
        text->Wrap(text->GetClientSize().x);
    }
    return true;
}

bool CTipOfDayDlg::TransferDataFromWindow()
{
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(IDC_TIP_STARTUP)))
        m_tips.m_bStartup = box->GetValue();
    return true;
}

void CTipOfDayDlg::OnNextTip()
{
    m_tips.ReadNextTip(m_tips.m_strTip);
    TransferDataToWindow();
}

void CTipOfDayDlg::OnOK()
{
    // The check box must be read before StoreStartUp below, which is passed m_bStartup.
    TransferDataFromWindow();
    // EndModal is valid only for a modal dialog; a modeless one is just hidden. EndModal returns
    // here, so the choice is still stored afterwards.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
    m_tips.StoreStartUp(m_tips.m_bStartup);
}
