/*
 * Runs the disc burning dialog: it lists the recorders, decides from the medium which buttons may
 * be used, and shows the log, status and progress of a job. The constructor creates the controls,
 * fetches their pointers, binds the events and last starts the burning kit. The burning itself
 * belongs to CBurnJob, which this dialog starts and which gets the timer ticks and the burn
 * result. Reports from other threads and the kit's done notifications are queued to the
 * user-interface thread and dropped there if the dialog has been destroyed.
 */
#include "ui/BurnDlg.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "burn/BurningKit.h"
#include "burn/IsoImage.h"
#include "controls/ColorLabel.h"
#include "controls/IconComboBox.h"
#include "controls/LogListBox.h"
#include "engine/settings/AppSettings.h"
#include "engine/TraceLogHold.h"
#include "engine/Utilities.h"
#include "ui/EraseDiscDlg.h"
#include "ui/Resource.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

// One item of the drive list: the icon and text the combo box draws, with the entry behind it.
struct DriveListItem : IconComboItem {
    // Copies the entry, so the item stays valid after the caller's own entry is gone. GetEntry
    // casts the combo box's items back to this type, so nothing else may be added to that list.
    explicit DriveListItem(const DriveEntry& e) : IconComboItem{e.nImage, e.strText}, entry(e) {}
    DriveEntry entry;
};

namespace {

// The most lines the log list holds; AddLogLine removes the oldest ones to make room.
constexpr int kLogLimit = 256;

CBurnDlg::MessageHook& MessageHookSlot()
{
    // One hook for the whole process, created at the first use. While it is empty, Ask shows the
    // real message box.
    static CBurnDlg::MessageHook hook;
    return hook;
}

CBurnDlg::FileDialogHook& FileDialogHookSlot()
{
    static CBurnDlg::FileDialogHook hook;
    return hook;
}

CBurnDlg::MediumReader& MediumReaderSlot()
{
    static CBurnDlg::MediumReader reader;
    return reader;
}

int ReadMedium(BurningKit::MediumInformation* info)
{
    // A reader that has been set replaces the kit's query completely, including its result code,
    // which UpdateDriveInfo tests.
    return MediumReaderSlot() ? MediumReaderSlot()(info) : BurningKit::GetMediumInformation(info);
}

// "%.02f MB " whatever the desktop's locale: the capacity always shows a point.
std::string MegabytesText(double bytes)
{
    char buf[64];
    // Unlike printf, to_chars ignores the locale. For example, 734003200 bytes divided by 1048576
    // gives "700.00 MB ".
    auto res = std::to_chars(buf, buf + sizeof buf, bytes / 1048576.0, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr) + " MB ";
}

ControlFactories BurnDlgFactories()
{
    // Maps a control id to the function that creates it, for the template rows that need one of
    // the program's own control classes or a special style.
    ControlFactories f;
    f[IDC_COMBO_DRIVES] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CIconComboBox(parent, row.id, pos, size, wxCB_READONLY);
    };
    f[IDC_BURN_PROGRESS] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        // The range is 100, so the bar takes percentages directly; the code that sets it clamps
        // them to 0 to 100 first.
        return new wxGauge(parent, row.id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
    };
    for (int id : {IDC_BURN_MOVIE_SIZE, IDC_BURN_CAPACITY, IDC_BURN_MEDIA_TYPE})
        f[id] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
            return new CColorLabel(parent, row.id, wxString::FromUTF8(row.text), pos, size);
        };
    f[IDC_BURN_LOG] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CLogListBox(parent, row.id, pos, size, wxBORDER_SUNKEN | wxVSCROLL);
    };
    return f;
}

std::string FormatV(const char* format, va_list args)
{
    va_list copy;
    // The text is formatted twice, once to measure and once to write. The first pass uses up its
    // argument list, so it gets a copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Covers both a formatting error (negative) and an empty result (zero).
    if (n <= 0)
        return std::string();
    // One byte more than the text, for the zero that vsnprintf writes at the end; the resize below
    // takes it off again.
    std::string out((std::size_t)n + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize((std::size_t)n);
    return out;
}

// Waits for the user-interface thread to carry out a worker's report.
struct Handoff {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    void Signal()
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cond.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The flag is tested under the lock, so a Signal that came before Wait is not missed and a
        // spurious wake-up does not end the waiting early.
        cond.wait(lock, [this] { return done; });
    }
};

