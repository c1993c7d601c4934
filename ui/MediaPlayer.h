// The movie player of the "Menu" property page: opens a movie, pauses, reports and sets its
// position in seconds and tells whether it plays. A click on the picture plays or pauses.
// When the movie cannot be played here (no media back end, or the movie does not open),
// the player says so in its place and keeps answering with the position it was last given,
// so the page still works through its slider. The video output draws nothing while paused,
// so a player waiting at a position shows that frame as a still until it plays.
#pragma once

#include <functional>
#include <string>

#include <wx/mediactrl.h>
#include <wx/panel.h>

#include "engine/files/RegularFile.h"

class wxStaticText;
class CStillPicture;

class CMediaPlayer2 : public wxPanel {
public:
    // The play states the page acts on; anything else (stopped, not loaded) is 0.
    enum { kPaused = 1, kPlaying = 2 };

    CMediaPlayer2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                  const wxString& backend = wxMEDIABACKEND_GSTREAMER);

    void SetFileName(const wxString& path);
    double GetPosition() const;
    void SetPosition(double seconds);
    int GetPlayState() const;
    void Pause();
    // Starts playback, as a click on the picture does.
    void Play();

    // Called whenever the play state may have changed (the page reads the state itself).
    void SetPlayStateHandler(std::function<void()> handler) { m_onPlayState = std::move(handler); }
    // The movie's length as probed; a movie put at its very end may stop by itself, which
    // is then no sign of a movie that cannot be played.
    void SetLengthHint(double seconds) { m_lengthHint = seconds; }

    // False once the player has found that it cannot play the movie.
    bool IsUsable() const { return m_media && !m_failed; }
    wxMediaCtrl* GetMediaCtrl() const { return m_media; }
    wxStaticText* GetFailureText() const { return m_failureText; }
    // The still frame shown while the player waits paused at a position it was given.
    bool IsShowingStill() const;

private:
    void OnMediaEvent(wxMediaEvent& event);
    void OnClick(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void ApplyPendingPosition();
    void Fail();
    void NotifyPlayState();
    void ShowStill(bool show);

    wxMediaCtrl* m_media = nullptr;
    wxStaticText* m_failureText = nullptr;
    CStillPicture* m_still = nullptr;
    std::string m_path;
    // The movie, held open while the player plays it: the player opens this very file.
    CHeldRegularFile m_file;
    std::function<void()> m_onPlayState;
    bool m_failed = false;
    bool m_loaded = false;
    bool m_everPlayed = false;
    bool m_finished = false;
    // Whether playback was asked for last (a late report of playing does not undo a pause).
    bool m_wantPlaying = false;
    // A pause asked for while playing: once paused, the player goes back to the position
    // it was given, which playback may have run past meanwhile.
    bool m_reseekOnPause = false;
    // The position last asked for. A paused player reports no position of its own until it
    // has played, so this is its position until playback moves it.
    double m_target = 0.0;
    bool m_hasTarget = false;
    double m_lengthHint = 0.0;
};
