/*
 * Shows one movie's property sheet, whose pages stay empty panels until first needed. The sheet
 * gives both pages the same record, then EnsureCreated makes a page's controls and loads its
 * values, at once for the first page and on selection for the second. On the second page a slider
 * move repositions the player, while a timer carries the playing movie's position back to the
 * slider. The record changes only on OK, through the second page's model.
 */
#include "ui/MoviePropertySheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/movies/MovieInfo.h"
#include "engine/Utilities.h"
#include "ui/MediaPlayer.h"
#include "ui/Resource.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

namespace {

// A path has no blanks to break at: it is broken wherever a line is full, so all of it shows.
wxString WrapAnywhere(const wxWindow* window, const wxString& text, int width)
{
    wxString out, line;
    for (wxUniChar c : text) {
        wxString next = line + c;
        // The empty-line test puts at least one character on each line, so even a width of zero
        // gives no blank first line. With room for four equal characters, abcdefghij becomes abcd,
        // efgh and ij.
        if (!line.empty() && window->GetTextExtent(next).x > width) {
            out += line + "\n";
            line = c;
        } else {
            line = next;
        }
    }
    return out + line;
}

void SetStaticText(wxWindow* page, int id, const wxString& text, bool wrap = false)
{
    auto* label = dynamic_cast<wxStaticText*>(page->FindWindow(id));
    if (!label)
        return;
    // SetLabelText shows an ampersand in a file name literally; SetLabel would take it as a
    // mnemonic mark.
    label->SetLabelText(wrap ? WrapAnywhere(label, text, label->GetClientSize().x) : text);
}

} // namespace

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(wxWindow* book, const DialogTemplate& tmpl)
    : wxPanel(book, tmpl.id), m_tmpl(tmpl)
{
    // The font comes first because ConvertDialogToPixels measures dialog units by the window's
    // current font.
    ApplyTemplateFont(this, tmpl);
    SetMinSize(ConvertDialogToPixels(wxSize(tmpl.cx, tmpl.cy)));
}

void CPropertyPage::EnsureCreated()
{
    if (m_created)
        return;
    // Set before the work starts, so a nested call returns instead of making a second set of
    // controls.
    m_created = true;
    // Factories and OnInitDialog are virtual, so this cannot run in the base constructor, where
    // the derived overrides are not yet in force.
    CreateTemplateControls(this, m_tmpl, Factories());
    OnInitDialog();
}

// ---- CPropertyPage1: what probing found ----

CPropertyPage1::CPropertyPage1(wxWindow* book) : CPropertyPage(book, g_tmplPropertyPage1) {}

bool CPropertyPage1::OnInitDialog()
{
    if (m_pMovie) {
        const MovieFacts facts = MovieFactsOf(*m_pMovie);
        m_strDuration = wxString::FromUTF8(facts.duration);
        m_strFile = wxString::FromUTF8(facts.file);
        m_strFrameRate = wxString::FromUTF8(facts.frameRate);
        m_strResolution = wxString::FromUTF8(facts.resolution);
    }
    DoDataExchange();
    return true;
}

void CPropertyPage1::DoDataExchange()
{
    SetStaticText(this, IDC_PROP_DURATION, m_strDuration);
    SetStaticText(this, IDC_PROP_FILE, m_strFile, true);
    SetStaticText(this, IDC_PROP_FRAME_RATE, m_strFrameRate);
    SetStaticText(this, IDC_PROP_RESOLUTION, m_strResolution);
}

// ---- CPropertyPage2: menu title and thumbnail moment ----

CPropertyPage2::CPropertyPage2(wxWindow* book) : CPropertyPage(book, g_tmplPropertyPage2), m_timer(this, IDT_FOLLOW_PLAYER)
{
    Bind(wxEVT_TIMER, &CPropertyPage2::OnTimer, this);
}

CPropertyPage2::~CPropertyPage2()
{
    // The player is a child window and is destroyed later, by the base class. Its handler holds
    // this page's pointer, so it is removed while the page's members still exist.
    m_timer.Stop();
    if (m_player)
        m_player->SetPlayStateHandler(nullptr);
}

ControlFactories CPropertyPage2::Factories()
{
    ControlFactories f;
    f[IDC_PROP_PLAYER] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CMediaPlayer2(parent, row.id, pos, size);
    };
    return f;
}

