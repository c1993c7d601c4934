#include "ui/SkinListHeader.h"

#include <algorithm>

#include <wx/clntdata.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>

#include "controls/ColorRef.h"

namespace {

// The colours a header is painted in; owned by the header window (its client object).
class HeaderColours : public wxClientData {
public:
    bool on = false;
    wxColour face, text;
};

// Pixels between a column's left edge and its heading, as the list puts its cells' texts.
constexpr int kTextInset = 4;

void PaintHeader(wxWindow* header, wxListCtrl* list, const HeaderColours& colours)
{
    wxPaintDC dc(header);
    const wxSize size = header->GetClientSize();
    dc.SetBackground(wxBrush(colours.face));
    dc.Clear();
    const wxColour line = MixColour(colours.face, colours.text, 0.4);
    dc.SetFont(header->GetFont());
    dc.SetTextForeground(list->IsEnabled() ? colours.text : MixColour(colours.text, colours.face, 0.5));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The header scrolls sideways with the rows.
    int x = 0;
    list->CalcScrolledPosition(0, 0, &x, nullptr);
    for (int col = 0; col < list->GetColumnCount() && x < size.x; ++col) {
        const int width = list->GetColumnWidth(col);
        if (width <= 0)
            continue;
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(col, item);
        const wxString heading = item.GetText();
        const wxSize extent = dc.GetTextExtent(heading);
        {
            wxDCClipper clip(dc, wxRect(x, 0, std::max(0, width - 1), size.y));
            dc.DrawText(heading, x + kTextInset, (size.y - extent.y) / 2);
        }
        dc.SetPen(wxPen(line));
        dc.DrawLine(x + width - 1, 3, x + width - 1, size.y - 3);
        x += width;
    }
    dc.SetPen(wxPen(line));
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
}

HeaderColours* ColoursOf(wxWindow* header)
{
    auto* colours = dynamic_cast<HeaderColours*>(header->GetClientObject());
    if (colours)
        return colours;
    if (header->GetClientObject())
        return nullptr; // the window keeps data of its own: leave it alone
    colours = new HeaderColours;
    header->SetClientObject(colours);
    auto* list = dynamic_cast<wxListCtrl*>(header->GetParent());
    header->Bind(wxEVT_PAINT, [header, list](wxPaintEvent& event) {
        auto* c = dynamic_cast<HeaderColours*>(header->GetClientObject());
        if (!c || !c->on || !list) {
            event.Skip();
            return;
        }
        PaintHeader(header, list, *c);
    });
    return colours;
}

} // namespace

wxWindow* FindListHeader(wxListCtrl* list)
{
    if (!list || !list->InReportView())
        return nullptr;
    // The desktop's list is the generic one, whose header window is a public member of an
    // internal class: it is found among the children by its address.
    const void* header = list->m_headerWin;
    if (!header)
        return nullptr;
    for (wxWindow* child : list->GetChildren())
        if (static_cast<const void*>(child) == header)
            return child;
    return nullptr;
}

void PaintListHeaderInColours(wxListCtrl* list, const wxColour& face, const wxColour& text)
{
    wxWindow* header = FindListHeader(list);
    if (!header || !face.IsOk() || !text.IsOk())
        return;
    if (HeaderColours* colours = ColoursOf(header)) {
        colours->on = true;
        colours->face = face;
        colours->text = text;
        header->Refresh();
    }
}

void PaintListHeaderPlain(wxListCtrl* list)
{
    wxWindow* header = FindListHeader(list);
    if (!header)
        return;
    if (auto* colours = dynamic_cast<HeaderColours*>(header->GetClientObject())) {
        colours->on = false;
        header->Refresh();
    }
}
