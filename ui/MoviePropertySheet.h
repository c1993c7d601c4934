// The property sheet of one movie of the main list: "Properties" shows what probing found,
// "Menu" edits the movie's menu title and the moment its thumbnail shows.
#pragma once

#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/timer.h>

#include "ui/DialogTemplate.h"
#include "ui/MoviePropertiesModel.h"

class CMediaPlayer2;
class CMovieInfo;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

// A page of the sheet. Like a dialog page, its controls and its initialisation come into
// being only when its tab is first shown; OK reaches only pages that have.
class CPropertyPage : public wxPanel {
public:
    CPropertyPage(wxWindow* book, const DialogTemplate& tmpl);

    // Creates the controls and runs the page's initialisation, once.
    void EnsureCreated();
    bool IsCreated() const { return m_created; }
    const DialogTemplate& Template() const { return m_tmpl; }
    wxString GetCaption() const { return wxString::FromUTF8(m_tmpl.caption); }

    // OK of the sheet, for a created page.
    virtual void OnOK() {}

protected:
    virtual ControlFactories Factories() { return {}; }
    virtual bool OnInitDialog() = 0;

private:
    const DialogTemplate& m_tmpl;
    bool m_created = false;
};

class CPropertyPage1 : public CPropertyPage {
public:
    explicit CPropertyPage1(wxWindow* book);

    CMovieInfo* m_pMovie = nullptr;
    wxString m_strDuration;
    wxString m_strFile;
    wxString m_strFrameRate;
    wxString m_strResolution;

protected:
    bool OnInitDialog() override;

private:
    void DoDataExchange();
};

class CPropertyPage2 : public CPropertyPage {
public:
    explicit CPropertyPage2(wxWindow* book);
    ~CPropertyPage2() override;

    void OnOK() override;

    CMovieInfo* m_pMovie = nullptr;
    wxSlider* m_slider = nullptr;
    wxString m_strTitle;
    CMediaPlayer2* m_player = nullptr;
    int m_nSliderPos = 0;

    // The slider was let go (or moved from the keyboard): the player goes there.
    void OnReleasedCaptureSlider();
    void OnPlayStateChange();
    bool IsFollowingPlayer() const { return m_timer.IsRunning(); }

protected:
    ControlFactories Factories() override;
    bool OnInitDialog() override;

private:
    // save: controls into members; otherwise members into controls.
    void UpdateData(bool save);
    void OnTimer(wxTimerEvent& event);

    wxTextCtrl* m_editTitle = nullptr;
    wxTimer m_timer;
    std::unique_ptr<CMovieMenuModel> m_model;
};

class CMoviePropertySheet : public wxPropertySheetDialog {
public:
    // The sheet for one movie record; the record stays the caller's.
    explicit CMoviePropertySheet(CMovieInfo* movie);

    CPropertyPage1* GetPropertiesPage() const { return m_page1; }
    CPropertyPage2* GetMenuPage() const { return m_page2; }
    // Shows a page as a click on its tab does.
    void SelectPage(int index);

private:
    void OnPageChanged(class wxBookCtrlEvent& event);
    void OnOK(wxCommandEvent& event);

    CPropertyPage1* m_page1 = nullptr;
    CPropertyPage2* m_page2 = nullptr;
};

