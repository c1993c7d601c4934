/*
 * Runs a self-painted push button with up to two icons, a caption, a hover look and an optional
 * address to open. The mouse, key and focus handlers keep flags such as m_mouseDown, m_keyDown and
 * m_hover and ask for a repaint; DrawItem combines these into the pressed state and paints face,
 * frame, icon, caption and focus mark in that order. Mouse and keyboard both end in Click, which
 * opens the address and then sends wxEVT_BUTTON. Colours sit in m_colors as pairs of face and
 * text: hovered or pressed, resting, focused.
 */
#include "controls/ImageButton.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "controls/ColorRef.h"
#include "controls/ControlResources.h"
#include "controls/LabelText.h"
#include "controls/LinkStatic.h"

namespace {

constexpr int kMargin = 3;   // image distance from the button's edge
constexpr int kShowMaximized = 3;

wxColour Sys(wxSystemColour c)
{
    return wxSystemSettings::GetColour(c);
}

void FillRect(wxDC& dc, int x, int y, int w, int h, const wxColour& c)
{
    // Draw3dRect passes a zero width or height for a rectangle one pixel wide or high; such a line
    // is left out.
    if (w <= 0 || h <= 0)
        return;
    // With a visible pen, DrawRectangle would outline the area in the pen's colour.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(c));
    dc.DrawRectangle(x, y, w, h);
}

// Dotted one-pixel rectangle, every other pixel set, as the desktop marks the focused button.
void DrawFocusMark(wxDC& dc, const wxRect& r, const wxColour& c)
{
    if (r.width < 2 || r.height < 2)
        return;
    dc.SetPen(wxPen(c));
    for (int x = r.x; x < r.GetRight(); x += 2) {
        dc.DrawPoint(x, r.y);
        // The far side is shifted by one when the height is even, so the dots follow one
        // checkerboard pattern: with height 20 the bottom row lies 19 below the top and starts one
        // pixel later. The right column does the same with the width.
        dc.DrawPoint(x + (r.height & 1 ? 0 : 1), r.GetBottom());
    }
    for (int y = r.y; y <= r.GetBottom(); y += 2) {
        dc.DrawPoint(r.x, y);
        dc.DrawPoint(r.GetRight(), y + (r.width & 1 ? 0 : 1));
    }
}

// One-pixel frame: top and left in one colour, bottom and right in the other.
void Draw3dRect(wxDC& dc, const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight)
{
    // The top and left lines stop one pixel short, so the top right and bottom left corners belong
    // to the second colour.
    FillRect(dc, r.x, r.y, r.width - 1, 1, topLeft);
    FillRect(dc, r.x, r.y, 1, r.height - 1, topLeft);
    FillRect(dc, r.x + r.width - 1, r.y, 1, r.height, bottomRight);
    FillRect(dc, r.x, r.y + r.height - 1, r.width, 1, bottomRight);
}

// Converts every pixel of a copy of the icon; the mask and alpha stay.
template <class Convert>
wxBitmap ConvertIcon(const wxBitmap& icon, Convert convert)
{
    if (!icon.IsOk())
        return wxNullBitmap;
    wxImage img = icon.ConvertToImage();
    if (!img.IsOk())
        return wxNullBitmap;
    const int w = img.GetWidth(), h = img.GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = convert(RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)));
            img.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
        }
    if (img.HasMask()) {
        // The mask colour must not be produced by the conversion of a visible pixel.
        unsigned char r, g, b;
        // Example: with a black mask, a visible pixel (0, 0, 1) turns black in the gray copy and
        // would vanish. The mask therefore moves to a colour that the converted picture does not
        // use.
        if (img.FindFirstUnusedColour(&r, &g, &b)) {
            // The loop above converted the masked pixels too, so img no longer tells which they
            // were; a fresh copy of the icon does.
            wxImage src = icon.ConvertToImage();
            const unsigned char mr = src.GetMaskRed(), mg = src.GetMaskGreen(), mb = src.GetMaskBlue();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (src.GetRed(x, y) == mr && src.GetGreen(x, y) == mg && src.GetBlue(x, y) == mb)
                        img.SetRGB(x, y, r, g, b);
            img.SetMaskColour(r, g, b);
        }
    }
    return wxBitmap(img);
}

} // namespace

