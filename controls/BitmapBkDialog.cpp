#include "controls/BitmapBkDialog.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(CBitmapBkDialog, wxPanel)
    EVT_PAINT(CBitmapBkDialog::OnPaint)
wxEND_EVENT_TABLE()

CBitmapBkDialog::CBitmapBkDialog() { Init(); }
CBitmapBkDialog::CBitmapBkDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style, const wxString& name)
{
    Init();
    Create(parent, id, pos, size, style, name);
}
bool CBitmapBkDialog::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style, const wxString& name)
{
    return wxPanel::Create(parent, id, pos, size, style, name);
}
CBitmapBkDialog::~CBitmapBkDialog() = default;
void CBitmapBkDialog::Init() { ResetBackground(); }
void CBitmapBkDialog::ResetBackground() { m_displayMode = kTile; m_backgroundKind = kBackDefault; }
bool CBitmapBkDialog::SetBitmap(int resourceId, int displayMode)
{
    m_displayMode = displayMode;
    m_backgroundKind = kBackImage;
    bool ok = m_image.LoadFromResource(resourceId);
    Refresh(true);
    return ok;
}
bool CBitmapBkDialog::OnEraseBkgnd(wxDC&, const wxSize&) { return false; }
void CBitmapBkDialog::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); OnEraseBkgnd(dc, GetClientSize()); }
