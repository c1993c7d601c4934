// The erase disc dialog: asks whether a disc that is not blank shall be erased, starts the
// burning kit's erase (quick or full) and shows a moving bar until the erase has ended.
//
// The burn dialog keeps one for its whole life and shows it modally for each Erase; the
// quick-erase choice stays as the user left it between showings. When the kit's erase done
// notification has been handled on the user-interface thread, the burn dialog calls
// OnEraseDone, which ends the dialog with wxID_OK.
#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxCheckBox;
class wxGauge;

class CEraseDiscDlg : public wxDialog {
public:
    CEraseDiscDlg();
    ~CEraseDiscDlg() override;

    bool IsOk() const { return m_ok; }

    // The end of the erase: stops the bar and ends the dialog (wxID_OK).
    void OnEraseDone();

    // Handlers (public so tests can drive them as the events would).
    void OnQuickErase();
    void OnOK();
    void OnTimerTick();
    void EnableControls(bool enable);
    bool IsErasing() const { return m_erasing; }

    // Where the erase is started (the kit's Erase by default) and how questions are asked
    // (the hook gets text, caption and wx style bits and returns wxYES, wxNO or wxOK).
    using EraseStarter = std::function<int(bool quick)>;
    using MessageHook = std::function<int(const wxString& text, const wxString& caption, long style)>;
    static void SetEraseStarter(EraseStarter starter);
    static void SetMessageHook(MessageHook hook);

    wxGauge* m_progress = nullptr;
    bool m_bQuickErase = true;

    wxCheckBox* m_checkQuick = nullptr;
    wxButton* m_btnYes = nullptr;
    wxButton* m_btnNo = nullptr;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void DoDataExchange(bool fromWindow);
    void EndWith(int code);
    int Ask(const wxString& text, long style);

    bool m_ok = false;
    bool m_erasing = false;
    wxTimer m_timer;
};
