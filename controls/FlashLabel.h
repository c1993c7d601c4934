// A label with its own text colour, font and background brushes and a flash mode driven by
// timer ticks. With the notify style a click hands its text to the desktop to open.
#pragma once

#include <wx/brush.h>
#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/timer.h>

#include "engine/menu/WinTypes.h"

// Style bit: the label takes clicks (without it, clicks pass it by).
constexpr long kLabelNotify = 0x0020;

class CFlashLabel : public wxControl {
public:
    enum { kFlashNone = 0, kFlashText = 1, kFlashBackground = 2 };

    CFlashLabel();
    CFlashLabel(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "CFlashLabel");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "CFlashLabel");
    ~CFlashLabel() override;

    // Sets the text; returns the label so calls can be chained.
    CFlashLabel& SetText(const wxString& text);

    // One flash tick.
    void OnTimer(int timerId);

    int GetFlashPhase() const { return m_flashPhase; }
    int GetFlashMode() const { return m_flashMode; }
    COLORREF GetTextColor() const { return m_textColor; }
    const wxFont& GetLabelFont() const { return m_font; }

    // Paints the label into dc as it appears now.
    void Render(wxDC& dc);

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return false; }

    COLORREF m_textColor = 0;
    wxBrush m_normalBrush;
    wxBrush m_flashBrush;
    LOGFONT m_logFont;
    wxFont m_font;
    wxString m_flashText;
    int m_flashPhase = 0;
    int m_flashMode = kFlashNone;
    wxCursor m_linkCursor;

private:
    void Init();
    void OnPaint(wxPaintEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);

    wxDECLARE_EVENT_TABLE();
};