wxBEGIN_EVENT_TABLE(CImageButton, wxControl)
    EVT_PAINT(CImageButton::OnPaint)
    EVT_MOTION(CImageButton::OnMouseMove)
    EVT_ENTER_WINDOW(CImageButton::OnMouseEnter)
    EVT_LEAVE_WINDOW(CImageButton::OnMouseLeave)
    EVT_LEFT_DOWN(CImageButton::OnLeftDown)
    EVT_LEFT_DCLICK(CImageButton::OnDoubleClick)
    EVT_LEFT_UP(CImageButton::OnLeftUp)
    EVT_MOUSE_CAPTURE_LOST(CImageButton::OnCaptureLost)
    EVT_KILL_FOCUS(CImageButton::OnKillFocus)
    EVT_SET_FOCUS(CImageButton::OnSetFocus)
    EVT_KEY_DOWN(CImageButton::OnKeyDown)
    EVT_KEY_UP(CImageButton::OnKeyUp)
    EVT_SYS_COLOUR_CHANGED(CImageButton::OnSysColourChanged)
wxEND_EVENT_TABLE()

CImageButton::CImageButton()
{
    Init();
}

CImageButton::CImageButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name)
{
    // The colours are filled in before the window exists, hence Init asks for no repaint.
    Init();
    Create(parent, id, label, pos, size, style, name);
}

bool CImageButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                          const wxSize& size, long style, const wxString& name)
{
    // The button paints all of itself; in transparent mode it paints no background, so the
    // parent's picture shows through.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE,
                           wxDefaultValidator, name))
        return false;
    wxControl::SetLabel(label);
    // The best size includes the caption, so the label is set first.
    if (size == wxDefaultSize)
        SetInitialSize(size);
    return true;
}

CImageButton::~CImageButton()
{
    // A window must not be destroyed while it still holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
    FreeImages();
}

void CImageButton::Init()
{
    SetDefaultColors(false);
}

void CImageButton::FreeImages()
{
    m_icons[0] = wxNullBitmap;
    m_icons[1] = wxNullBitmap;
}

int CImageButton::SetIcons(int inId, int inWidth, int inHeight, int outId, int outWidth, int outHeight)
{
    wxBitmap in = LoadResourceImage(inId, wxSize(inWidth, inHeight));
    // The markers are tested before any loading, since they ask for a copy made from the first
    // icon and are not resource ids. An outId of 0 means no second icon.
    if (outId == kGrayCopy || outId == kDarkCopy)
        return SetIcons(in, outId);
    wxBitmap out = outId == 0 ? wxNullBitmap : LoadResourceImage(outId, wxSize(outWidth, outHeight));
    return SetIcons(in, out);
}

int CImageButton::SetIcons(const wxBitmap& in, const wxBitmap& out)
{
    FreeImages();
    // An invalid first icon is the way to remove both icons, and it counts as success.
    if (!in.IsOk()) {
        Refresh();
        return kOk;
    }
    // Icon 0 is shown while hovered or pressed, icon 1 at rest; without icon 1, icon 0 serves for
    // both.
    m_icons[0] = in;
    if (out.IsOk())
        m_icons[1] = out;
    Refresh();
    return kOk;
}

int CImageButton::SetIcons(const wxBitmap& in, int outMarker)
{
    if (outMarker != kGrayCopy && outMarker != kDarkCopy)
        return SetIcons(in, wxNullBitmap);
    if (!in.IsOk())
        return SetIcons(in, wxNullBitmap);
    wxBitmap copy = outMarker == kDarkCopy ? MakeDarkIcon(in) : MakeGrayIcon(in);
    // If no copy can be made, the button ends up with no icons at all; the earlier pair is not
    // kept.
    if (!copy.IsOk()) {
        FreeImages();
        return kBadIcon;
    }
    return SetIcons(in, copy);
}

int CImageButton::SetAlign(int align, bool repaint)
{
    // A value outside 0 to 3 leaves the present alignment as it was. PlaceImage puts the image
    // left (0), above (1) or right (2) of the caption; with 3 it stays at the top left corner and
    // the caption keeps the full area.
    if (align < 0 || align > 3)
        return kBadAlign;
    m_align = align;
    if (repaint)
        Refresh();
    return kOk;
}

int CImageButton::SetPressedStyle(int style, bool repaint)
{
    // The offset moves icon and caption alike while the button is pressed: one pixel right and
    // down for style 0, two pixels down for style 1.
    if (style == 0)
        m_pressedOffset = wxPoint(1, 1);
    else if (style == 1)
        m_pressedOffset = wxPoint(0, 2);
    else
        return kBadPressedStyle;
    if (repaint)
        Refresh();
    return kOk;
}

