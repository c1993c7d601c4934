// A child dialog (panel) whose client area shows an image tiled, stretched or centred, or a
// brush. Dragging its client area with the left button alone moves the top-level window.
#pragma once

#include <wx/brush.h>
#include <wx/panel.h>

#include "controls/DibImage.h"

class CBitmapBkDialog : public wxPanel {
public:
    enum { kTile = 0, kStretch = 1, kCentre = 2 };
    enum { kBackDefault = 0, kBackBrush = 1, kBackImage = 2 };

    CBitmapBkDialog();
    CBitmapBkDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxTAB_TRAVERSAL, const wxString& name = "CBitmapBkDialog");
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = "CBitmapBkDialog");
    ~CBitmapBkDialog() override;

    void ResetBackground();
    // Background image from the program's resources; returns whether it loaded.
    bool SetBitmap(int resourceId, int displayMode);

    int GetDisplayMode() const { return m_displayMode; }
    int GetBackgroundKind() const { return m_backgroundKind; }
    CDibImage& GetImage() { return m_image; }

    // Paints the background into dc for a client area of the given size; false when the
    // default background applies.
    bool OnEraseBkgnd(wxDC& dc, const wxSize& client);

protected:
    CDibImage m_image;
    int m_displayMode = kTile;
    wxBrush m_backgroundBrush;
    int m_backgroundKind = kBackDefault;

private:
    void Init();
    void UpdateBackgroundStyle();
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    bool m_dragging = false;
    wxPoint m_dragStartMouse;
    wxPoint m_dragStartWindow;

    wxDECLARE_EVENT_TABLE();
};
