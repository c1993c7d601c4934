#include "controls/LinkStatic.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

#include "controls/ColorRef.h"

namespace {
UrlOpener& Opener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener old = std::move(Opener());
    Opener() = std::move(opener);
    return old;
}

int OpenUrl(const wxString& address, int show)
{
    if (Opener())
        return Opener()(address, show);
    if (address.empty())
        return kOpenFileNotFound;
    return wxLaunchDefaultBrowser(address) ? kOpenSucceeded : kOpenNoAssociation;
}

wxString BuildOpenCommand(const wxString& handlerCommand, const wxString& address)
{
    return handlerCommand + " " + address;
}

wxBEGIN_EVENT_TABLE(CLinkStatic, wxControl)
    EVT_PAINT(CLinkStatic::OnPaint)
wxEND_EVENT_TABLE()

CLinkStatic::CLinkStatic() { Init(); }
CLinkStatic::CLinkStatic(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, label, pos, size, style, name);
}
bool CLinkStatic::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator, name))
        return false;
    SetLabel(label);
    return true;
}
CLinkStatic::~CLinkStatic() = default;
void CLinkStatic::Init() {}
void CLinkStatic::SetUrl(const wxString& address) { m_url = address; }
void CLinkStatic::SetTooltipText(const wxString& text) { m_tipText = text; SetToolTip(text); }
void CLinkStatic::SetUnderline(int mode) { m_underline = mode; }
void CLinkStatic::SetVisited(bool visited) { m_visited = visited; Refresh(); }
void CLinkStatic::PositionWindow() {}
void CLinkStatic::SetDefaultCursor() {}
void CLinkStatic::ReportOpenError(int) {}
wxString CLinkStatic::OpenErrorText(int) { return wxString(); }
bool CLinkStatic::IsUnderlinedNow() const { return m_underlinedInUse; }
COLORREF CLinkStatic::GetTextColorNow() const { return m_over ? m_hoverColor : m_visited ? m_visitedColor : m_linkColor; }
void CLinkStatic::Render(wxDC& dc)
{
    dc.SetFont(GetFont());
    dc.SetTextForeground(ColorRefToWx(GetTextColorNow()));
    dc.DrawText(GetLabel(), 0, 0);
}
void CLinkStatic::CheckHover() {}
bool CLinkStatic::Destroy() { m_hoverTimer.Stop(); return wxControl::Destroy(); }
wxSize CLinkStatic::DoGetBestSize() const { return wxSize(80, 16); }
void CLinkStatic::UseFont(bool) {}
void CLinkStatic::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); Render(dc); }
void CLinkStatic::OnMouseMove(wxMouseEvent&) {}
void CLinkStatic::OnLeftUp(wxMouseEvent&) {}
void CLinkStatic::OnLeftDown(wxMouseEvent&) {}
void CLinkStatic::OnTimer(wxTimerEvent&) {}
void CLinkStatic::OnClicked() {}