int CImageButton::SetDefaultColors(bool repaint)
{
    // Face and text go together: both the window's own (a skin gives both) or both the
    // desktop's, never the desktop's text on another face.
    const COLORREF face = WxToColorRef(FaceColour());
    const COLORREF text = WxToColorRef(UseForegroundColour() ? GetForegroundColour() : Sys(wxSYS_COLOUR_BTNTEXT));
    // Even entries are faces and odd ones texts. All three pairs are overwritten, so any colours
    // set individually are lost.
    for (int i = 0; i < 6; i += 2) {
        m_colors[i] = face;
        m_colors[i + 1] = text;
    }
    // There is no handle before Create, and nothing to repaint.
    if (repaint && GetHandle())
        Refresh();
    return kOk;
}

wxColour CImageButton::FaceColour() const
{
    return UseBackgroundColour() ? GetBackgroundColour() : Sys(wxSYS_COLOUR_BTNFACE);
}

wxColour CImageButton::FrameLight() const
{
    return UseBackgroundColour() ? MixColour(GetBackgroundColour(), *wxWHITE, 0.7) : Sys(wxSYS_COLOUR_BTNHIGHLIGHT);
}

wxColour CImageButton::FrameDark() const
{
    return UseBackgroundColour() ? MixColour(GetBackgroundColour(), *wxBLACK, 0.45) : Sys(wxSYS_COLOUR_BTNSHADOW);
}

bool CImageButton::SetBackgroundColour(const wxColour& colour)
{
    // The base class stores the colour first, because SetDefaultColors reads it back from the
    // window.
    const bool changed = wxControl::SetBackgroundColour(colour);
    SetDefaultColors(true);
    return changed;
}

bool CImageButton::SetForegroundColour(const wxColour& colour)
{
    const bool changed = wxControl::SetForegroundColour(colour);
    SetDefaultColors(true);
    return changed;
}

void CImageButton::SetTransparent(bool repaint)
{
    m_transparent = true;
    if (repaint)
        Refresh();
}

void CImageButton::SetTooltip(const wxString* text, bool activate)
{
    // A null pointer leaves text and state of the tooltip unchanged.
    if (text)
        SetTooltip(*text, activate);
}

void CImageButton::SetTooltip(const wxString& text, bool activate)
{
    if (!m_tipCreated) {
        // The tool covers the button as it is now; later resizes keep this rectangle.
        m_tipCreated = true;
        m_tipRect = wxRect(GetClientSize());
    }
    m_tipText = text;
    // Text and state are kept even when the tip is switched off and removed from the window.
    m_tipActive = activate;
    if (activate)
        SetToolTip(text);
    else
        UnsetToolTip();
}

int CImageButton::SetUrl(const wxString& url)
{
    m_url.clear();
    // The address keeps at most 259 bytes, so it always ends inside its field.
    wxScopedCharBuffer utf8 = url.utf8_str();
    std::string s(utf8.data(), utf8.length());
    if (s.size() > 259) {
        // Example: after 258 plain characters, a two-byte letter has its first byte at position
        // 259. The cut leaves that byte last; it is no continuation byte, so the loop skips it and
        // the final test removes it, leaving 258. A letter that ends exactly at the cut is dropped
        // as well.
        s.resize(259);
        // Do not cut a multibyte character in half.
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
            s.pop_back();
        if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80))
            s.pop_back();
    }
    m_url = wxString::FromUTF8(s);
    return kOk;
}

void CImageButton::SetDefaultStyle(bool isDefault)
{
    // This sets the flag alone; SetDefault also registers the button with its top-level window.
    m_default = isDefault;
}

void CImageButton::SetDefault()
{
    m_default = true;
    if (wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow))
        top->SetDefaultItem(this);
}

COLORREF CImageButton::Darken(COLORREF color, double factor)
{
    // Written as a negated test so that a NaN factor is refused too; the colour then comes back
    // unchanged.
    if (!(factor > 0.0 && factor <= 1.0))
        return color;
    // The factor is the share taken away: 200 at 0.25 becomes 150, and a factor of 1 gives black.
    // Fractions are cut off, so 255 becomes 191.
    auto ch = [factor](unsigned c) { return (unsigned)(c - c * factor); };
    return RGB(ch(GetRValue(color)), ch(GetGValue(color)), ch(GetBValue(color)));
}

