/*
 * Builds the About box from its dialog template and fills it with values read from support.ini.
 * The constructor creates the controls, with factories for the two links and the icon, looks the
 * links up again by id, and only then calls OnInitDialog, which needs those pointers to set
 * addresses, tooltips and the version label.
 */
#include "ui/AboutDlg.h"

#include <wx/statbmp.h>

#include "controls/LinkStatic.h"
#include "engine/settings/IniFile.h"
#include "engine/Utilities.h"
#include "ui/DialogEnding.h"
#include "ui/IconResources.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/templates/Templates.h"

namespace {

// What a 256-byte buffer holds, never cut inside a UTF-8 character.
std::string Cut255(std::string text)
{
    if (text.size() <= 255)
        return text;
    std::size_t n = 255;
    // text[n] is the first byte dropped; while it is a continuation byte the cut moves back to the
    // start of its character. With 254 ASCII bytes and a two-byte letter, text[255] is a
    // continuation byte, so n becomes 254 and the whole letter goes.
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
        --n;
    text.resize(n);
    return text;
}

} // namespace

SupportInfo ReadSupportInfo()
{
    CIniFile ini(GetAppDir() + "support.ini");
    SupportInfo info;
    info.homepage = Cut255(ini.GetString("support", "homepage", ""));
    info.mailto = Cut255(ini.GetString("support", "mailto", ""));
    info.version = Cut255(ini.GetString("support", "version", ""));
    return info;
}

CAboutDlg::CAboutDlg()
{
    if (!CreateTemplateDialog(this, nullptr, g_tmplAboutDialog))
        return;
    auto link = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CLinkStatic(parent, row.id, wxString::FromUTF8(row.text), pos, size);
    };
    ControlFactories f;
    f[IDC_ABOUT_HOMEPAGE] = link;
    f[IDC_ABOUT_SUPPORT] = link;
    f[IDR_MAINFRAME] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        wxBitmapBundle icon = LoadIconBundle(IDR_MAINFRAME);
        // Without an icon the control is still created, with an empty bitmap.
        return new wxStaticBitmap(parent, row.id, icon.IsOk() ? icon.GetBitmap(wxSize(32, 32)) : wxNullBitmap, pos, size);
    };
    CreateTemplateControls(this, g_tmplAboutDialog, f);
    // The cast gives null when the control is missing or of another class; OnInitDialog then skips
    // that link.
    m_support = dynamic_cast<CLinkStatic*>(FindWindow(IDC_ABOUT_SUPPORT));
    m_homePage = dynamic_cast<CLinkStatic*>(FindWindow(IDC_ABOUT_HOMEPAGE));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, IDC_ABOUT_OK);
    // Escape and the close box end the dialog as OK does.
    EndModalOnEscapeAndClose(this, wxID_OK);
    OnInitDialog();
    CentreOnScreen();
}

void CAboutDlg::OnInitDialog()
{
    const SupportInfo info = ReadSupportInfo();
    // The links keep their captions; only the addresses and tooltips come from the file.
    struct Link {
        CLinkStatic* control;
        // Refers to a string inside info, which outlives the loop.
        const std::string& address;
    };
    for (const Link& l : {Link{m_homePage, info.homepage}, Link{m_support, info.mailto}}) {
        if (!l.control)
            continue;
        l.control->SetUrl(wxString::FromUTF8(l.address));
        l.control->SetTooltipText(wxString::FromUTF8(l.address));
        l.control->SetUnderline(CLinkStatic::kUnderlineAlways);
        CSkinEngine::Instance().RemoveWindowSkin(l.control);
    }
    m_strVersion = wxString::FromUTF8(info.version);
    if (wxWindow* version = FindWindow(IDC_ABOUT_VERSION))
        version->SetLabel(m_strVersion);
}
