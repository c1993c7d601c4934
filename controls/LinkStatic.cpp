/*
 * Draws a clickable link and opens its address when the mouse button goes down. A click goes
 * through OpenUrl, which calls an installed opener if there is one and otherwise tries the
 * desktop's opener, then the $BROWSER commands, then the desktop's HTML handler. The numeric
 * result decides between the visited colour and a message box. Pointer motion switches the link to
 * its hover look, and a timer polls the pointer position to switch it back. The opener and the
 * message box are shared by all links in the process.
 */
#include "controls/LinkStatic.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "controls/ColorRef.h"
#include "controls/DesktopOpener.h"
#include "engine/files/RegularFile.h"

namespace {

// Far more than any desktop file holds.
constexpr std::size_t kMaxDesktopFileBytes = 1 << 20;

UrlOpener& Opener()
{
    static UrlOpener opener;
    return opener;
}

// The desktop's default handler of HTML pages: the Exec line of its desktop file.
// Empty when there is none; 'found' tells whether a handler was named at all.
wxString HtmlHandlerCommand(bool& found)
{
    found = false;
    wxArrayString out, err;
    if (wxExecute("xdg-mime query default text/html", out, err, wxEXEC_SYNC | wxEXEC_NODISABLE) != 0 ||
        out.empty())
        return wxString();
    const wxString desktop = out[0].Strip(wxString::both);
    // The answer is joined to directory paths below, so it must be a bare file name; a slash could
    // lead out of the applications directories.
    if (desktop.empty() || desktop.Contains("/"))
        return wxString();
    wxArrayString dirs;
    wxString dataHome;
    if (wxGetEnv("XDG_DATA_HOME", &dataHome) && !dataHome.empty())
        dirs.Add(dataHome);
    else
        dirs.Add(wxGetHomeDir() + "/.local/share");
    wxString dataDirs;
    if (!wxGetEnv("XDG_DATA_DIRS", &dataDirs) || dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    for (const wxString& d : wxStringTokenize(dataDirs, ":"))
        dirs.Add(d);
    for (const wxString& d : dirs) {
        // Only a regular file, opened without waiting for a pipe's writer.
        std::string bytes, why;
        if (!ReadRegularFile((d + "/applications/" + desktop).utf8_string(), bytes, why, kMaxDesktopFileBytes))
            continue;
        std::istringstream in(bytes);
        found = true;
        std::string line;
        bool inEntry = false;
        // Only the main group counts: a desktop file may carry further groups, such as [Desktop
        // Action ...], with Exec lines of their own. The text after Exec= is returned as it
        // stands, and DesktopEntryArguments later combines it with the address.
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[')
                inEntry = line.rfind("[Desktop Entry]", 0) == 0;
            else if (inEntry && line.rfind("Exec=", 0) == 0)
                return wxString::FromUTF8(line.substr(5));
        }
        // The first readable file decides, even without an Exec line; later directories are not
        // searched for a substitute.
        return wxString();
    }
    return wxString();
}

// Maps the opener's outcome to a result code and goes on to the browsers unless that outcome is
// final. For example, NoHandler sets 31; a $BROWSER command that starts but fails changes it to 27
// and fills why. If no command starts at all, 31 is returned.
int DefaultOpen(const wxString& address, wxString* why)
{
    if (address.empty())
        return kOpenFileNotFound;
    int result = kOpenOutOfResources;
    switch (RunDesktopOpener(address.utf8_string())) {
    case OpenerOutcome::Opened: return kOpenSucceeded;
    case OpenerOutcome::NotStarted: result = kOpenOutOfResources; break;
    case OpenerOutcome::NotFound: return kOpenFileNotFound;
    case OpenerOutcome::NoHandler: result = kOpenNoAssociation; break;
    case OpenerOutcome::Failed: result = kOpenBadAssociation; break;
    }
    // The browsers the user's environment names ($BROWSER), then the desktop's HTML handler,
    // each run with the address as one argument of its own, as the opener runs them. The
    // opener does not say which browser it ran, nor how that ended: a browser that fails
    // here too is named with its end. Without one (or with a handler whose command cannot
    // take the address safely), the opener's answer.
    const char* variable = std::getenv("BROWSER");
    std::vector<std::vector<std::string>> browsers =
        BrowserVariableCommands(variable ? variable : "", address.utf8_string());
    bool found = false;
    const wxString handler = HtmlHandlerCommand(found);
    if (!handler.empty())
        if (std::vector<std::string> args = DesktopEntryArguments(handler.utf8_string(), address.utf8_string()); !args.empty())
            browsers.push_back(std::move(args));
    for (const std::vector<std::string>& args : browsers) {
        const BrowserRun run = RunBrowser(args);
        if (run.opened)
            return kOpenSucceeded;
        if (run.started) {
            result = kOpenBadAssociation;
            if (why && why->empty()) // the user's own choice first
                *why = wxString::FromUTF8(BrowserFailureText(run));
        }
    }
    return result;
}

OpenErrorBox& ErrorBox()
{
    static OpenErrorBox box = [](const wxString& text, long style) { wxMessageBox(text, "OmbrelDVD", style); };
    return box;
}

constexpr int kShow = 5;

} // namespace

// The box must be callable, because ReportOpenError invokes it without a check.
OpenErrorBox SetOpenErrorBox(OpenErrorBox box)
{
    OpenErrorBox old = std::move(ErrorBox());
    ErrorBox() = std::move(box);
    return old;
}

// Installing an empty function, which is what the first call returns, makes OpenUrl use
// DefaultOpen again.
UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener old = std::move(Opener());
    Opener() = std::move(opener);
    return old;
}

