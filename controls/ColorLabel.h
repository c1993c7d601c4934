// A label with a text colour, a background colour, a transparent mode (on by default) and a
// font chosen by point size and face.
#pragma once

#include <wx/brush.h>
#include <wx/control.h>
#include <wx/font.h>

#include "engine/menu/WinTypes.h"

class CColorLabel : public wxControl {
public:
    CColorLabel();
    CColorLabel(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "CColorLabel");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "CColorLabel");
    ~CColorLabel() override;

    bool SetLabelTextColor(COLORREF color);
    bool SetLabelFont(int points, bool bold, bool italic, const wxString& face);
    bool CreateLabelFont(const LOGFONT& lf);
    bool InitTooltip();

    COLORREF GetLabelTextColor() const { return m_textColor; }
    COLORREF GetBackColor() const { return m_backColor; }
    bool IsTransparentMode() const { return m_transparent; }
    const LOGFONT& GetLabelLogFont() const { return m_logFont; }
    bool HasLabelFont() const { return m_labelFont.IsOk(); }

    // Text height of a point size at the label's vertical resolution (minus, rounded).
    int PointsToHeight(int points) const;

    // Paints the label into dc as it appears now.
    void Render(wxDC& dc);

    void SetLabel(const wxString& label) override;

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return false; }
    bool HasTransparentBackground() override { return m_transparent; }

private:
    void Init();
    void OnPaint(wxPaintEvent& event);

    bool m_tooltipCreated = false;
    wxFont m_labelFont;
    LOGFONT m_logFont;
    COLORREF m_textColor = 0;
    bool m_textColorSet = false;   // SetLabelTextColor was called
    COLORREF m_backColor = 0xFFFFFF;
    bool m_transparent = true;

    wxDECLARE_EVENT_TABLE();
};
