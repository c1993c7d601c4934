// Adding movies to the main window's list: the file choice, the thumbnail worker and what
// passes between it and the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CMainDlg;
class CLoadingFilesDlg;
class wxWindow;

// The work order of one thumbnail grab.
struct ThumbnailJob {
    std::string moviePath;
    std::string bitmapPath;
    double position = 0; // seconds
    CMainDlg* owner = nullptr;
};

// The worker: grabs the frame through the user-interface thread's probe, scales it to an
// 80x60 thumbnail file, and falls back to the nearest-frame grab. Leaves its result in
// g_thumbnailOk; returns 0.
int ThumbnailThread(ThumbnailJob* job);

// Result of the last thumbnail grab (1 when a thumbnail file was written). Read only after
// the worker has ended.
extern unsigned char g_thumbnailOk;
// The loading dialog while movies are being added, else null.
extern CLoadingFilesDlg* g_loadingDlg;
// Whether movies are being added or a thumbnail is being taken again.
bool IsGrabRunning();

// Asks the user for movie files: false when nothing was chosen. The program shows its file
// dialog; a test stands in a chooser of its own (an empty one restores the dialog).
using MovieFileChooser = std::function<bool(wxWindow* owner, std::vector<std::string>& paths)>;
MovieFileChooser SetMovieFileChooser(MovieFileChooser chooser);
