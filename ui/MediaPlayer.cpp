/*
 * Plays a movie through a wxMediaCtrl and covers it with a still frame while a requested position
 * waits for playback. SetPosition records the target, seeks once the movie has loaded and shows
 * the frame there; the play event then drops the target, and the back end's clock takes over. Play
 * and Pause record what was asked for in m_wantPlaying, and OnMediaEvent checks the back end's
 * later reports against it, so a late one cannot override the last request. Any failure ends in
 * Fail, after which the target alone answers for the position.
 */
#include "ui/MediaPlayer.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stattext.h>

#include "engine/pictures/PictureFit.h"
#include "engine/movies/VideoEdit.h"
#include "ui/Strings.h"

// One frame of the movie, scaled into the player's place at the shape a screen shows it.
class CStillPicture : public wxWindow {
public:
    explicit CStillPicture(wxWindow* parent) : wxWindow(parent, wxID_ANY)
    {
        // wxAutoBufferedPaintDC needs this background style, set before the first paint.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CStillPicture::OnPaint, this);
        // The frame is fitted to the whole client area, so a resize must repaint everything and
        // not just the newly exposed strip.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { Refresh(); e.Skip(); });
    }
    // The frame as stored, and its width / height on the screen (0: as stored).
    void SetImage(const wxImage& image, double displayAspect)
    {
        m_image = image;
        m_displayAspect = displayAspect;
        Refresh();
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        const wxSize area = GetClientSize();
        if (!m_image.IsOk() || area.x <= 0 || area.y <= 0)
            return;
        // Without a display aspect the stored pixels count as square: a 720x576 frame gives 1.25.
        // The scaling below stretches the frame to the fitted size, which is what corrects pixels
        // that are not square.
        const double aspect =
            m_displayAspect > 0 ? m_displayAspect : (double)m_image.GetWidth() / m_image.GetHeight();
        const PictureFit fit = FitPictureInBox(aspect, area.x, area.y);
        dc.DrawBitmap(wxBitmap(m_image.Scale(fit.width, fit.height, wxIMAGE_QUALITY_BILINEAR)), fit.x, fit.y);
    }
    wxImage m_image;
    double m_displayAspect = 0;
};

