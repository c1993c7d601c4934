#include "controls/IconComboBox.h"

CIconComboBox::CIconComboBox() = default;
CIconComboBox::CIconComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style, const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}
bool CIconComboBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style, const wxString& name)
{
    return wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, pos, size, 0, nullptr, style,
                                        wxDefaultValidator, name);
}
CIconComboBox::~CIconComboBox() = default;
int CIconComboBox::LoadIcons() { return 0; }
int CIconComboBox::AddItem(IconComboItem* item) { return Append(item->strText, (void*)item); }
IconComboItem* CIconComboBox::GetItem(int index) const
{
    if (index < 0 || index >= (int)GetCount()) return nullptr;
    return static_cast<IconComboItem*>(GetClientData(index));
}
void CIconComboBox::ResetContent() { Clear(); }
void CIconComboBox::SelectFirst() { if (GetCount() > 0) SetSelection(0); }
void CIconComboBox::DrawItem(wxDC& dc, const wxRect& rect, int index, bool, bool) const
{
    if (IconComboItem* it = GetItem(index)) dc.DrawText(it->strText, rect.x + 18, rect.y + 2);
}
void CIconComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    DrawItem(dc, rect, item, (flags & wxODCB_PAINTING_SELECTED) != 0, false);
}
void CIconComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    wxOwnerDrawnComboBox::OnDrawBackground(dc, rect, item, flags);
}
wxCoord CIconComboBox::OnMeasureItem(size_t) const { return 20; }