wxBitmap CImageButton::MakeGrayIcon(const wxBitmap& icon)
{
    return ConvertIcon(icon, [](COLORREF c) {
        // The three weights add up to 1, which keeps the result within a byte; pure red gives
        // 76.245, stored as 76.
        double v = (0.587 * GetGValue(c) + 0.114 * GetBValue(c)) + 0.299 * GetRValue(c);
        unsigned g = (unsigned)v;
        return RGB(g, g, g);
    });
}

wxBitmap CImageButton::MakeDarkIcon(const wxBitmap& icon)
{
    return ConvertIcon(icon, [](COLORREF c) { return Darken(c, 0.25); });
}

// Returns the image's rectangle and shrinks caption to the space left beside or below it, so it
// must run before the caption is drawn. Only the image is shifted here when pressed; DrawCaption
// shifts the text itself.
wxRect CImageButton::PlaceImage(const wxRect& item, wxRect& caption, int w, int h, bool hasCaption,
                                bool pressed) const
{
    wxRect img = item;
    switch (m_align) {
    case 0:
        if (hasCaption) {
            img.x = item.x + kMargin;
            // A 16 pixel icon in a button 100 wide takes x 3 to 18, and the caption gets x 19 with
            // width 81.
            caption.x += w + kMargin;
            caption.width -= w + kMargin;
            img.y += (img.height - h) / 2;
        } else {
            img.x += (img.width - w) / 2;
            img.y += (img.height - h) / 2;
        }
        break;
    case 1:
        if (hasCaption) {
            img.x += (img.width - w) / 2;
            img.y = kMargin;
            caption.y += h;
            caption.height -= h;
        } else {
            img.x += (img.width - w) / 2;
            img.y += (img.height - h) / 2;
        }
        break;
    case 2:
        if (hasCaption) {
            const int width = caption.width;
            // SetRight works out the width from the left edge, so the left edge is set first. With
            // width 100 and a 16 pixel icon the caption covers 3 to 80 and the image starts at 81.
            caption.SetLeft(kMargin);
            caption.SetRight(width - w - kMargin - 1);
            img.x = GetClientSize().x - w - kMargin;
            img.y += (img.height - h) / 2;
        } else {
            img.x += (img.width - w) / 2;
        }
        break;
    default:
        break;
    }
    // The size is set last, because the centring above still needs the item's width and height in
    // img.
    img.width = w;
    img.height = h;
    if (pressed)
        img.Offset(m_pressedOffset);
    return img;
}

void CImageButton::DrawItem(wxDC& dc)
{
    m_disabled = !IsEnabled();
    m_focused = HasFocus();
    // The mouse counts as pressing only while the pointer is over the button, so dragging off
    // raises it again; Space counts wherever the pointer is.
    const bool pressedNow = (m_mouseDown && PointerInside()) || m_keyDown;
    m_pressed = pressedNow;
    const wxRect item(GetClientSize());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (!m_transparent)
        DrawBackground(dc, item);
    DrawBorder(dc, item);
    const wxString caption = GetLabel();
    wxRect captionRect = item;
    // The icon goes first because placing it narrows captionRect for the caption.
    if (m_icons[0].IsOk())
        DrawIconPart(dc, !caption.empty(), item, captionRect, m_pressed, m_disabled);
    if (!caption.empty())
        DrawCaption(dc, caption, item, captionRect, m_pressed, m_disabled);
    // The keyboard focus is marked inside the frame in the caption's colour of the state,
    // which contrasts with the face under it.
    if (m_focused && !m_disabled)
        DrawFocusMark(dc, wxRect(item).Deflate(2), ColorRefToWx(m_colors[(m_hover || m_pressed) ? 1 : 5]));
}

void CImageButton::DrawBackground(wxDC& dc, const wxRect& rect)
{
    // Hover or press comes before focus, and focus before rest. DrawCaption picks its text in the
    // same order; if the two differed, text and face of different pairs would meet.
    COLORREF c = (m_hover || m_pressed) ? m_colors[0] : m_focused ? m_colors[4] : m_colors[2];
    FillRect(dc, rect.x, rect.y, rect.width, rect.height, ColorRefToWx(c));
}

void CImageButton::DrawBorder(wxDC& dc, const wxRect& rect)
{
    // Pressed is tested first, as a pressed button is usually hovered too. Dark on top and left
    // looks sunken, light looks raised; at rest there is no frame.
    if (m_pressed)
        Draw3dRect(dc, rect, FrameDark(), FrameLight());
    else if (m_hover)
        Draw3dRect(dc, rect, FrameLight(), FrameDark());
}

