// The total playing time of the movie list: a gradient bar over a ruler of two-minute ticks,
// with dotted marks at 94 and 110 minutes. It has no input of its own.
#pragma once

#include <wx/control.h>
#include <wx/dc.h>

#include "engine/menu/WinTypes.h"

class CDiscTimeGauge : public wxControl {
public:
    CDiscTimeGauge();
    CDiscTimeGauge(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxBORDER_STATIC,
                   const wxString& name = "CDiscTimeGauge");
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxBORDER_STATIC,
                const wxString& name = "CDiscTimeGauge");
    ~CDiscTimeGauge() override;

    // The total length in whole seconds; the bar grows one tick step per two minutes.
    void SetLength(int seconds);
    int GetFillEnd() const { return m_fillEnd; }

    // Paints bar and ruler into dc for a client area of the given size.
    void PaintGauge(wxDC& dc, const wxSize& client);
    void DrawGradient(wxDC& dc, const wxRect& bar, int fillEnd);
    void DrawRuler(wxDC& dc, const wxSize& client);

    // Pixels per tick for a client width.
    static int TickStep(int width) { return 1 + width / 60; }

    static constexpr COLORREF kRulerColor = RGB(7, 7, 9);
    // The face under the ruler when the window behind it is dark: a plain light button face.
    static inline const wxColour kDarkThemeFace{240, 240, 240};
    static constexpr COLORREF kGradientStart = RGB(2, 24, 245);
    static constexpr COLORREF kGradientEnd = RGB(49, 66, 235);

protected:
    bool AcceptsFocus() const override { return false; }
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);

    int m_fillEnd = 0;

    wxDECLARE_EVENT_TABLE();
};