// The record as the kit's "not set" values, so a failed call leaves it recognisable.
BurningKit::MediumInformation PresetMediumInformation()
{
    BurningKit::MediumInformation info{};
    std::snprintf(info.szTypeName, sizeof info.szTypeName, "%s", BurningKit::kNotSetText);
    // OnErase takes status 0 as an empty disc and does not look at the result of the read. With a
    // zeroed record, a failed read would pass for an empty disc; -1 keeps the two apart.
    info.nDiscStatus = -1;
    info.dCapacity = info.dUsed = info.dFreeSpace = -1.0;
    info.nErasable = info.nProfile = info.nReserved = -1;
    return info;
}

} // namespace

// ---- CBurnDlg ----

void CBurnDlg::SetMessageHook(MessageHook hook) { MessageHookSlot() = std::move(hook); }
void CBurnDlg::SetFileDialogHook(FileDialogHook hook) { FileDialogHookSlot() = std::move(hook); }
void CBurnDlg::SetMediumReader(MediumReader reader) { MediumReaderSlot() = std::move(reader); }

// The steps depend on each other: DoDataExchange can only find controls that exist, and
// OnInitDialog uses the pointers it stored. If the dialog cannot be created, the constructor
// returns before any of this.
CBurnDlg::CBurnDlg(wxWindow* parent) : m_timer(this, IDT_BURN_ELAPSED)
{
    // The trace log starts afresh with every opening of the dialog, unless another running
    // window writes it: its lines stay and this dialog's follow them.
    StartTraceLogAfresh();
    AppendLog("CBurnDlg::OnInitDialog");
    if (!CreateTemplateDialog(this, parent, g_tmplBurnDialog))
        return;
    CreateTemplateControls(this, g_tmplBurnDialog, BurnDlgFactories());
    DoDataExchange();
    m_eraseDlg = std::make_unique<CEraseDiscDlg>();

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); }, IDC_BURN_START);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); }, IDC_BURN_REFRESH);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnErase(); }, IDC_BURN_ERASE);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelchangeComboDrives(); }, IDC_COMBO_DRIVES);
    // The timer only passes its tick on. The job object is made later, in OnInitDialog, hence the
    // null test.
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) {
        if (e.GetId() == IDT_BURN_ELAPSED && m_job)
            m_job->OnTimer();
    });
    // While a job runs Close is disabled; the close box and Escape wait for it the same way,
    // so the kit is never released under a running job.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (!m_btnClose || !m_btnClose->IsEnabled())
            return;
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Hide();
    }, IDC_BURN_CLOSE);
    // Escape presses Close, and so does nothing while Close is disabled.
    SetEscapeId(IDC_BURN_CLOSE);
    // Only a close that can be vetoed is held back. Any other goes on to the default handling
    // through Skip.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto() && m_btnClose && !m_btnClose->IsEnabled()) {
            e.Veto();
            return;
        }
        e.Skip();
    });
    // Remembers whether the kit was set up, so that the destructor releases it only in that case.
    m_ok = OnInitDialog();
}

// The shared flag is cleared first: calls still waiting in the event queue hold a copy of it, and
// so skip the dialog instead of using a deleted object.
CBurnDlg::~CBurnDlg()
{
    *m_alive = false;
    m_timer.Stop();
    if (m_ok)
        BurningKit::DeInitialize();
    // The global pointer is cleared only if it still names this dialog, so a newer dialog's
    // registration is kept.
    if (g_burnDlg.load() == this)
        g_burnDlg = nullptr;
    // The combo box refers to items that m_entries owns, so it is emptied before they are
    // destroyed.
    if (m_comboDrives)
        m_comboDrives->ResetContent();
    m_entries.clear();
    m_eraseDlg.reset();
}

