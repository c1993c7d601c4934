/*
 * Leads one showing from the question to the end of the erase, with m_erasing separating the two
 * states. OnOK starts the erase; a result of 0 leaves the controls disabled and the bar moving
 * until OnEraseDone is called from outside. Any other result is logged, shown and ends the dialog
 * as cancelled. Every ending passes through EndWith, which leaves the object intact, so it can be
 * shown again.
 */
#include "ui/EraseDiscDlg.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>

#include "burn/BurningKit.h"
#include "engine/ProgressSink.h"
#include "engine/Utilities.h"
#include "ui/Resource.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

namespace {

// The starter is shared by all dialogs of this class. An empty function means that OnOK calls the
// kit's own Erase.
CEraseDiscDlg::EraseStarter& StarterSlot()
{
    static CEraseDiscDlg::EraseStarter starter;
    return starter;
}

CEraseDiscDlg::MessageHook& MessageHookSlot()
{
    static CEraseDiscDlg::MessageHook hook;
    return hook;
}

ControlFactories EraseDlgFactories()
{
    ControlFactories f;
    f[IDC_ERASE_PROGRESS] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos,
                               const wxSize& size) -> wxWindow* {
        return new wxGauge(parent, row.id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
    };
    return f;
}

// The picture of the dialog (icon 146), drawn over the template's icon row.
void PlaceIcon(wxWindow* dlg)
{
    const DialogTemplate& t = g_tmplEraseDiscDialog;
    // The icon row is found by its position alone: it has to stay the last row of the template.
    const ControlTemplate& row = t.controls[t.count - 1];
    const wxRect r = DialogRectToPixels(dlg, row.x, row.y, row.cx, row.cy);
    const wxString path = wxString::FromUTF8(GetAppDir() + "icons/erase.svg");
    if (!wxFileName::FileExists(path))
        return;
    wxBitmapBundle icon = wxBitmapBundle::FromSVGFile(path, wxSize(48, 48));
    // The shorter side keeps the picture square: a row of 40 by 32 pixels gives a 32-pixel icon.
    const int side = std::min(r.width, r.height);
    new wxStaticBitmap(dlg, wxID_ANY, icon.GetBitmap(wxSize(side, side)), r.GetPosition(), wxSize(side, side));
}

} // namespace

void CEraseDiscDlg::SetEraseStarter(EraseStarter starter) { StarterSlot() = std::move(starter); }
void CEraseDiscDlg::SetMessageHook(MessageHook hook) { MessageHookSlot() = std::move(hook); }

// Each early return leaves m_ok false with no handler bound. The handlers use the control pointers
// without testing them, so IsOk must be true before the dialog is shown or driven.
CEraseDiscDlg::CEraseDiscDlg() : m_timer(this, IDT_ERASE_PROGRESS)
{
    if (!CreateTemplateDialog(this, nullptr, g_tmplEraseDiscDialog))
        return;
    CreateTemplateControls(this, g_tmplEraseDiscDialog, EraseDlgFactories());
    PlaceIcon(this);
    m_progress = dynamic_cast<wxGauge*>(FindWindow(IDC_ERASE_PROGRESS));
    m_checkQuick = dynamic_cast<wxCheckBox*>(FindWindow(IDC_ERASE_QUICK));
    m_btnYes = dynamic_cast<wxButton*>(FindWindow(IDC_ERASE_YES));
    m_btnNo = dynamic_cast<wxButton*>(FindWindow(IDC_ERASE_NO));
    if (!m_progress || !m_checkQuick || !m_btnYes || !m_btnNo)
        return;
    m_progress->SetRange(100);

    // "No" is the dialog's cancel; Escape presses it only while it is enabled.
    SetEscapeId(IDC_ERASE_NO);
    Bind(wxEVT_INIT_DIALOG, &CEraseDiscDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_ERASE_YES);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (!m_erasing)
            EndWith(wxID_CANCEL);
    }, IDC_ERASE_NO);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnQuickErase(); }, IDC_ERASE_QUICK);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimerTick(); }, IDT_ERASE_PROGRESS);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // While the drive erases, the dialog waits for the end of the erase.
        if (m_erasing && event.CanVeto()) {
            event.Veto();
            return;
        }
        EndWith(wxID_CANCEL);
    });
    m_ok = true;
}

