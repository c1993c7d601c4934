/*
 * Draws a text label over its parent's painting or over a filled background. The setters store a
 * colour or font and ask for a repaint; OnPaint passes its DC to Render, which settles the colours
 * at that moment. The chosen font becomes the window's own font, so Render and DoGetBestSize both
 * read it through GetFont and measure what is drawn.
 */
#include "controls/ColorLabel.h"

#include <cmath>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "controls/ColorRef.h"
#include "controls/LabelText.h"
#include "controls/LogFontUtil.h"

wxBEGIN_EVENT_TABLE(CColorLabel, wxControl)
    EVT_PAINT(CColorLabel::OnPaint)
wxEND_EVENT_TABLE()

CColorLabel::CColorLabel()
{
    // Gives the desktop's colours before the window exists; Create does not touch them.
    Init();
}

CColorLabel::CColorLabel(wxWindow* parent, wxWindowID id, const wxString& label,
                         const wxPoint& pos, const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, label, pos, size, style, name);
}

void CColorLabel::Init()
{
    m_textColor = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    m_backColor = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

bool CColorLabel::Create(wxWindow* parent, wxWindowID id, const wxString& label,
                         const wxPoint& pos, const wxSize& size, long style, const wxString& name)
{
    // Transparent: the parent's painting shows around the text.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator, name))
        return false;
    // The text has to be in place before the initial size below, which is worked out from it.
    wxControl::SetLabel(label);
    if (size == wxDefaultSize)
        SetInitialSize(size);
    return true;
}

CColorLabel::~CColorLabel() = default;

void CColorLabel::SetLabel(const wxString& label)
{
    // Setting the same text again causes no repaint, so frequent updates don't flicker.
    if (label == GetLabel())
        return;
    wxControl::SetLabel(label);
    Refresh();
}

wxSize CColorLabel::DoGetBestSize() const
{
    wxClientDC dc(const_cast<CColorLabel*>(this));
    dc.SetFont(GetFont());
    wxCoord w = 0, h = 0;
    // An empty label is measured as "M", so it keeps the height of one line.
    dc.GetMultiLineTextExtent(GetLabel().empty() ? wxString("M") : GetLabel(), &w, &h);
    return wxSize(w + 1, h);
}

bool CColorLabel::SetLabelTextColor(COLORREF color)
{
    m_textColor = color;
    // From now on this colour wins over the window's foreground colour in Render.
    m_textColorSet = true;
    Refresh(true);
    return true;
}

int CColorLabel::PointsToHeight(int points) const
{
    // Used while there is no window to ask, and again when the DC reports no usable resolution.
    int dpi = 96;
    if (GetHandle()) {
        wxClientDC dc(const_cast<CColorLabel*>(this));
        dpi = dc.GetPPI().y;
    }
    if (dpi <= 0)
        dpi = 96;
    // 9 points at 96 dpi give 9 * 96 / 72 = 12, so -12; 10 points give 13.33, so -13. In a LOGFONT
    // a negative height means the character height without internal leading.
    return -(int)std::lround((double)points * dpi / 72.0);
}

bool CColorLabel::SetLabelFont(int points, bool bold, bool italic, const wxString& face)
{
    LOGFONT lf;
    lf.lfHeight = PointsToHeight(points);
    // Weight 0 leaves the weight to the font mapper.
    lf.lfWeight = bold ? FW_BOLD : 0;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.SetFaceName(face.utf8_str());
    return CreateLabelFont(lf);
}

bool CColorLabel::CreateLabelFont(const LOGFONT& lf)
{
    m_labelFont = wxFont();
    m_logFont = lf;
    m_labelFont = FontFromLogFont(lf);
    // Makes the font the one that painting and measuring use.
    SetFont(m_labelFont);
    Refresh(true);
    return true;
}

bool CColorLabel::InitTooltip()
{
    // The tooltip carries no tool, so it never shows a tip; it only has to exist once.
    m_tooltipCreated = true;
    return true;
}

void CColorLabel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    InitTooltip();
    Render(dc);
}

void CColorLabel::Render(wxDC& dc)
{
    const wxSize client = GetClientSize();
    if (!m_transparent) {
        // A background colour set on the window goes before m_backColor.
        const wxColour back = UseBackgroundColour() ? GetBackgroundColour() : ColorRefToWx(m_backColor);
        // Without a pen the rectangle gets no outline in another colour.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(back));
        dc.DrawRectangle(0, 0, client.x, client.y);
        dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        dc.SetTextBackground(back);
    } else {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    }
    dc.SetFont(GetFont());
    // A text colour of the label's own goes first; without one, a colour the window was given
    // (a skin gives it with the face it paints under the label), else the desktop's text.
    const bool ownWindowText = !m_textColorSet && UseForegroundColour();
    // A foreground colour given to the window is kept even when the label is disabled; only the
    // other branch turns grey.
    if (ownWindowText)
        dc.SetTextForeground(GetForegroundColour());
    else
        dc.SetTextForeground(IsEnabled() ? ColorRefToWx(m_textColor)
                                         : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    DrawLabelText(dc, GetLabel(), wxRect(client), GetWindowStyle());
}