// Each pointer becomes null when the control is missing or has another class. OnInitDialog tests
// the ones it cannot do without.
void CBurnDlg::DoDataExchange()
{
    m_comboDrives = dynamic_cast<CIconComboBox*>(FindWindow(IDC_COMBO_DRIVES));
    m_btnStart = dynamic_cast<wxButton*>(FindWindow(IDC_BURN_START));
    m_btnClose = dynamic_cast<wxButton*>(FindWindow(IDC_BURN_CLOSE));
    m_btnRefresh = dynamic_cast<wxButton*>(FindWindow(IDC_BURN_REFRESH));
    m_btnErase = dynamic_cast<wxButton*>(FindWindow(IDC_BURN_ERASE));
    m_stcStatus = dynamic_cast<wxStaticText*>(FindWindow(IDC_BURN_STATUS));
    m_progress = dynamic_cast<wxGauge*>(FindWindow(IDC_BURN_PROGRESS));
    m_lblMovieSize = dynamic_cast<CColorLabel*>(FindWindow(IDC_BURN_MOVIE_SIZE));
    m_lblCapacity = dynamic_cast<CColorLabel*>(FindWindow(IDC_BURN_CAPACITY));
    m_lblMediaType = dynamic_cast<CColorLabel*>(FindWindow(IDC_BURN_MEDIA_TYPE));
    m_log = dynamic_cast<CLogListBox*>(FindWindow(IDC_BURN_LOG));
    m_stcElapsed = dynamic_cast<wxStaticText*>(FindWindow(IDC_BURN_ELAPSED));
}

bool CBurnDlg::OnInitDialog()
{
    // Later methods use these pointers without testing them, so a missing control ends the set-up
    // here, before the kit is started.
    if (!m_comboDrives || !m_btnStart || !m_btnClose || !m_btnRefresh || !m_btnErase || !m_stcStatus ||
        !m_progress || !m_lblCapacity || !m_lblMediaType || !m_log || !m_stcElapsed)
        return false;
    m_job = std::make_unique<CBurnJob>(*this);
    g_burnDlg = this;
    m_comboDrives->LoadIcons();

    // A failure is reported with the kit's own text, and the set-up goes on; LoadDriveCombo adds
    // the image and folder entries whatever the kit answers.
    const int r = BurningKit::Initialize(true);
    if (r != 0) {
        char buffer[2048] = "";
        int size = 2048;
        BurningKit::GetText(r, buffer, &size);
        const std::string text = buffer;
        MessageBox(std::string(LoadStringUtf8(IDS_BURN_INIT_FAILED)) +
                       wxString::Format(LoadString(IDS_BURN_INIT_ERROR), wxString::FromUTF8(text)).utf8_string(),
                   false);
    }
    BurningKit::SetASPI(true);
    // Both members must be set before LoadDriveCombo runs: the index chooses the entry to select,
    // and the folder becomes the text of the last entry.
    m_nCurDrive = 0;
    m_tempFolder = g_settings.TempFolder();
    LoadDriveCombo();
    m_progress->SetRange(100);
    m_progress->SetValue(0);

    // The kit hands the dialog back as the user pointer of each callback, which is how these
    // static functions reach their object.
    BurningKit::SetFinalizeCallback(&CBurnDlg::FinalizeCallback, this);
    BurningKit::SetBurnDoneCallback(&CBurnDlg::BurnDoneCallback, this);
    BurningKit::SetEraseDoneCallback(&CBurnDlg::EraseDoneCallback, this);
    BurningKit::SetProcessCallback(&CBurnDlg::ProgressCallback, this);
    return true;
}

const DriveEntry* CBurnDlg::GetEntry(int index) const
{
    // An index outside the list, such as the -1 left by a refused drive, gives null. The pointer
    // returned points into m_entries and is good only until ClearDrives.
    if (!m_comboDrives || index < 0 || index >= (int)m_comboDrives->GetCount())
        return nullptr;
    const auto* item = static_cast<const DriveListItem*>(m_comboDrives->GetItem(index));
    return item ? &item->entry : nullptr;
}

void CBurnDlg::ClearDrives()
{
    // The list lets go of its items before their owner deletes them.
    m_comboDrives->ResetContent();
    m_entries.clear();
}