int OpenUrl(const wxString& address, int show, wxString* why)
{
    // Cleared up front because DefaultOpen writes only into an empty string, which is how the
    // first failing browser keeps its place. An installed opener is not given why, so it stays
    // empty then.
    if (why)
        why->clear();
    if (Opener())
        return Opener()(address, show);
    return DefaultOpen(address, why);
}

// The second press of a quick pair arrives as a double click, so both events share OnLeftDown;
// otherwise that press would be lost. No leave event is bound, which is why hovering ends by
// timer.
wxBEGIN_EVENT_TABLE(CLinkStatic, wxControl)
    EVT_PAINT(CLinkStatic::OnPaint)
    EVT_MOTION(CLinkStatic::OnMouseMove)
    EVT_LEFT_DOWN(CLinkStatic::OnLeftDown)
    EVT_LEFT_DCLICK(CLinkStatic::OnLeftDown)
    EVT_LEFT_UP(CLinkStatic::OnLeftUp)
    EVT_TIMER(wxID_ANY, CLinkStatic::OnTimer)
wxEND_EVENT_TABLE()

CLinkStatic::CLinkStatic()
{
    Init();
}

CLinkStatic::CLinkStatic(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, label, pos, size, style, name);
}

void CLinkStatic::Init()
{
    m_hoverTimer.SetOwner(this, kHoverTimerId);
}

// The fonts must be set before PositionWindow measures with them. Underline mode and tooltip are
// set here whatever was chosen earlier, so SetUnderline and SetTooltipText have to be called after
// Create to last; an address given to SetUrl beforehand is kept.
bool CLinkStatic::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& name)
{
    // The link draws only its text; the parent's background shows around it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator, name))
        return false;
    wxControl::SetLabel(label);
    if (size == wxDefaultSize)
        SetInitialSize(size);

    // Address and label stand in for each other: a link created with only a label opens that
    // label's text, and one with only an address shows the address.
    if (m_url.empty())
        m_url = GetLabel();
    if (GetLabel().empty())
        wxControl::SetLabel(m_url);

    wxFont font = GetFont();
    if (!font.IsOk())
        font = *wxNORMAL_FONT;
    m_normalFont = font;
    m_underlinedFont = font;
    m_underlinedFont.SetUnderlined(true);
    m_underlinedInUse = false;

    PositionWindow();
    SetDefaultCursor();
    SetUnderline(kUnderlineHover);
    m_tipText = m_url;
    if (!m_tipText.empty())
        SetToolTip(m_tipText);
    return true;
}

CLinkStatic::~CLinkStatic()
{
    m_hoverTimer.Stop();
}

bool CLinkStatic::Destroy()
{
    m_hoverTimer.Stop();
    return wxControl::Destroy();
}

// Changes the address but not the shown label, and replaces the tooltip, so a different tooltip
// has to be set afterwards. Before the window exists it only stores the address for Create.
void CLinkStatic::SetUrl(const wxString& address)
{
    m_url = address;
    if (GetHandle()) {
        PositionWindow();
        SetTooltipText(address);
    }
}

void CLinkStatic::SetTooltipText(const wxString& text)
{
    m_tipText = text;
    if (GetHandle())
        SetToolTip(text);
}

void CLinkStatic::UseFont(bool underlined)
{
    m_underlinedInUse = underlined;
    Refresh();
}

void CLinkStatic::SetUnderline(int mode)
{
    if (mode == m_underline)
        return;
    if (GetHandle()) {
        UseFont(mode == kUnderlineAlways);
        Refresh(true);
    }
    m_underline = mode;
}

void CLinkStatic::SetVisited(bool visited)
{
    m_visited = visited;
    if (GetHandle())
        Refresh(true);
}

void CLinkStatic::SetDefaultCursor()
{
    if (m_cursor.IsOk())
        return;
    m_cursor = wxCursor(wxCURSOR_HAND);
    if (m_cursor.IsOk() && GetHandle())
        SetCursor(m_cursor);
}