void CImageButton::DrawIconPart(wxDC& dc, bool hasCaption, const wxRect& item, wxRect& caption,
                                bool pressed, bool)
{
    const wxBitmap& icon = (pressed || m_hover || !m_icons[1].IsOk()) ? m_icons[0] : m_icons[1];
    // The placement uses the size of the icon chosen, so two icons of different sizes are each
    // placed by their own measure.
    const wxRect img = PlaceImage(item, caption, icon.GetWidth(), icon.GetHeight(), hasCaption, pressed);
    dc.DrawBitmap(icon, img.x, img.y, true);
}

void CImageButton::DrawCaption(wxDC& dc, const wxString& caption, const wxRect&, wxRect& c,
                               bool pressed, bool disabled)
{
    if (pressed)
        c.Offset(m_pressedOffset);
    dc.SetFont(GetFont());
    // The full box is remembered because c shrinks to the text block and is then centred in it: a
    // block 51 wide in a box of 81 moves 15 to the right.
    const wxRect box = c;
    const wxArrayString lines = WrapLabelText(dc, caption, box.width);
    const int lineHeight = dc.GetCharHeight();
    int textWidth = 0;
    for (const wxString& l : lines)
        textWidth = std::max(textWidth, dc.GetTextExtent(l).x);
    c.width = textWidth;
    c.height = lineHeight * (int)lines.size();
    c.Offset((box.width - c.width) / 2, (box.height - c.height) / 2);

    auto draw = [&](const wxRect& r) {
        int y = r.y;
        for (const wxString& l : lines) {
            dc.DrawText(l, r.x + (r.width - dc.GetTextExtent(l).x) / 2, y);
            y += lineHeight;
        }
    };
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (disabled && UseForegroundColour()) {
        // A window given its own text colour is shown disabled in that colour (a skin greys
        // it towards its face); an engraving in the desktop's colours would not fit the face.
        dc.SetTextForeground(GetForegroundColour());
        draw(c);
        return;
    }
    if (disabled) {
        // Engraved: a light copy one pixel down and right under the shadow-coloured text.
        c.Offset(1, 1);
        dc.SetTextForeground(Sys(wxSYS_COLOUR_BTNHIGHLIGHT));
        draw(c);
        c.Offset(-1, -1);
        dc.SetTextForeground(Sys(wxSYS_COLOUR_BTNSHADOW));
        draw(c);
        return;
    }
    int textIdx = (m_hover || pressed) ? 1 : m_focused ? 5 : 3;
    dc.SetTextForeground(ColorRefToWx(m_colors[textIdx]));
    // The entry before the text is the face of the same pair.
    dc.SetTextBackground(ColorRefToWx(m_colors[textIdx - 1]));
    draw(c);
}

wxSize CImageButton::DoGetBestSize() const
{
    wxClientDC dc(const_cast<CImageButton*>(this));
    dc.SetFont(GetFont());
    wxCoord tw = 0, th = 0;
    if (!GetLabel().empty())
        dc.GetMultiLineTextExtent(GetLabel(), &tw, &th);
    const int iw = m_icons[0].IsOk() ? m_icons[0].GetWidth() : 0;
    const int ih = m_icons[0].IsOk() ? m_icons[0].GetHeight() : 0;
    // With the image above, widths compete and heights add up; otherwise it is the other way
    // round. A 16x16 icon and a 50x13 text need 58x37 when stacked and 77x24 side by side.
    if (m_align == 1)
        return wxSize(std::max(iw, tw) + 2 * kMargin + 2, ih + th + 2 * kMargin + 2);
    return wxSize(iw + tw + 3 * kMargin + 2, std::max(ih, th) + 2 * kMargin + 2);
}

void CImageButton::DoEnable(bool enable)
{
    wxControl::DoEnable(enable);
    if (enable) {
        Refresh();
        return;
    }
    // The focus goes on to the next tab item after this button, or to the parent.
    if (wxWindow* parent = GetParent()) {
        wxWindow* next = nullptr;
        const wxWindowList& kids = parent->GetChildren();
        // The search covers just the siblings after this button and does not wrap round to the
        // first.
        auto it = kids.Find(this);
        if (it)
            for (it = it->GetNext(); it; it = it->GetNext()) {
                wxWindow* w = it->GetData();
                if (w->IsShown() && w->IsEnabled() && w->CanAcceptFocus() && !w->IsTopLevel()) {
                    next = w;
                    break;
                }
            }
        if (next)
            next->SetFocus();
        else
            parent->SetFocus();
    }
    if (HasCapture())
        ReleaseMouse();
    // With both flags cleared, a mouse button or Space released later finds no press to finish and
    // does not click.
    m_mouseDown = false;
    m_keyDown = false;
    CancelHover();
    Refresh();
}