void CBurnDlg::LoadDriveCombo()
{
    AppendLog("CBurnDlg::LoadDriveCombo");
    char list[BurningKit::kMaxDevices][BurningKit::kDeviceTextSize] = {};
    int count = 0;
    // A failed query counts as no recorders; the two fixed entries are still added below.
    if (BurningKit::GetDevices(list, &count, true) != 0)
        count = 0;
    std::vector<std::string> devices;
    // Each name is measured within its slot, so one that fills the slot without an ending zero is
    // not read past its end.
    for (int i = 0; i < count && i < BurningKit::kMaxDevices; ++i)
        devices.emplace_back(list[i], strnlen(list[i], BurningKit::kDeviceTextSize));
    auto add = [this](int image, const std::string& text, int device) {
        DriveEntry entry;
        entry.nImage = image;
        entry.strText = wxString::FromUTF8(text);
        entry.nDevice = device;
        auto item = std::make_unique<DriveListItem>(entry);
        // The list gets the bare pointer, and m_entries then takes the ownership. Moving the
        // unique_ptr does not move the item, so the pointer stays good.
        m_comboDrives->AddItem(item.get());
        m_entries.push_back(std::move(item));
    };
    for (int i = 0; i < (int)devices.size() && i < 26; ++i) {
        add(0, devices[i], i);
        AddLog(kReportGreen, LoadStringUtf8(IDS_BURN_FIND_DRIVER), devices[i].c_str());
    }
    add(1, LoadStringUtf8(IDS_BURN_IMAGE_RECORDER), DriveEntry::kImageRecorder);
    add(1, m_tempFolder, DriveEntry::kTempFolder);

    // Two entries are always added, so more than two means at least one recorder: one drive gives
    // three entries, none gives two and leads to the message.
    if (m_comboDrives->GetCount() > 2) {
        // After a refresh the former index is selected again if the list still reaches that far.
        if (m_nCurDrive >= 0 && m_nCurDrive < (int)m_comboDrives->GetCount())
            m_comboDrives->SetSelection(m_nCurDrive);
        OnSelchangeComboDrives();
    } else {
        MessageBox(LoadStringUtf8(IDS_BURN_NO_DRIVES), false);
        m_comboDrives->SetSelection(wxNOT_FOUND);
    }
}

void CBurnDlg::OnSelchangeComboDrives()
{
    AppendLog("CBurnDlg::OnSelchangeComboDrives");
    m_nCurDrive = m_comboDrives->GetSelection();
    const DriveEntry* entry = GetEntry(m_nCurDrive);
    if (entry) {
        // The loaded string is itself the format. The temporary UTF-8 text lives until the end of
        // the statement, long enough for AddLog to format it.
        AddLog(kReportGreen, LoadStringUtf8(IDS_BURN_SELECT_DRIVER), entry->strText.utf8_str().data());
        // The kit is given the same text that it listed, so an entry's text must not be altered
        // for display. Entries with a negative nDevice are not kit drives and skip this call.
        if (entry->nDevice >= 0 && BurningKit::SetDevice(entry->strText.utf8_str().data()) != 0) {
            MessageBox(LoadStringUtf8(IDS_BURN_NOT_SUPPORT), false);
            // With -1, GetEntry returns null and UpdateDriveInfo turns Start and Erase off.
            m_nCurDrive = -1;
        }
    }
    UpdateDriveInfo();
}