void CLinkStatic::PositionWindow()
{
    if (!GetHandle() || !m_fitToText)
        return;
    const wxRect win = GetRect();
    const wxSize client = GetClientSize();
    wxClientDC dc(this);
    // Measured with the underlined font so that hovering, which switches fonts, needs no new size.
    dc.SetFont(m_underlinedFont.IsOk() ? m_underlinedFont : GetFont());
    wxString text = GetLabel();
    text.Replace("\n", " ");
    wxCoord cx = 0, cy = 0;
    dc.GetTextExtent(text, &cx, &cy);
    const int newW = cx + (win.width - client.x);
    const int newH = cy + (win.height - client.y);

    int left = win.x, top = win.y, right = win.x + win.width, bottom = win.y + win.height;
    if (HasFlag(wxALIGN_CENTRE_VERTICAL)) {
        // Half the spare height comes off each side: a window 20 high at y 10 with text 14 high
        // gives d = 3, so it then spans 13 to 27. Text larger than the window makes d negative and
        // grows it evenly both ways.
        const int d = (win.height - newH) / 2;
        top += d;
        bottom -= d;
    } else {
        bottom = top + newH;
    }
    if (HasFlag(wxALIGN_CENTRE_HORIZONTAL)) {
        const int d = (win.width - newW) / 2;
        left += d;
        right -= d;
    } else if (HasFlag(wxALIGN_RIGHT)) {
        left = right - newW;
    } else {
        right = left + newW;
    }
    SetSize(left, top, right - left, bottom - top);
}

// On failure DefaultOpen yields only 0, 2, 27 and 31; the remaining cases serve an installed
// opener that returns other codes.
wxString CLinkStatic::OpenErrorText(int code)
{
    switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return wxString::Format("Unknown Error (%d) occurred.", code);
    }
}

wxString CLinkStatic::OpenFailureText(const wxString& address, int code, const wxString& why)
{
    wxString cause = OpenErrorText(code);
    if (!why.empty())
        cause = why;
    else if (code == kOpenNoAssociation)
        cause = address.Lower().StartsWith("mailto:") ? "No program on this computer opens mail addresses."
                                                      : "No program on this computer opens web addresses.";
    if (address.empty())
        return "Unable to open hyperlink:\n\n" + cause;
    return "Unable to open hyperlink:\n\n" + address + "\n\n" + cause;
}

void CLinkStatic::ReportOpenError(const wxString& address, int code, const wxString& why)
{
    ErrorBox()(OpenFailureText(address, code, why), wxOK | wxICON_EXCLAMATION);
}

bool CLinkStatic::IsUnderlinedNow() const
{
    return m_underlinedInUse;
}

COLORREF CLinkStatic::GetTextColorNow() const
{
    if (m_over)
        return m_hoverColor;
    return m_visited ? m_visitedColor : m_linkColor;
}

// Create asks for the size before it has set the fonts, hence the fallback to GetFont. The letter
// M stands in for an empty label so that the link still gets a size.
wxSize CLinkStatic::DoGetBestSize() const
{
    wxClientDC dc(const_cast<CLinkStatic*>(this));
    dc.SetFont(m_underlinedFont.IsOk() ? m_underlinedFont : GetFont());
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(GetLabel().empty() ? wxString("M") : GetLabel(), &w, &h);
    return wxSize(w, h);
}

void CLinkStatic::Render(wxDC& dc)
{
    dc.SetFont(m_underlinedInUse ? m_underlinedFont : m_normalFont);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ColorRefToWx(GetTextColorNow()));
    int align = HasFlag(wxALIGN_CENTRE_HORIZONTAL) ? wxALIGN_CENTRE_HORIZONTAL
                : HasFlag(wxALIGN_RIGHT)           ? wxALIGN_RIGHT
                                                   : wxALIGN_LEFT;
    align |= HasFlag(wxALIGN_CENTRE_VERTICAL) ? wxALIGN_CENTRE_VERTICAL : wxALIGN_TOP;
    dc.DrawLabel(GetLabel(), wxRect(GetClientSize()), align);
}

void CLinkStatic::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Render(dc);
}

void CLinkStatic::OnMouseMove(wxMouseEvent& event)
{
    // Motion events keep coming while the pointer is inside; the flag limits the font change,
    // repaint and timer start to the first one.
    if (!m_over) {
        m_over = true;
        if (m_underline == kUnderlineHover)
            UseFont(true);
        Refresh(true);
        m_hoverTimer.Start(100);
    }
    event.Skip();
}

// Does nothing while the pointer is inside. Once it is outside, this undoes what OnMouseMove did
// and stops the timer, which the next entry starts again.
void CLinkStatic::CheckHover()
{
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    if (wxRect(GetClientSize()).Contains(p))
        return;
    m_over = false;
    m_hoverTimer.Stop();
    if (m_underline != kUnderlineAlways)
        UseFont(false);
    Refresh(true);
}

void CLinkStatic::OnTimer(wxTimerEvent& event)
{
    CheckHover();
    event.Skip();
}

void CLinkStatic::OnLeftDown(wxMouseEvent&)
{
    OnClicked();
}

void CLinkStatic::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
}

void CLinkStatic::OnClicked()
{
    // Cleared so that the repaint after the open shows the visited or link colour; the next motion
    // inside the link turns hovering on again.
    m_over = false;
    wxString why;
    const int result = OpenUrl(m_url, kShow, &why);
    // A failed open also takes back the visited state left by an earlier success.
    m_visited = result > 32;
    if (m_visited) {
        SetVisited(true);
    } else {
        Refresh(true);
        wxBell();
        ReportOpenError(m_url, result, why);
    }
}