CMediaPlayer2::CMediaPlayer2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             const wxString& backend)
    : wxPanel(parent, id, pos, size, wxBORDER_SUNKEN | wxTAB_TRAVERSAL)
{
    SetBackgroundColour(*wxBLACK);
    m_failureText = new wxStaticText(this, wxID_ANY, LoadString(IDS_PLAYER_FAILED), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_failureText->SetForegroundColour(*wxWHITE);
    m_failureText->SetBackgroundColour(*wxBLACK);
    m_failureText->Hide();

    auto* media = new wxMediaCtrl;
    // m_media is set only when the back end could be created; it stays null otherwise, and
    // IsUsable is false from the start.
    if (media->Create(this, wxID_ANY, wxEmptyString, wxPoint(0, 0), GetClientSize(), 0, backend)) {
        m_media = media;
        m_media->SetBackgroundColour(*wxBLACK);
        for (const auto& type : {wxEVT_MEDIA_LOADED, wxEVT_MEDIA_STATECHANGED, wxEVT_MEDIA_PLAY, wxEVT_MEDIA_PAUSE,
                                 wxEVT_MEDIA_STOP, wxEVT_MEDIA_FINISHED})
            m_media->Bind(type, &CMediaPlayer2::OnMediaEvent, this);
        // Mouse events do not travel up to the parent window, so the video, the still and the
        // panel each need the click handler.
        m_media->Bind(wxEVT_LEFT_UP, &CMediaPlayer2::OnClick, this);
    } else {
        delete media;
    }
    // Above the video window, which it covers while shown.
    m_still = new CStillPicture(this);
    m_still->Hide();
    m_still->Bind(wxEVT_LEFT_UP, &CMediaPlayer2::OnClick, this);
    // Fail hides the still without a null check, so it can run only after the still has been made.
    if (!m_media)
        Fail();
    Bind(wxEVT_LEFT_UP, &CMediaPlayer2::OnClick, this);
    Bind(wxEVT_SIZE, &CMediaPlayer2::OnSize, this);
    wxSizeEvent initial(GetSize());
    OnSize(initial);
}

void CMediaPlayer2::SetFileName(const wxString& path)
{
    // The target position is not reset, so one given before the file is applied when the file
    // loads. m_failed is not reset either: a player that has failed ignores later files.
    m_loaded = m_everPlayed = m_finished = m_wantPlaying = m_reseekOnPause = false;
    m_path = path.utf8_string();
    if (!IsUsable())
        return;
    // Only a regular file, opened without waiting: the player's own open of a pipe would
    // keep the window waiting for a writer.
    std::string why;
    if (!m_file.Open(m_path, why) || !m_media->Load(wxString::FromUTF8(m_file.Path())))
        Fail();
}

double CMediaPlayer2::GetPosition() const
{
    if (!IsUsable())
        return m_target;
    // The clock is used when playback is both wanted and running, or when no target is set. After
    // a pause that came before the play event, the target still answers.
    if ((m_wantPlaying && m_media->GetState() == wxMEDIASTATE_PLAYING) || !m_hasTarget)
        return m_media->Tell() / 1000.0;
    return m_target;
}

void CMediaPlayer2::SetPosition(double seconds)
{
    // The target has to be stored first, as both the seek and the still read it.
    m_target = seconds;
    m_hasTarget = true;
    m_finished = false;
    ApplyPendingPosition();
    ShowStill(true);
}

bool CMediaPlayer2::IsShowingStill() const
{
    return m_still->IsShown();
}

void CMediaPlayer2::ShowStill(bool show)
{
    wxImage frame;
    double displayAspect = 0;
    if (show && IsUsable() && !m_path.empty()) {
        // The frame travels through a temporary BMP file, removed whether or not the grab worked.
        // When a step fails, the image stays invalid and the still is hidden.
        const wxString file = wxFileName::CreateTempFileName("ombrel-still");
        if (!file.empty()) {
            CVideoEdit probe;
            // The frame comes at its stored size; its pixels need not be square.
            displayAspect = probe.Probe(m_path).displayAspect;
            if (probe.GrabFrameToBmp(m_path, std::fmax(0.0, m_target), file.utf8_string()))
                frame.LoadFile(file, wxBITMAP_TYPE_BMP);
            wxRemoveFile(file);
        }
    }
    if (!frame.IsOk()) {
        m_still->Hide();
        return;
    }
    m_still->SetImage(frame, displayAspect);
    m_still->Show();
    m_still->Raise();
}

void CMediaPlayer2::ApplyPendingPosition()
{
    // Until the movie has opened, a seek would be lost: it is made again once it has.
    if (IsUsable() && m_loaded && m_hasTarget)
        m_media->Seek((wxFileOffset)std::llround(std::fmax(0.0, m_target) * 1000.0));
}

int CMediaPlayer2::GetPlayState() const
{
    if (!IsUsable())
        return 0;
    switch (m_media->GetState()) {
    case wxMEDIASTATE_PLAYING:
        return kPlaying;
    case wxMEDIASTATE_PAUSED:
        return kPaused;
    default:
        return 0;
    }
}

void CMediaPlayer2::Pause()
{
    if (!IsUsable())
        return;
    // Read before m_wantPlaying is cleared. A target still set while playing is wanted means that
    // the play event has not come yet, so the pause has to return to that target.
    m_reseekOnPause = m_wantPlaying && m_hasTarget;
    m_wantPlaying = false;
    m_media->Pause();
}

void CMediaPlayer2::Play()
{
    if (!IsUsable())
        return;
    m_finished = false;
    m_wantPlaying = true;
    m_reseekOnPause = false;
    m_media->Play();
}

void CMediaPlayer2::OnClick(wxMouseEvent& event)
{
    if (GetPlayState() == kPlaying)
        Pause();
    else
        Play();
    event.Skip();
}

void CMediaPlayer2::OnMediaEvent(wxMediaEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MEDIA_LOADED) {
        m_loaded = true;
        ApplyPendingPosition();
    } else if (type == wxEVT_MEDIA_PLAY) {
        // Noted even when a pause has been asked for since; the target and the still are then
        // kept.
        m_everPlayed = true;
        if (m_wantPlaying) {
            // From here on the player's own clock tells the position.
            m_hasTarget = false;
            ShowStill(false);
        }
    } else if (type == wxEVT_MEDIA_PAUSE) {
        if (m_reseekOnPause && !m_wantPlaying) {
            m_reseekOnPause = false;
            ApplyPendingPosition();
        }
    } else if (type == wxEVT_MEDIA_FINISHED) {
        m_finished = true;
    } else if (type == wxEVT_MEDIA_STOP && !m_everPlayed && !m_finished) {
        // Nothing here stops the player: a movie that stops before it ever played did not
        // open, unless it was put at its very end.
        const bool atEnd = m_hasTarget && m_lengthHint > 0 && m_target >= m_lengthHint - 1.0;
        if (!atEnd)
            Fail();
    }
    // Told last, so the handler sees the flags already updated by this event.
    NotifyPlayState();
    event.Skip();
}

void CMediaPlayer2::NotifyPlayState()
{
    if (m_onPlayState)
        m_onPlayState();
}

void CMediaPlayer2::Fail()
{
    if (m_failed)
        return;
    // Never cleared again, so IsUsable stays false and the calls to the back end are skipped from
    // here on.
    m_failed = true;
    if (m_media)
        m_media->Hide();
    m_still->Hide();
    m_failureText->Show();
    // OnSize lays out the message only while it is shown, so the layout is run again after Show.
    wxSizeEvent again(GetSize());
    OnSize(again);
}

void CMediaPlayer2::OnSize(wxSizeEvent& event)
{
    const wxSize client = GetClientSize();
    if (m_media)
        m_media->SetSize(0, 0, client.x, client.y);
    if (m_still)
        m_still->SetSize(0, 0, client.x, client.y);
    if (m_failureText && m_failureText->IsShown()) {
        const int margin = FromDIP(6);
        const int width = std::max(1, client.x - 2 * margin);
        // Wrap puts line breaks into the label itself, so each layout starts from the unbroken
        // text; otherwise a widened player would keep the old breaks.
        m_failureText->SetLabel(LoadString(IDS_PLAYER_FAILED));
        m_failureText->Wrap(width);
        wxClientDC dc(m_failureText);
        dc.SetFont(m_failureText->GetFont());
        const int height = dc.GetMultiLineTextExtent(m_failureText->GetLabel()).y;
        // Centred vertically: a text 40 high in a client area of 200 starts at 80. A text taller
        // than the area starts at 0, keeping its first line in view.
        m_failureText->SetSize(margin, std::max(0, (client.y - height) / 2), width, height);
    }
    event.Skip();
}