// Works in two steps: the medium sets the labels, the medium kind and a first state of the
// buttons; then the selected entry has the last word. So the second step must come after the
// first.
void CBurnDlg::UpdateDriveInfo()
{
    AppendLog("CBurnDlg::UpdateDriveInfo");
    AppendLog("Get free disk space");
    BurningKit::MediumInformation info = PresetMediumInformation();
    const int r = ReadMedium(&info);
    if (r == BurningKit::kErrNoMedium) {
        m_lblMediaType->SetLabel(LoadString(IDS_BURN_NO_MEDIA));
        // The kinds are 0 for no medium, 1 for a medium that is not a DVD and 2 for a DVD.
        m_nMediumKind = 0;
        EnableStart(false);
        EnableErase(false);
    } else if (r != 0) {
        EnableStart(false);
        EnableErase(false);
    } else {
        const std::string type(info.szTypeName, strnlen(info.szTypeName, sizeof info.szTypeName));
        m_lblMediaType->SetLabel(wxString::FromUTF8(type));
        // The tests look for parts of the type name. "DVD-RW" matches both, so it can be erased
        // and burned; "CD-RW" matches only this one and ends with Erase on and Start off.
        if (type.find("RW") != std::string::npos)
            EnableErase(true);
        if (type.find("DVD") != std::string::npos) {
            m_lblCapacity->SetLabel(LoadString(IDS_BURN_DVD_CAPACITY));
            EnableStart(true);
            m_nMediumKind = 2;
        } else {
            m_lblCapacity->SetLabel(MegabytesText(info.dFreeSpace));
            EnableStart(false);
            m_nMediumKind = 1;
        }
    }

    const DriveEntry* entry = GetEntry(m_nCurDrive);
    if (!entry) {
        // No entry stands behind the selection: nothing to start or erase.
        EnableStart(false);
        EnableErase(false);
    } else if (entry->nDevice < 0) {
        EnableStart(true);
        EnableErase(false);
    } else if (m_nMediumKind == 0) {
        // The finished text goes in through "%s", so a percent sign in it is not taken for a
        // format.
        AddLog(kReportRed, "%s", LoadStringUtf8(IDS_BURN_FAIL_NO_MEDIA));
        EnableStart(false);
    } else if (m_nMediumKind == 1) {
        AddLog(kReportRed, "%s", LoadStringUtf8(IDS_BURN_FAIL_NOT_DVD));
        EnableStart(false);
    } else {
        EnableStart(true);
    }
}

COLORREF CBurnDlg::LogColour(int colour)
{
    switch (colour) {
    case kReportGreen: return RGB(0, 130, 0);
    case kReportBlue: return RGB(0, 0, 255);
    case kReportRed: return RGB(255, 0, 0);
    default: return RGB(0, 0, 0);
    }
}

// Takes a printf format; text that is already complete belongs in AddLogLine or behind "%s".
void CBurnDlg::AddLog(int colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    AddLogLine(colour, message);
}

void CBurnDlg::AddLogLine(int colour, const std::string& message)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[32];
    // The hour is padded with a blank, the rest with zeros: five past nine and seven seconds gives
    // " 9:05:07  ".
    std::snprintf(prefix, sizeof prefix, "%2d:%02d:%02d  ", local.tm_hour, local.tm_min, local.tm_sec);
    // Room is made before the new line is added, so the list never grows past kLogLimit through
    // this method.
    while (m_log->GetCount() >= kLogLimit)
        m_log->DeleteString(0);
    m_log->AddLine(wxString::FromUTF8(prefix + message), LogColour(colour));
    m_log->SetCurSel(m_log->GetCount() - 1);
}

void CBurnDlg::Report(const std::string& text, int percent, int mode, int colour)
{
    // On the user-interface thread the work is done at once: waiting there for a queued call would
    // block the very thread that has to run it.
    if (wxThread::IsMain()) {
        DoReport(text, percent, mode, colour);
        return;
    }
    // Shared by both threads, so it lasts until the later of them has finished with it. The text
    // is captured by value.
    auto handoff = std::make_shared<Handoff>();
    std::shared_ptr<bool> alive = m_alive;
    wxTheApp->CallAfter([this, alive, handoff, text, percent, mode, colour] {
        if (*alive)
            DoReport(text, percent, mode, colour);
        handoff->Signal();
    });
    // Blocks the worker until the report is on the screen, which keeps reports in order. The
    // queued call signals even when the dialog is gone, so the worker is still released; the
    // user-interface thread must not wait for the worker meanwhile.
    handoff->Wait();
}

