/*
 * Paints a text label that fills its own background and can flash, either by blanking its text or
 * by changing its background brush. Init sets colours, brushes and font before Create, which needs
 * the font to measure the label. Each timer tick reaches OnTimer, which flips m_flashPhase and
 * then changes the label or just repaints; Render draws whatever mode, phase and label say at that
 * moment.
 */
#include "controls/FlashLabel.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include "controls/ColorRef.h"
#include "controls/LabelText.h"
#include "controls/LinkStatic.h"
#include "controls/LogFontUtil.h"

wxBEGIN_EVENT_TABLE(CFlashLabel, wxControl)
    EVT_PAINT(CFlashLabel::OnPaint)
    EVT_TIMER(wxID_ANY, CFlashLabel::OnTimerEvent)
    EVT_LEFT_DOWN(CFlashLabel::OnLeftDown)
    EVT_SET_CURSOR(CFlashLabel::OnSetCursor)
wxEND_EVENT_TABLE()

CFlashLabel::CFlashLabel()
{
    Init();
}

CFlashLabel::CFlashLabel(wxWindow* parent, wxWindowID id, const wxString& label,
                         const wxPoint& pos, const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, label, pos, size, style, name);
}

void CFlashLabel::Init()
{
    m_textColor = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    m_normalBrush = wxBrush(face);
    m_flashBrush = wxBrush(face);
    m_logFont = LogFontFromFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    m_font = FontFromLogFont(m_logFont);
}

bool CFlashLabel::Create(wxWindow* parent, wxWindowID id, const wxString& label,
                         const wxPoint& pos, const wxSize& size, long style, const wxString& name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator, name))
        return false;
    wxControl::SetLabel(label);
    SetFont(m_font);
    // The best size is measured from label and font, so this has to follow both calls above.
    if (size == wxDefaultSize)
        SetInitialSize(size);
    return true;
}

CFlashLabel::~CFlashLabel() = default;

wxSize CFlashLabel::DoGetBestSize() const
{
    wxClientDC dc(const_cast<CFlashLabel*>(this));
    dc.SetFont(m_font);
    wxCoord w = 0, h = 0;
    // An empty label is measured as one letter, so it keeps the height of a line instead of
    // collapsing.
    dc.GetMultiLineTextExtent(GetLabel().empty() ? wxString("M") : GetLabel(), &w, &h);
    return wxSize(w + 1, h);
}

CFlashLabel& CFlashLabel::SetText(const wxString& text)
{
    wxControl::SetLabel(text);
    Refresh();
    return *this;
}

void CFlashLabel::OnTimer(int)
{
    // The phase flips in every mode, even without flashing. From phase 0, the first tick in text
    // mode empties the label and the second restores it from m_flashText, which holds the text
    // meanwhile.
    m_flashPhase = m_flashPhase == 0 ? 1 : 0;
    if (m_flashMode == kFlashText) {
        wxControl::SetLabel(m_flashPhase == 1 ? wxString() : m_flashText);
        Refresh();
    } else if (m_flashMode == kFlashBackground) {
        // Render fills the whole client area, so nothing needs erasing first; Update paints now
        // instead of waiting for the next paint event.
        Refresh(false);
        Update();
    }
}

void CFlashLabel::OnTimerEvent(wxTimerEvent& event)
{
    OnTimer(event.GetId());
    event.Skip();
}

void CFlashLabel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Render(dc);
}

void CFlashLabel::Render(wxDC& dc)
{
    const wxSize client = GetClientSize();
    // Colours the window was given (a skin gives both) replace the desktop's pair.
    const bool flashing = m_flashMode == kFlashBackground && m_flashPhase == 0;
    // The flash brush wins in phase 0, then the window's own colour, then the normal brush.
    const wxBrush brush = flashing ? m_flashBrush : UseBackgroundColour() ? wxBrush(GetBackgroundColour()) : m_normalBrush;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(brush);
    dc.DrawRectangle(0, 0, client.x, client.y);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(m_font);
    dc.SetTextForeground(UseForegroundColour() ? GetForegroundColour() : ColorRefToWx(m_textColor));
    DrawLabelText(dc, GetLabel(), wxRect(client), GetWindowStyle());
}

void CFlashLabel::OnLeftDown(wxMouseEvent& event)
{
    // Only a label made to take clicks hands its text to the desktop.
    if (HasFlag(kLabelNotify))
        OpenUrl(GetLabel(), 1);
    event.Skip();
}

void CFlashLabel::OnSetCursor(wxSetCursorEvent& event)
{
    if (HasFlag(kLabelNotify) && m_linkCursor.IsOk()) {
        // Returning without Skip ends the handling here, so no later handler replaces the link
        // cursor.
        event.SetCursor(m_linkCursor);
        return;
    }
    event.Skip();
}
