/*
 * Turns the dialog tables into wx windows. A dialog first calls CreateTemplateDialog, which sets
 * the font and then the client size, and after that CreateTemplateControls, which walks the rows,
 * converts each rectangle and makes the control through the dialog's factory or
 * CreateStandardControl. The font has to come first because every dialog unit is measured in it.
 * Geometry and the disabled and hidden bits are applied at the end, the same way for both kinds of
 * control.
 */
#include "ui/DialogTemplate.h"

#include "ui/EdgeText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>

namespace {

long BorderStyle(unsigned style)
{
    // The first matching bit decides, so a row with both ClientEdge and Border gets the sunken
    // frame.
    if (style & TS::ClientEdge)
        return wxBORDER_SUNKEN;
    if (style & TS::StaticEdge)
        return wxBORDER_SUNKEN;
    if (style & TS::Border)
        return wxBORDER_SIMPLE;
    return 0;
}

long TextAlign(unsigned style)
{
    if (style & TS::Centre)
        return wxALIGN_CENTRE_HORIZONTAL;
    if (style & TS::Right)
        return wxALIGN_RIGHT;
    return wxALIGN_LEFT;
}

wxWindow* CreateStandardControl(wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size)
{
    const wxString text = wxString::FromUTF8(row.text ? row.text : "");
    const unsigned s = row.style;
    // Rows without an id let wx assign one, so FindWindow cannot reach them by a template id.
    const int id = row.id < 0 ? wxID_ANY : row.id;
    switch (row.kind) {
    case TemplateKind::PushButton:
    case TemplateKind::OwnerDrawButton: {
        auto* b = new wxButton(parent, id, text, pos, size, BorderStyle(s) | ((s & TS::Flat) ? wxBORDER_NONE : 0));
        if (s & TS::DefaultButton)
            b->SetDefault();
        return b;
    }
    case TemplateKind::Static:
        // A text with a static edge is a CEdgeText; the wxStaticText below therefore gets a frame
        // only from ClientEdge or Border.
        if (s & TS::StaticEdge)
            return new CEdgeText(parent, id, text, pos, size, TextAlign(s));
        // Without wxST_NO_AUTORESIZE a later SetLabel would resize the control to its text and
        // lose the template's width and alignment.
        return new wxStaticText(parent, id, text, pos, size, TextAlign(s) | wxST_NO_AUTORESIZE | BorderStyle(s));
    case TemplateKind::EtchedHorz:
        return new wxStaticLine(parent, id, pos, size, wxLI_HORIZONTAL);
    case TemplateKind::EtchedVert:
        return new wxStaticLine(parent, id, pos, size, wxLI_VERTICAL);
    case TemplateKind::GroupBox:
        return new wxStaticBox(parent, id, text, pos, size);
    case TemplateKind::CheckBox:
        return new wxCheckBox(parent, id, text, pos, size);
    case TemplateKind::RadioButton:
        // wxRB_GROUP starts a new group, and the radio buttons created after it join that group
        // until the next one with the bit. The order of rows thus decides which buttons exclude
        // each other.
        return new wxRadioButton(parent, id, text, pos, size, (s & TS::Group) ? wxRB_GROUP : 0);
    case TemplateKind::Edit: {
        long st = BorderStyle(s) | TextAlign(s);
        if (s & TS::Multiline)
            st |= wxTE_MULTILINE;
        if (s & TS::ReadOnly)
            st |= wxTE_READONLY;
        if (s & TS::Password)
            st |= wxTE_PASSWORD;
        return new wxTextCtrl(parent, id, text, pos, size, st);
    }
    case TemplateKind::ComboBox:
        // The bit decides the class: with it the control is a wxChoice, without it a wxComboBox. A
        // dialog that casts the result of FindWindow has to match its row.
        if (s & TS::DropDownList)
            return new wxChoice(parent, id, pos, size, 0, nullptr, (s & TS::Sort) ? wxCB_SORT : 0);
        return new wxComboBox(parent, id, text, pos, size, 0, nullptr, (s & TS::Sort) ? wxCB_SORT : 0);
    case TemplateKind::ListBox:
        return new wxListBox(parent, id, pos, size, 0, nullptr,
                             BorderStyle(s) | ((s & TS::Sort) ? wxLB_SORT : 0) | ((s & TS::VScroll) ? wxLB_ALWAYS_SB : 0));
    case TemplateKind::ListView: {
        long st = BorderStyle(s) | ((s & TS::Report) ? wxLC_REPORT : wxLC_ICON);
        if (s & TS::SingleSel)
            st |= wxLC_SINGLE_SEL;
        if (s & TS::NoSortHeader)
            st |= 0; // headers do not sort unless the dialog handles their clicks
        return new wxListCtrl(parent, id, pos, size, st);
    }
    case TemplateKind::Slider: {
        long st = (s & TS::Vertical) ? wxSL_VERTICAL : wxSL_HORIZONTAL;
        if (s & TS::AutoTicks)
            st |= wxSL_AUTOTICKS;
        // Starts at 0 in a range of 0 to 100, whatever the row says; a dialog needing another
        // range sets it afterwards.
        return new wxSlider(parent, id, 0, 0, 100, pos, size, st);
    }
    case TemplateKind::Custom: {
        // Keeps the id and the place of a control that the dialog did not bind.
        auto* w = new wxWindow(parent, id, pos, size);
        w->Hide();
        return w;
    }
    }
    // Reached only by a kind outside the enumeration; CreateTemplateControls passes over such a
    // row.
    return nullptr;
}

} // namespace