void CBurnDlg::ShowStatus(const std::string& text)
{
    const wxString whole = wxString::FromUTF8(text);
    wxClientDC dc(m_stcStatus);
    dc.SetFont(m_stcStatus->GetFont());
    const wxString shown = wxControl::Ellipsize(whole, dc, wxELLIPSIZE_END, m_stcStatus->GetSize().x,
                                                wxELLIPSIZE_FLAGS_NONE);
    // The text as it stands: an "&" in a path is no mnemonic.
    m_stcStatus->SetLabelText(shown);
    // The tooltip carries the full text only when the line had to be shortened; otherwise one left
    // from an earlier status is removed.
    if (shown == whole)
        m_stcStatus->UnsetToolTip();
    else
        m_stcStatus->SetToolTip(whole);
}

// The mode chooses which of log, status line and bar are changed. The percentage matters only in
// the two modes that move the bar, and an unknown mode does nothing.
void CBurnDlg::DoReport(const std::string& text, int percent, int mode, int colour)
{
    auto status = [&] { ShowStatus(text); };
    // Clamped to the gauge's range: -5 shows as 0 and 130 as 100.
    auto bar = [&] { m_progress->SetValue(percent < 0 ? 0 : percent > 100 ? 100 : percent); };
    switch (mode) {
    case kReportLogStatusBar:
        AddLogLine(colour, text);
        status();
        bar();
        break;
    case kReportStatusBar:
        status();
        bar();
        break;
    case kReportStatusLog:
        status();
        AddLogLine(colour, text);
        break;
    case kReportLogStatus:
        AddLogLine(colour, text);
        status();
        break;
    default:
        break;
    }
}

void CBurnDlg::EnableControls(bool enable)
{
    // Close is among these controls, and its disabled state is what makes the close box and Escape
    // wait during a job.
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_comboDrives, m_btnStart, m_btnClose, m_btnRefresh, m_btnErase})
        w->Enable(enable);
    if (!enable)
        return;
    // A disabled control lost the keyboard, and a file dialog took it away from the whole
    // dialog: it comes back to Start (Close when Start is off), so that Escape and Enter reach
    // the dialog again. Given to the drop-down list, the keyboard would stay dead.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && focus->IsEnabled() && wxGetTopLevelParent(focus) == this)
        return;
    (m_btnStart->IsEnabled() ? m_btnStart : m_btnClose)->SetFocus();
}

void CBurnDlg::EnableStart(bool enable) { m_btnStart->Enable(enable); }
void CBurnDlg::EnableErase(bool enable) { m_btnErase->Enable(enable); }
void CBurnDlg::SetStartText(const std::string& text) { m_btnStart->SetLabel(wxString::FromUTF8(text)); }
// One tick a second; the timer handler in the constructor passes it to the job.
void CBurnDlg::StartElapsedTimer() { m_timer.Start(1000); }
void CBurnDlg::StopElapsedTimer() { m_timer.Stop(); }
void CBurnDlg::ShowElapsed(const std::string& text) { m_stcElapsed->SetLabel(wxString::FromUTF8(text)); }

int CBurnDlg::Ask(const wxString& text, const wxString& caption, long style)
{
    // A hook answers in place of the user, so it has to return the codes wxMessageBox does, such
    // as wxYES.
    if (MessageHookSlot())
        return MessageHookSlot()(text, caption, style);
    return wxMessageBox(text, caption, style, this);
}

void CBurnDlg::MessageBox(const std::string& text, bool information)
{
    Ask(wxString::FromUTF8(text), "OmbrelDVD", wxOK | (information ? wxICON_INFORMATION : 0));
}

bool CBurnDlg::AskYesNo(const std::string& text, const std::string& caption)
{
    // Any answer other than wxYES counts as a no.
    return Ask(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxYES_NO) == wxYES;
}