bool CImageButton::PointerInside() const
{
    // Painting has no mouse event to ask, so the pointer's present position is read from the
    // desktop.
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    return wxRect(GetClientSize()).Contains(p);
}

void CImageButton::CancelHover()
{
    if (!m_hover)
        return;
    m_hover = false;
    Refresh();
}

void CImageButton::Click()
{
    // The handlers of the event run inside this call, so OnLeftUp and OnKeyUp clear their pressed
    // flags before it and do nothing after it.
    SetFocus();
    if (!m_url.empty())
        OpenUrl(m_url, kShowMaximized);   // failures are not shown
    wxCommandEvent ev(wxEVT_BUTTON, GetId());
    ev.SetEventObject(this);
    ProcessWindowEvent(ev);
}

void CImageButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    DrawItem(dc);
}

void CImageButton::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    if (m_mouseDown) {
        // Dragging with the button held: the sunken look follows the pointer.
        if (!inside)
            CancelHover();
        Refresh();
        return;
    }
    // A drag that began elsewhere must not light up the button as it passes over.
    if (event.LeftIsDown() && !m_hover)
        return;
    if (inside) {
        if (!m_hover) {
            m_hover = true;
            Refresh();
        }
    } else {
        CancelHover();
    }
}

void CImageButton::OnMouseEnter(wxMouseEvent& event)
{
    event.Skip();
    if (!event.LeftIsDown() && !m_hover && IsEnabled()) {
        m_hover = true;
        Refresh();
    }
}

void CImageButton::OnMouseLeave(wxMouseEvent& event)
{
    event.Skip();
    CancelHover();
}

void CImageButton::OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    m_mouseDown = true;
    // The capture brings the release here even when it happens outside the button; otherwise
    // m_mouseDown would stay set.
    if (!HasCapture())
        CaptureMouse();
    SetFocus();
    Refresh();
}

void CImageButton::OnDoubleClick(wxMouseEvent& event)
{
    // A quick second click is a click of its own.
    if (!m_mouseDown)
        OnLeftDown(event);
}

void CImageButton::OnLeftUp(wxMouseEvent& event)
{
    // A release without a press on this button is not its own and is passed on.
    if (!m_mouseDown) {
        event.Skip();
        return;
    }
    m_mouseDown = false;
    if (HasCapture())
        ReleaseMouse();
    // Releasing outside the button cancels the click.
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    Refresh();
    if (inside) {
        if (!m_hover) {
            m_hover = true;
            Refresh();
        }
        Click();
    }
}

void CImageButton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The system has already taken the capture away, so the press ends without a click and without
    // ReleaseMouse.
    m_mouseDown = false;
    CancelHover();
    Refresh();
}

void CImageButton::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    m_focused = false;
    // The release of Space will go to another window, so the key's press is dropped here and the
    // button does not stay sunken.
    m_keyDown = false;
    CancelHover();
    Refresh();
}

void CImageButton::OnSetFocus(wxFocusEvent& event)
{
    event.Skip();
    m_focused = true;
    Refresh();
}

void CImageButton::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_SPACE && !event.HasAnyModifiers()) {
        // Holding Space repeats the key down event; the flag lets just the first one repaint. The
        // click follows in OnKeyUp, while Enter clicks at once.
        if (!m_keyDown) {
            m_keyDown = true;
            Refresh();
        }
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        Click();
        return;
    }
    event.Skip();
}

void CImageButton::OnKeyUp(wxKeyEvent& event)
{
    // The flag shows that Space went down on this button; a release whose press went to another
    // window is passed on.
    if (event.GetKeyCode() == WXK_SPACE && m_keyDown) {
        m_keyDown = false;
        Refresh();
        Click();
        return;
    }
    event.Skip();
}

void CImageButton::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    event.Skip();
    // m_colors holds copies of the desktop's colours, which would otherwise stay at their old
    // values.
    SetDefaultColors(true);
}
