// Colour button with a drop arrow. Pressing it opens a palette popup below it: 228 colour
// cells, a preview with the hex text and a more-colours button. While the popup holds the mouse
// the cursor is an eyedropper and any pixel of the screen can be picked. A changed colour
// reaches the parent as wxEVT_BUTTON with the button's id; read it with GetColor().
#pragma once

#include <functional>

#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/dc.h>

#include "engine/menu/WinTypes.h"

class CColorPalettePopup;

class CPaletteColorButton : public wxControl {
public:
    CPaletteColorButton();
    CPaletteColorButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0,
                        const wxString& name = "CPaletteColorButton");
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxString& name = "CPaletteColorButton");
    ~CPaletteColorButton() override;

    COLORREF GetColor() const { return m_color; }
    // Stores the colour, notifies the parent (queued wxEVT_BUTTON), repaints.
    void SetColor(COLORREF color);
    // Stores the colour and repaints, without notification.
    void SetColorSilent(COLORREF color);

    bool OpenPalette();
    void ClosePalette();
    bool IsPaletteOpen() const { return m_popupOpen; }
    CColorPalettePopup* GetPopup() const { return m_popup; }

    // The popup's report: the colour chosen (closes the popup; notifies when it changed).
    void OnPaletteChosen(COLORREF color);
    // The popup's more-colours request: closes it and runs the colour dialog.
    void OnMoreColors();

    // The eyedropper (invalid when the system cursor size does not allow one).
    const wxCursor& GetEyedropper() const { return m_eyedropper; }
    // Cursor shown over the button: eyedropper while picking off the client area, else arrow.
    void UpdatePickCursor(bool overClient);

    // Paints the button face into dc for a client area of the given size.
    void PaintFace(wxDC& dc, const wxSize& size) const;

    // Palette geometry and colours.
    static constexpr int kPopupWidth = 191;
    static constexpr int kPopupHeight = 150;
    static COLORREF CellColor(int cell);            // cell = column + 19 * row
    static wxString HexText(COLORREF color);        // "#RRGGBB"
    // Cell under a point given from the popup's outer top-left corner; -1 on a grid line.
    static int CellAt(int outerX, int outerY);
    // Where the popup opens for a button at screen rectangle b on a screen of the given size.
    static wxPoint PopupPosition(const wxRect& b, const wxSize& screen);
    // The eyedropper built for a system cursor of the given size; invalid when there is none.
    static wxCursor MakeEyedropper(int cursorWidth, int cursorHeight);

    // Runs the more-colours dialog; returns true with the colour on OK. Tests replace it.
    using ColorDialogRunner = std::function<bool(wxWindow* parent, COLORREF& color)>;
    static ColorDialogRunner SetColorDialogRunner(ColorDialogRunner runner);

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return IsEnabled(); }

private:
    void Init();
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);

    COLORREF m_color = 0xFF00FF;
    CColorPalettePopup* m_popup = nullptr;
    bool m_popupOpen = false;
    wxCursor m_eyedropper;

    wxDECLARE_EVENT_TABLE();
};