long DialogStyleFromTemplate(const DialogTemplate& tmpl)
{
    // ModalFrame and Child have no counterpart here and leave the style unchanged.
    long style = 0;
    if (tmpl.style & TDS::Caption)
        style |= wxCAPTION;
    if (tmpl.style & TDS::SysMenu)
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (tmpl.style & TDS::MinimizeBox)
        style |= wxMINIMIZE_BOX;
    // Without this style wx gives a dialog created with a null parent the application's main
    // window as parent.
    if (tmpl.style & TDS::AppWindow)
        style |= wxDIALOG_NO_PARENT;
    return style;
}

void ApplyTemplateFont(wxWindow* window, const DialogTemplate& tmpl)
{
    // The Windows dialog faces have no namesake here; the desktop's own sans-serif face at the
    // template's size keeps the proportions the geometry was laid out for.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // One point is added, so a template of 8 points gets a 9-point font. With 0 the desktop's own
    // size stays.
    if (tmpl.fontPoints > 0)
        font.SetPointSize(tmpl.fontPoints + 1);
    const char* face = tmpl.fontFace ? tmpl.fontFace : "";
    // These names, and an empty one, keep the desktop face; any other name is requested as it
    // stands.
    const bool systemFace = !*face || std::strcmp(face, "MS Sans Serif") == 0 || std::strcmp(face, "MS Shell Dlg") == 0 ||
                            std::strcmp(face, "MS Shell Dlg 2") == 0 || std::strcmp(face, "Tahoma") == 0;
    if (!systemFace)
        font.SetFaceName(wxString::FromUTF8(face));
    window->SetFont(font);
}

bool CreateTemplateDialog(wxDialog* dlg, wxWindow* parent, const DialogTemplate& tmpl)
{
    if (!dlg->Create(parent, wxID_ANY, wxString::FromUTF8(tmpl.caption ? tmpl.caption : ""), wxDefaultPosition,
                     wxDefaultSize, DialogStyleFromTemplate(tmpl)))
        return false;
    // Must precede the size conversion in the next step, which would otherwise use the metrics of
    // the default font.
    ApplyTemplateFont(dlg, tmpl);
    dlg->SetClientSize(dlg->ConvertDialogToPixels(wxSize(tmpl.cx, tmpl.cy)));
    return true;
}

wxRect DialogRectToPixels(wxWindow* window, int x, int y, int cx, int cy)
{
    const wxPoint p = window->ConvertDialogToPixels(wxPoint(x, y));
    // The far corner is converted on its own, so neighbouring controls meet exactly.
    const wxPoint q = window->ConvertDialogToPixels(wxPoint(x + cx, y + cy));
    // If the left edge falls on pixel 4 and the far edge on 7, the width is 3, and a neighbour
    // starting at x + cx also begins at 7. Converting cx alone could round differently and leave a
    // gap or an overlap. The minimum of 1 keeps lines with a zero extent visible.
    return wxRect(p, wxSize(std::max(1, q.x - p.x), std::max(1, q.y - p.y)));
}

void CreateTemplateControls(wxWindow* parent, const DialogTemplate& tmpl, const ControlFactories& factories)
{
    for (std::size_t i = 0; i < tmpl.count; ++i) {
        const ControlTemplate& row = tmpl.controls[i];
        const wxRect r = DialogRectToPixels(parent, row.x, row.y, row.cx, row.cy);
        wxWindow* w = nullptr;
        // Rows with a negative id share it with others, so they never select a factory.
        auto it = row.id >= 0 ? factories.find(row.id) : factories.end();
        if (it != factories.end())
            w = it->second(parent, row, r.GetPosition(), r.GetSize());
        else
            w = CreateStandardControl(parent, row, r.GetPosition(), r.GetSize());
        // The row is left out without an error; a dialog notices only when FindWindow returns null
        // for its id.
        if (!w)
            continue;
        // Factories may ignore the geometry; the template has the last word on it.
        w->SetSize(r);
        if (row.style & TS::Disabled)
            w->Disable();
        if (row.style & TS::Hidden)
            w->Hide();
    }
}