bool CBurnDlg::ChooseImageFile(std::string& path)
{
    // The user's home folder, not the current folder, which a job leaves in the tool folder.
    wxFileDialog dialog(this, LoadString(IDS_BURN_ISO_TITLE), wxGetHomeDir(), LoadString(IDS_BURN_ISO_DEFAULT),
                        LoadString(IDS_BURN_ISO_FILTER), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    for (;;) {
        // The hook gets the prepared dialog itself, because the path is read from that dialog
        // afterwards.
        const int answer = FileDialogHookSlot() ? FileDialogHookSlot()(dialog) : dialog.ShowModal();
        if (answer != wxID_OK)
            return false;
        // Written before the folder is checked, so after a refusal followed by Cancel it still
        // holds the refused path. Callers may use it only when the result is true.
        path = dialog.GetPath().utf8_string();
        // A folder the image cannot go into is refused now, not after the whole job; the
        // dialog comes back for another choice.
        const std::string problem = ImageFolderProblem(path);
        if (problem.empty())
            return true;
        AppendLog(problem);
        MessageBox(problem, false);
    }
}

void CBurnDlg::OnStart()
{
    // The entry can be null when nothing valid is selected, and it belongs to m_entries, so it is
    // good only until the list is next cleared.
    m_job->OnStart(GetEntry(m_nCurDrive));
}

void CBurnDlg::OnRefresh()
{
    // The old entries go first, as LoadDriveCombo only appends. m_nCurDrive is kept, so the same
    // position is selected again.
    ClearDrives();
    LoadDriveCombo();
}

void CBurnDlg::OnErase()
{
    BurningKit::MediumInformation info = PresetMediumInformation();
    ReadMedium(&info);
    if (info.nDiscStatus == 0) {
        MessageBox(LoadStringUtf8(IDS_BURN_DISC_EMPTY), false);
        return;
    }
    if (m_eraseDlg && m_eraseDlg->IsOk())
        m_eraseDlg->ShowModal();
    // Erasing changes what the medium reports, so the drives and the medium are read again once
    // the erase dialog has closed.
    OnRefresh();
}

// ---- The kit's notifications ----

void CBurnDlg::FinalizeCallback(void*) {}

void CBurnDlg::ProgressCallback(float total, float, float, double, double, void* user)
{
    // Arrives on the user-interface thread.
    auto* dlg = static_cast<CBurnDlg*>(user);
    // The bar follows the kit only while the job is burning. The value is clamped before the cast,
    // which then drops the fraction: 99.7 shows as 99.
    if (dlg && dlg->m_job && dlg->m_job->IsBurning())
        dlg->m_progress->SetValue(total < 0 ? 0 : total > 100 ? 100 : (int)total);
}

// Only queues the work: the result is handled later from the event loop, not inside the kit's
// call. A null error is treated like an empty one.
void CBurnDlg::BurnDoneCallback(const char* error, void* user)
{
    auto* dlg = static_cast<CBurnDlg*>(user);
    if (!dlg || !wxTheApp)
        return;
    std::shared_ptr<bool> alive = dlg->m_alive;
    // Copied now, because the queued call runs after this function has returned and must not
    // depend on the kit's buffer.
    std::string text = error ? error : "";
    wxTheApp->CallAfter([dlg, alive, text] {
        if (*alive)
            dlg->OnBurnDone(text);
    });
}

void CBurnDlg::EraseDoneCallback(const char* error, void* user)
{
    auto* dlg = static_cast<CBurnDlg*>(user);
    if (!dlg || !wxTheApp)
        return;
    // The copy of the flag keeps it readable after the dialog is destroyed; the queued call tests
    // it before it touches dlg.
    std::shared_ptr<bool> alive = dlg->m_alive;
    std::string text = error ? error : "";
    wxTheApp->CallAfter([dlg, alive, text] {
        if (*alive)
            dlg->OnEraseDone(text);
    });
}

void CBurnDlg::OnBurnDone(const std::string& error)
{
    m_job->OnBurnDone(error);
}

// An empty text means success. Either way the first report puts the bar back to 0, and the erase
// dialog is told last, when the result is already shown here.
void CBurnDlg::OnEraseDone(const std::string& error)
{
    if (error.empty()) {
        Report(LoadStringUtf8(IDS_BURN_ERASE_DONE), 0, kReportLogStatusBar, kReportGreen);
    } else {
        Report(LoadStringUtf8(IDS_BURN_ERASE_ERROR) + error, 0, kReportStatusBar, kReportRed);
        Report(LoadStringUtf8(IDS_BURN_ERASE_FAILED), 0, kReportStatusLog, kReportRed);
    }
    if (m_eraseDlg)
        m_eraseDlg->OnEraseDone();
}
