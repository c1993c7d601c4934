// Tells the user that no picture could be taken from a movie and which codec packages to
// install, with links to them.
#pragma once

#include <wx/dialog.h>

class CColorLabel;
class CLinkStatic;

class CDownloadDecoderDlg : public wxDialog {
public:
    explicit CDownloadDecoderDlg(wxWindow* parent = nullptr);

    CLinkStatic* m_linkDirectX = nullptr; // the FFmpeg codecs
    CLinkStatic* m_linkDecoder = nullptr; // the GStreamer codecs
    CColorLabel* m_lblHeadline = nullptr;

private:
    void DoDataExchange();
    void OnInitDialog();
};