CEraseDiscDlg::~CEraseDiscDlg()
{
    m_timer.Stop();
}

void CEraseDiscDlg::OnInitDialog(wxInitDialogEvent& event)
{
    // Each showing starts in the asking state; only the quick-erase choice is kept.
    m_erasing = false;
    m_timer.Stop();
    m_progress->SetValue(0);
    EnableControls(true);
    DoDataExchange(false);
    // Skipping lets the default dialog initialisation run as well.
    event.Skip();
}

// True copies the check box into m_bQuickErase, false copies the member into the box. SetValue
// sends no check box event, so writing the box does not call OnQuickErase again.
void CEraseDiscDlg::DoDataExchange(bool fromWindow)
{
    if (fromWindow)
        m_bQuickErase = m_checkQuick->GetValue();
    else
        m_checkQuick->SetValue(m_bQuickErase);
}

int CEraseDiscDlg::Ask(const wxString& text, long style)
{
    const wxString caption = LoadString(IDS_ERASE_CAPTION);
    if (MessageHookSlot())
        return MessageHookSlot()(text, caption, style);
    return wxMessageBox(text, caption, style, this);
}

// Ticking the box is accepted without a question. Clearing it asks first, and the answer "No" puts
// the tick back in both the member and the box.
void CEraseDiscDlg::OnQuickErase()
{
    DoDataExchange(true);
    if (m_bQuickErase)
        return;
    if (Ask(LoadString(IDS_ERASE_ENTIRE_QUESTION), wxYES_NO) == wxNO) {
        m_bQuickErase = true;
        DoDataExchange(false);
    }
}

void CEraseDiscDlg::OnOK()
{
    if (m_erasing)
        return;
    m_timer.Start(1000);
    const EraseStarter& starter = StarterSlot();
    const int result = starter ? starter(m_bQuickErase) : BurningKit::Erase(m_bQuickErase);
    EnableControls(false);
    // Set only once the starter has returned, so OnEraseDone has to come later: called from inside
    // the starter, its reset of this flag would be overwritten here.
    m_erasing = true;
    if (result == 0)
        return; // erase done follows

    // The kit refused at once, so no erase done will come: say why and close.
    m_timer.Stop();
    m_erasing = false;
    EnableControls(true);
    char text[2048] = "";
    // Passes the buffer's size to GetText. The text starts out empty, so the message can still be
    // formatted if nothing is written.
    int size = sizeof text;
    BurningKit::GetText(result, text, &size);
    char line[2200];
    // The loaded string serves as the format and receives one string argument. With a text of up
    // to 2047 bytes, 152 bytes remain for the words around it; anything longer is cut.
    std::snprintf(line, sizeof line, LoadStringUtf8(IDS_ERASE_REFUSED), text);
    AppendLog(line);
    ReportProgress(line, 0, kReportStatusLog, kReportRed);
    Ask(wxString::FromUTF8(line), wxOK | wxICON_ERROR);
    EndWith(wxID_CANCEL);
}

void CEraseDiscDlg::OnTimerTick()
{
    const int p = m_progress->GetValue();
    // The bar shows activity, not real progress: it gains 2 each second and wraps within the
    // range, so 98 goes to 100 and 100 goes to 2.
    m_progress->SetValue(p + 2 <= 100 ? p + 2 : p - 98);
}

// wxID_OK tells the caller only that the erase has ended; no result is passed in here.
void CEraseDiscDlg::OnEraseDone()
{
    m_timer.Stop();
    m_erasing = false;
    DoDataExchange(true);
    EndWith(wxID_OK);
}

void CEraseDiscDlg::EnableControls(bool enable)
{
    m_checkQuick->Enable(enable);
    m_btnYes->Enable(enable);
    m_btnNo->Enable(enable);
}

// EndModal may be called only during a modal run; otherwise the dialog is just hidden. The return
// code is set first, so it can be read in both cases.
void CEraseDiscDlg::EndWith(int code)
{
    SetReturnCode(code);
    if (IsModal())
        EndModal(code);
    else
        Hide();
}
