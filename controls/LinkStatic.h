// A static text that acts as a hyperlink: link, hover and visited colours, optional underline,
// a hand cursor and a tooltip; a click opens its address with the desktop's browser.
#pragma once

#include <functional>

#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/timer.h>

#include "engine/menu/WinTypes.h"

// Opens an address with the desktop (the browser, or the mail program for a mail link).
// Results above 32 mean success; 32 or less are the failure codes below. why, when given,
// receives what happened when more is known than the code says (a browser that ran and
// failed: which one, and how it ended); empty otherwise.
int OpenUrl(const wxString& address, int show = 5, wxString* why = nullptr);

// Failure codes of OpenUrl.
enum : int {
    kOpenOutOfResources = 0,    // the helper program could not be started
    kOpenFileNotFound = 2,      // empty address
    kOpenBadAssociation = 27,   // the desktop names a handler whose command cannot be read
    kOpenNoAssociation = 31,    // nothing on the desktop opens this address
    kOpenSucceeded = 33,        // the address was handed to an opener
};

// What OpenUrl runs. The default hands the address to the desktop's opener (xdg-open), then to
// the command of the desktop's default HTML handler (xdg-mime's text/html desktop file). Tests
// install an opener that records the address.
using UrlOpener = std::function<int(const wxString& address, int show)>;
UrlOpener SetUrlOpener(UrlOpener opener);   // returns the previous one

// The message box of a failed open (text and wxMessageBox style). Tests install one that records.
using OpenErrorBox = std::function<void(const wxString& text, long style)>;
OpenErrorBox SetOpenErrorBox(OpenErrorBox box);   // returns the previous one

class CLinkStatic : public wxControl {
public:
    // Underline modes.
    enum { kUnderlineNever = 0, kUnderlineAlways = 1, kUnderlineHover = -1 };

    CLinkStatic();
    CLinkStatic(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "CLinkStatic");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "CLinkStatic");
    ~CLinkStatic() override;

    void SetUrl(const wxString& address);
    void SetTooltipText(const wxString& text);
    void SetUnderline(int mode);
    void SetVisited(bool visited);
    void PositionWindow();
    void SetDefaultCursor();
    // Shows the link's failure text (OpenFailureText) in a message box.
    static void ReportOpenError(const wxString& address, int code, const wxString& why = wxString());
    static wxString OpenErrorText(int code);
    // What every link says when its address does not open: "Unable to open hyperlink:", the
    // address, and why: what happened (why, from OpenUrl) when it is known; else, when nothing
    // opens that kind of address, which kind it is (web or mail addresses) rather than the
    // file-type text of the code.
    static wxString OpenFailureText(const wxString& address, int code, const wxString& why = wxString());

    const wxString& GetUrl() const { return m_url; }
    const wxString& GetTooltipText() const { return m_tipText; }
    bool IsVisited() const { return m_visited; }
    bool IsOver() const { return m_over; }
    int GetUnderline() const { return m_underline; }
    bool IsUnderlinedNow() const;        // the font in use is the underlined one
    COLORREF GetTextColorNow() const;    // the colour the text is drawn in now
    const wxCursor& GetLinkCursor() const { return m_cursor; }

    // Paints the text into dc as it appears now.
    void Render(wxDC& dc);
    // The hover check (a 100 ms timer tick while hovering).
    void CheckHover();

    bool Destroy() override;

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return false; }
    bool HasTransparentBackground() override { return true; }

private:
    void Init();
    void UseFont(bool underlined);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClicked();

    COLORREF m_linkColor = RGB(0, 0, 238);
    COLORREF m_visitedColor = RGB(85, 26, 139);
    COLORREF m_hoverColor = RGB(255, 0, 0);
    bool m_over = false;
    bool m_visited = false;
    int m_underline = kUnderlineHover;
    bool m_fitToText = true;
    wxString m_url;
    wxFont m_underlinedFont;
    wxFont m_normalFont;
    bool m_underlinedInUse = false;
    wxCursor m_cursor;
    wxString m_tipText;
    wxTimer m_hoverTimer;
    bool m_pressed = false;
    static constexpr int kHoverTimerId = 100;

    wxDECLARE_EVENT_TABLE();
};
