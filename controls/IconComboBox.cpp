#include "controls/IconComboBox.h"

#include <algorithm>

#include <wx/renderer.h>
#include <wx/settings.h>

#include "controls/ControlResources.h"

namespace {
constexpr int kIconSize = 16;
constexpr int kFirstIcon = 192;
constexpr int kSecondIcon = 193;
} // namespace

CIconComboBox::CIconComboBox() = default;

CIconComboBox::CIconComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style, const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}

bool CIconComboBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style, const wxString& name)
{
    if (!wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, pos, size, 0, nullptr, style,
                                      wxDefaultValidator, name))
        return false;
    // Escape on the open list closes the list alone: the key hook reaches the dialog before
    // the list sees the key, and the dialog would take it as its own Escape.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && IsPopupShown()) {
            Dismiss();
            return;
        }
        event.Skip();
    });
    SelectFirst();
    return true;
}

CIconComboBox::~CIconComboBox()
{
    m_iconList.RemoveAll();
}

int CIconComboBox::LoadIcons()
{
    m_iconList.Create(kIconSize, kIconSize, true, 1);
    for (int id : {kFirstIcon, kSecondIcon}) {
        wxBitmap icon = LoadResourceImage(id, wxSize(kIconSize, kIconSize));
        if (!icon.IsOk()) {
            // A missing icon keeps its place, so the other one keeps its index.
            wxImage blank(kIconSize, kIconSize);
            blank.SetAlpha();
            std::fill(blank.GetAlpha(), blank.GetAlpha() + kIconSize * kIconSize, 0);
            icon = wxBitmap(blank);
        }
        // A plain bitmap made from the pixels: the image list misplaces the rows of a
        // bitmap drawn from vector artwork.
        m_iconList.Add(wxBitmap(icon.ConvertToImage()));
    }
    return 0;
}

int CIconComboBox::AddItem(IconComboItem* item)
{
    if (!item)
        return wxNOT_FOUND;
    return Append(item->strText, static_cast<void*>(item));
}

IconComboItem* CIconComboBox::GetItem(int index) const
{
    if (index < 0 || index >= (int)GetCount())
        return nullptr;
    return static_cast<IconComboItem*>(GetClientData(index));
}

void CIconComboBox::ResetContent()
{
    Clear();
}

void CIconComboBox::SelectFirst()
{
    if (GetCount() > 0)
        SetSelection(0);
}

wxCoord CIconComboBox::OnMeasureItem(size_t) const
{
    return std::max(kIconSize + 2, GetCharHeight() + 4);
}

void CIconComboBox::OnDrawBackground(wxDC&, const wxRect&, int, int) const
{
    // The item drawing fills its own background.
}

void CIconComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
    bool focused = false;
    if (flags & wxODCB_PAINTING_CONTROL) {
        // The closed box shows its item selected while it has the focus.
        focused = HasFocus();
        selected = focused;
    }
    DrawItem(dc, rect, item, selected, focused);
}

void CIconComboBox::DrawItem(wxDC& dc, const wxRect& rect, int index, bool selected, bool focused) const
{
    // Face and text in pairs: the colours the box was given (a skin gives both), else the
    // desktop's window colours.
    const bool own = m_itemFace.IsOk() && m_itemText.IsOk();
    const wxColour window = own ? m_itemFace : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour text = own ? m_itemText : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    wxColour fg = text;
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (selected) {
        fg = wxColour(255 - text.Red(), 255 - text.Green(), 255 - text.Blue());
        dc.SetBrush(wxBrush(highlight));
    } else {
        dc.SetBrush(wxBrush(window));
    }
    dc.DrawRectangle(rect);
    if (focused)
        wxRendererNative::Get().DrawFocusRect(const_cast<CIconComboBox*>(this), dc, rect, 0);
    const IconComboItem* item = GetItem(index);
    if (!item)
        return;
    if (item->nImage != -1 && item->nImage >= 0 && item->nImage < m_iconList.GetImageCount())
        m_iconList.Draw(item->nImage, dc, rect.x, rect.y, wxIMAGELIST_DRAW_TRANSPARENT);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(fg);
    dc.DrawText(item->strText, rect.x + 18, rect.y + 2);
}

bool CIconComboBox::SetBackgroundColour(const wxColour& colour)
{
    m_itemFace = colour;
    Refresh();
    return wxOwnerDrawnComboBox::SetBackgroundColour(colour);
}

bool CIconComboBox::SetForegroundColour(const wxColour& colour)
{
    m_itemText = colour;
    Refresh();
    return wxOwnerDrawnComboBox::SetForegroundColour(colour);
}
