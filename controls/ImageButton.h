// Flat push button with an icon and/or caption: no frame at rest, a raised frame while the
// mouse hovers, a sunken one while pressed, and a dotted mark inside while it has the
// keyboard focus. A click reaches the parent as wxEVT_BUTTON with the button's id.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dc.h>

#include "engine/menu/WinTypes.h"

class CImageButton : public wxControl {
public:
    // Result codes of the setters.
    enum { kOk = 0, kBadIcon = 1, kBadAlign = 4, kBadPressedStyle = 6 };
    // Out-icon markers: a grey or a darker copy of the in-icon.
    enum { kGrayCopy = -2, kDarkCopy = -3 };

    CImageButton();
    CImageButton(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0, const wxString& name = "CImageButton");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "CImageButton");
    ~CImageButton() override;

    // Icons from the program's resources at the given sizes; outId 0 = none, kGrayCopy or
    // kDarkCopy = a copy of the in-icon, else another resource. 0 or kBadIcon.
    int SetIcons(int inId, int inWidth, int inHeight, int outId, int outWidth, int outHeight);
    // Icons given directly; an invalid in-icon leaves the button without image.
    int SetIcons(const wxBitmap& in, const wxBitmap& out = wxNullBitmap);
    int SetIcons(const wxBitmap& in, int outMarker);

    int SetAlign(int align, bool repaint = true);          // 0 left, 1 above, 2 right, 3 over
    int SetPressedStyle(int style, bool repaint = true);   // 0: offset (1,1); 1: offset (0,2)
    // The state colours from the button's face and text: its own colours where it was given
    // them (a skin does), else the desktop's button colours.
    int SetDefaultColors(bool repaint = true);
    // A colour given to the button becomes its face or text in every state.
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;
    using wxControl::SetTransparent;
    void SetTransparent(bool repaint);                      // paint the parent's background
    void SetTooltip(const wxString& text, bool activate = true);
    void SetTooltip(const wxString* text, bool activate);  // nullptr: no effect
    int SetUrl(const wxString& url);                        // opened when clicked

    // State, for the dialog and for checks.
    bool IsHovering() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    // The button had the keyboard focus at its last paint.
    bool IsFocused() const { return m_focused; }
    bool IsTransparentMode() const { return m_transparent; }
    bool IsDefaultButton() const { return m_default; }
    int GetAlign() const { return m_align; }
    wxPoint GetPressedOffset() const { return m_pressedOffset; }
    const wxString& GetUrl() const { return m_url; }
    const wxString& GetTooltipText() const { return m_tipText; }
    bool IsTooltipActive() const { return m_tipActive; }
    wxBitmap GetIcon(int slot) const { return m_icons[slot & 1]; }
    wxRect GetTooltipRect() const { return m_tipRect; }

    // The dialog manager's default-button request (wx: the dialog's default item).
    void SetDefaultStyle(bool isDefault);
    // Makes this the default button of its top-level window.
    void SetDefault();

    // Paints the whole button into dc as it would appear now.
    void DrawItem(wxDC& dc);

    // Icon copies and the channel darkening they use.
    static wxBitmap MakeGrayIcon(const wxBitmap& icon);
    static wxBitmap MakeDarkIcon(const wxBitmap& icon);
    static COLORREF Darken(COLORREF color, double factor);

    // Where the image and the caption go (item rect, caption rect in/out, image size).
    wxRect PlaceImage(const wxRect& item, wxRect& caption, int width, int height, bool hasCaption,
                      bool pressed) const;

protected:
    virtual void DrawBackground(wxDC& dc, const wxRect& rect);
    virtual void DrawBorder(wxDC& dc, const wxRect& rect);
    virtual void DrawIconPart(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption,
                              bool pressed, bool disabled);
    virtual void DrawCaption(wxDC& dc, const wxString& caption, const wxRect& item,
                             wxRect& captionRect, bool pressed, bool disabled);

    wxSize DoGetBestSize() const override;
    void DoEnable(bool enable) override;
    bool AcceptsFocus() const override { return IsEnabled(); }

private:
    void Init();
    void FreeImages();
    wxColour FaceColour() const;
    // The hover and press frame's two edges, from the face.
    wxColour FrameLight() const;
    wxColour FrameDark() const;
    void CancelHover();
    void Click();

    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    bool PointerInside() const;
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    wxPoint m_pressedOffset{1, 1};
    bool m_hover = false;
    bool m_transparent = false;
    bool m_pressed = false;
    bool m_focused = false;
    bool m_disabled = false;
    bool m_default = false;
    int m_align = 0;
    COLORREF m_colors[6] = {};   // background-in, text-in, background-out, text-out, background-focus, text-focus
    wxString m_tipText;
    bool m_tipCreated = false;
    bool m_tipActive = false;
    wxRect m_tipRect;
    wxString m_url;
    wxBitmap m_icons[2];         // 0: hover and pressed, 1: normal

    bool m_mouseDown = false;    // left button went down on us and is still held
    bool m_keyDown = false;      // space held while focused

    wxDECLARE_EVENT_TABLE();
};
