// The palette popup of CPaletteColorButton: one at a time for the whole program. It lives while
// it is open and reports the chosen colour to the button that opened it. It is a transient
// popup so that the desktop routes input to it also when its button sits in a modal dialog.
#pragma once

#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/font.h>
#include <wx/popupwin.h>

#include "engine/menu/WinTypes.h"

class CPaletteColorButton;

class CColorPalettePopup : public wxPopupTransientWindow {
public:
    explicit CColorPalettePopup(CPaletteColorButton* owner);
    ~CColorPalettePopup() override;

    // The start of a picking round: current and starting colour = the button's colour.
    void Start(COLORREF color);
    // The press that opened the popup, at a screen position.
    void PressAt(const wxPoint& screenPoint);

    COLORREF GetCurrentColor() const;
    COLORREF GetStartingColor() const;
    int GetHoveredCell() const;
    bool HasMoved() const;
    CPaletteColorButton* GetOwner() const { return m_owner; }
    wxWindow* GetMoreButton() const { return m_more; }

    // Paints the popup (border, cells, mark, band, preview, text) into dc, outer coordinates.
    void PaintAll(wxDC& dc);

    // Mouse input in screen coordinates, as the capture delivers it.
    void HandleMove(const wxPoint& screen);
    void HandleDown(const wxPoint& clientPoint);
    void HandleUp(const wxPoint& clientPoint);
    // The popup lost the user's attention (click elsewhere once the mouse was released).
    void HandleDeactivate();

    // The colour of the screen pixel at a screen position.
    static COLORREF ReadScreenPixel(const wxPoint& screen);

    // The cursor in force while picking: the eyedropper or the arrow.
    bool IsShowingEyedropper() const { return m_showingEyedropper; }
    bool HoldsCapture() const;
    // The popup open now, if any (one for the whole program).
    static CColorPalettePopup* Current();

private:
    void Report();
    void RefreshInfo();
    void RefreshCell(int cell);
    void TakeCapture();
    void ReleaseCapture();
    void CursorMessage(bool overClient);
    void DrawMark(wxDC& dc, int cell);

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnMoreClicked(wxCommandEvent& event);

    CPaletteColorButton* m_owner;
    wxFont m_font;
    wxWindow* m_more = nullptr;
    bool m_reported = false;
    bool m_showingEyedropper = false;
    class Deactivator;
    Deactivator* m_deactivator = nullptr;

    friend class CPaletteColorButton;
};
