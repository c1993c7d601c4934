// The About box: the program's version and links to its home page and support address, all
// three from support.ini in the program folder.
#pragma once

#include <string>

#include <wx/dialog.h>

class CLinkStatic;

// The [support] values of support.ini (each at most 255 bytes; empty when missing).
struct SupportInfo {
    std::string homepage, mailto, version;
};
SupportInfo ReadSupportInfo();

class CAboutDlg : public wxDialog {
public:
    CAboutDlg();

    CLinkStatic* m_support = nullptr;
    CLinkStatic* m_homePage = nullptr;
    wxString m_strVersion;

private:
    void OnInitDialog();
};