bool CPropertyPage2::OnInitDialog()
{
    m_editTitle = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_PROP_TITLE));
    m_player = dynamic_cast<CMediaPlayer2*>(FindWindow(IDC_PROP_PLAYER));
    m_slider = dynamic_cast<wxSlider*>(FindWindow(IDC_PROP_SLIDER));
    // Leaving here keeps m_model null, which makes OnTimer and OnOK do nothing for this page.
    if (!m_pMovie || !m_editTitle || !m_player || !m_slider)
        return false;
    m_model = std::make_unique<CMovieMenuModel>(m_pMovie);
    m_model->Begin();

    // Installed before the file is set, so a state change reported during the following calls
    // already reaches OnPlayStateChange.
    m_player->SetPlayStateHandler([this] { OnPlayStateChange(); });
    m_player->SetLengthHint(m_pMovie->m_dDuration);
    m_player->SetFileName(wxString::FromUTF8(m_pMovie->m_strPath));
    m_player->Pause();

    m_strTitle = wxString::FromUTF8(m_model->m_strTitle);
    // The range must be in place before UpdateData sets the value. A movie of 125.5 seconds gives
    // 0 to 12550 with a page step of 12, and a thumbnail at 30.25 seconds puts the slider at 3025.
    m_slider->SetRange(m_model->m_nSliderMin, m_model->m_nSliderMax);
    m_nSliderPos = m_model->m_nSliderPos;
    m_slider->SetPageSize(m_model->m_nPageSize);
    // The player gets the record's unrounded seconds, not the slider's hundredths.
    m_player->SetPosition(m_model->m_dStartSeconds);

    // A move by mouse ends when the slider is let go; keys move it in steps.
    for (const auto& type : {wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
        m_slider->Bind(type, [this](wxScrollEvent&) { OnReleasedCaptureSlider(); });

    UpdateData(false);
    return true;
}

void CPropertyPage2::UpdateData(bool save)
{
    if (!m_editTitle || !m_slider)
        return;
    if (save) {
        m_strTitle = m_editTitle->GetValue();
        m_nSliderPos = m_slider->GetValue();
    } else {
        // ChangeValue fills the edit without sending a text event, unlike SetValue.
        m_editTitle->ChangeValue(m_strTitle);
        m_slider->SetValue(m_nSliderPos);
    }
}

void CPropertyPage2::OnReleasedCaptureSlider()
{
    if (!m_slider || !m_player)
        return;
    const int p = m_slider->GetValue();
    m_nSliderPos = p;
    m_player->SetPosition(SliderUnitsToSeconds(p));
    // A playing movie would run on from the chosen moment and the timer would drag the slider
    // along, so both are stopped. A movie that is not playing is only repositioned.
    if (m_player->GetPlayState() == CMediaPlayer2::kPlaying) {
        m_player->Pause();
        m_timer.Stop();
    }
}

void CPropertyPage2::OnPlayStateChange()
{
    if (!m_player)
        return;
    // The slider follows the movie exactly while it plays.
    if (m_player->GetPlayState() == CMediaPlayer2::kPlaying) {
        // Starting a running wxTimer restarts its interval, so repeated reports of the playing
        // state leave it alone.
        if (!m_timer.IsRunning())
            m_timer.Start(100);
    } else {
        m_timer.Stop();
    }
}

void CPropertyPage2::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() != IDT_FOLLOW_PLAYER || !m_model || !m_player || !m_slider)
        return;
    m_model->FollowPlayer(m_player->GetPosition());
    m_nSliderPos = m_model->m_nSliderPos;
    // Only the slider moves: what the user is typing into the title stays.
    m_slider->SetValue(m_nSliderPos);
}

void CPropertyPage2::OnOK()
{
    if (!m_model || !m_player)
        return;
    UpdateData(true);
    // The moment comes from the player, not from the slider value UpdateData just read, so it is
    // not cut to hundredths of a second.
    m_model->Commit(m_strTitle.utf8_string(), m_player->GetPosition());
}

// ---- CMoviePropertySheet ----

CMoviePropertySheet::CMoviePropertySheet(CMovieInfo* movie)
{
    // The sheet says what it shows: the properties of this movie.
    Create(nullptr, wxID_ANY,
           movie ? wxString::Format(LoadString(IDS_PROP_SHEET_TITLE_FORMAT), wxString::FromUTF8(GetFileNamePart(movie->m_strPath)))
                 : wxString(LoadString(IDS_PROP_SHEET_TITLE)));
    CreateButtons(wxOK | wxCANCEL);
    m_page1 = new CPropertyPage1(GetBookCtrl());
    // The record must be set before EnsureCreated, since OnInitDialog reads it.
    m_page1->m_pMovie = movie;
    m_page2 = new CPropertyPage2(GetBookCtrl());
    m_page2->m_pMovie = movie;
    GetBookCtrl()->AddPage(m_page1, m_page1->GetCaption(), true);
    GetBookCtrl()->AddPage(m_page2, m_page2->GetCaption(), false);
    // The page-changed handler is bound only further down, so the first page is created by hand,
    // and before LayoutDialog so that its controls exist when the sheet is measured.
    m_page1->EnsureCreated();
    LayoutDialog();
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CMoviePropertySheet::OnPageChanged, this);
    Bind(wxEVT_BUTTON, &CMoviePropertySheet::OnOK, this, wxID_OK);
}

void CMoviePropertySheet::SelectPage(int index)
{
    // ChangeSelection sends no event; the page is made the same way a tab click makes it.
    GetBookCtrl()->ChangeSelection(index);
    if (auto* page = dynamic_cast<CPropertyPage*>(GetBookCtrl()->GetPage(index)))
        page->EnsureCreated();
}

void CMoviePropertySheet::OnPageChanged(wxBookCtrlEvent& event)
{
    const int index = event.GetSelection();
    // The selection can be wxNOT_FOUND (-1), which names no page.
    if (index >= 0 && index < (int)GetBookCtrl()->GetPageCount())
        if (auto* page = dynamic_cast<CPropertyPage*>(GetBookCtrl()->GetPage(index)))
            page->EnsureCreated();
    event.Skip();
}

void CMoviePropertySheet::OnOK(wxCommandEvent&)
{
    // If the "Menu" tab was never shown, its page is skipped and the record keeps its title and
    // thumbnail time.
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(m_page1), static_cast<CPropertyPage*>(m_page2)})
        if (page->IsCreated())
            page->OnOK();
    // EndModal is valid only for a dialog run with ShowModal; otherwise the sheet is hidden, not
    // destroyed, and the result stays in the return code.
    if (IsModal())
        EndModal(wxID_OK);
    else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}
