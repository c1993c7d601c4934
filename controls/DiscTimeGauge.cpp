/*
 * Shows a playing time as a bar over a ruler of minutes, both scaled by the same tick step, so the
 * bar's end can be read off the ruler. SetLength turns seconds into a pixel position, m_fillEnd,
 * and asks for a repaint; OnPaint passes the client size to PaintGauge, which draws the bar first
 * and the ruler over it. The position is worked out from the client width at the time of the call,
 * so the window needs its size before SetLength.
 */
#include "controls/DiscTimeGauge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "controls/ColorRef.h"
#include "controls/LogFontUtil.h"
#include "controls/PixelDraw.h"

wxBEGIN_EVENT_TABLE(CDiscTimeGauge, wxControl)
    EVT_PAINT(CDiscTimeGauge::OnPaint)
wxEND_EVENT_TABLE()

CDiscTimeGauge::CDiscTimeGauge() = default;

CDiscTimeGauge::CDiscTimeGauge(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}

bool CDiscTimeGauge::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                            const wxSize& size, long style, const wxString& name)
{
    // The gauge paints no background: what lies right of the bar is the parent's.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style, wxDefaultValidator, name))
        return false;
    return true;
}

CDiscTimeGauge::~CDiscTimeGauge() = default;

wxSize CDiscTimeGauge::DoGetBestSize() const
{
    return wxSize(560, 32);
}

void CDiscTimeGauge::SetLength(int seconds)
{
    int s = TickStep(GetClientSize().x);
    // One step stands for 120 seconds: at width 560 the step is 1 + 560 / 60 = 10, so 5640 seconds
    // end at pixel 470, on tick 47. The 64-bit product keeps a long time from overflowing before
    // the division.
    m_fillEnd = (int)(((long long)s * seconds) / 120);
    Refresh(true);
}

void CDiscTimeGauge::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintGauge(dc, GetClientSize());
}

void CDiscTimeGauge::PaintGauge(wxDC& dc, const wxSize& client)
{
    // The ruler and its labels keep their dark ink: over a dark face (a dark desktop theme
    // without a skin) the gauge gets the light face of a plain button, where they read.
    const wxWindow* under = GetParent() ? GetParent() : this;
    if (under->GetBackgroundColour().GetLuminance() < 0.5) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kDarkThemeFace));
        dc.DrawRectangle(0, 0, client.x, client.y);
        dc.SetBrush(wxNullBrush);
        dc.SetPen(wxNullPen);
    }
    wxRect bar(2, 3, client.x - 2, (client.y - 18) - 3);
    // A fill that does not pass the bar's left edge draws nothing: with a step of 10, 24 seconds
    // give 2 and no bar, 36 seconds give 3.
    if (m_fillEnd > bar.x)
        DrawGradient(dc, bar, m_fillEnd);
    DrawRuler(dc, client);
}

void CDiscTimeGauge::DrawGradient(wxDC& dc, const wxRect& bar, int fillEnd)
{
    const int t = bar.GetTop();
    const int b = bar.GetTop() + bar.GetHeight();    // exclusive bottom
    const int right = bar.GetLeft() + bar.GetWidth();
    const int r0 = GetRValue(kGradientStart), g0 = GetGValue(kGradientStart), b0 = GetBValue(kGradientStart);
    const int dr = (int)GetRValue(kGradientEnd) - r0;
    const int dg = (int)GetGValue(kGradientEnd) - g0;
    const int db = (int)GetBValue(kGradientEnd) - b0;
    // One band per unit of the channel that changes most, so no channel moves by more than one
    // between bands: differences of 47, 42 and -10 give 47 bands.
    const int n = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (n == 0)
        return;
    const float ir = (float)dr / n, ig = (float)dg / n, ib = (float)db / n;
    const float w = (float)right / n;

    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight(245, 245, 245);
    for (int k = 0; k < n; ++k) {
        const int left = (int)std::trunc(k * w) + 1;
        // The same formula gives the next band's left edge, so rounding leaves neither gap nor
        // overlap: with right = 560 the bands start at 1, 12, 24 and so on.
        const int bandRight = (int)std::trunc((k + 1) * w) + 1;
        const int bottom = b + 1;

        // Shadow one pixel right and down of the rest of the bar.
        dc.SetPen(*wxTRANSPARENT_PEN);
        // It spans all that is still to be filled; the later bands cover it again except along the
        // right and bottom edges.
        dc.SetBrush(wxBrush(shadow));
        if (fillEnd - left > 0)
            dc.DrawRectangle(left + 1, t + 1, fillEnd - left, bottom - t);

        // Highlight line above the band.
        LineTo(dc, left + 1, t - 1, bandRight, t - 1, highlight);

        const unsigned char cr = (unsigned char)std::trunc(r0 + k * ir);
        const unsigned char cg = (unsigned char)std::trunc(g0 + k * ig);
        const unsigned char cb = (unsigned char)std::trunc(b0 + k * ib);
        const int cut = std::min(bandRight, fillEnd);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(cr, cg, cb)));
        if (cut > left)
            dc.DrawRectangle(left, t, cut - left, bottom - t);
        if (bandRight > fillEnd)
            break;
    }
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

void CDiscTimeGauge::DrawRuler(wxDC& dc, const wxSize& client)
{
    const int W = client.x;
    const int B = client.y - 3;
    const int s = TickStep(W);
    const wxColour ruler = ColorRefToWx(kRulerColor);

    LOGFONT lf = MakeLogFont("Times New Roman", 12, FW_NORMAL);
    lf.lfCharSet = 0;
    lf.lfOutPrecision = 4;
    lf.lfClipPrecision = 32;
    lf.lfQuality = 2;
    lf.lfPitchAndFamily = 18;

    // The step is at least 1 and larger than W / 60, so the loop ends with i below 60. A mark
    // needs its tick inside the width: at width 100 the step is 2 and i stops at 49.
    for (int i = 0; i * s < W; ++i) {
        const int x = i * s;
        if (i % 10 != 0) {
            LineTo(dc, x, B, x, B - 8, ruler);
        } else {
            LineTo(dc, x, B, x, B - 15, ruler);
            wxFont font = FontFromLogFont(lf);
            dc.SetFont(font);
            const wxString text = wxString::Format("%d min", 2 * i);
            wxCoord cx = 0, cy = 0;
            dc.GetTextExtent(text, &cx, &cy);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.SetTextForeground(*wxBLACK);
            // Centred on the tick, but pulled back to end one pixel inside the right edge. Tick 0
            // would start left of the window and is moved to 1.
            int tx = (x + cx / 2 > W) ? W - cx - 1 : x - cx / 2;
            if (tx <= 0)
                tx = 1;
            const int ty = B - (4 * cy) / 5 - 15;
            dc.DrawText(text, tx, ty);
            dc.SetFont(wxNullFont);
        }
        if (i == 47 || i == 55) {
            DottedVLine(dc, x, 0, B, i == 47 ? wxColour(255, 255, 0) : wxColour(255, 0, 0));
        }
    }
    LineTo(dc, 0, B, W, B, ruler);
}
