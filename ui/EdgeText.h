// A text inside a sunken edge, as the status line shows it. A text longer than the control
// ends in an ellipsis instead of wrapping out of sight.
#pragma once

#include <wx/control.h>

class CEdgeText : public wxControl {
public:
    CEdgeText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
              long align = wxALIGN_LEFT);

    void SetLabel(const wxString& label) override;
    // The text as it fits the control now (ellipsized when too long).
    wxString GetShownText() const;

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
    long m_align;
};
