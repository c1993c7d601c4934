/*
 * Lets the user edit a copy of the settings and hands the result to the caller. The constructor
 * copies g_settings into members, builds the controls from a template and fills them. After that
 * the two transfer methods carry the check box states between controls and members, while the
 * temporary path goes one way, from member to label, because OnBrowse writes the member itself.
 * GetValues packs the members into a SettingsValues. The folder chooser is one replaceable
 * function shared by all instances.
 */
#include "ui/SettingsDlg.h"

#include <wx/checkbox.h>
#include <wx/dirdlg.h>

#include "controls/ImageButton.h"
#include "engine/settings/AppSettings.h"
#include "engine/Utilities.h"
#include "ui/DialogEnding.h"
#include "ui/Resource.h"
#include "ui/Strings.h"
#include "ui/TempFolder.h"
#include "ui/templates/Templates.h"

namespace {

std::optional<std::string> DesktopFolderPicker(wxWindow* owner, const wxString& title, const std::string& start)
{
    wxDirDialog dlg(owner, title, wxString::FromUTF8(start), wxDD_DEFAULT_STYLE);
    if (dlg.ShowModal() != wxID_OK)
        return std::nullopt;
    return dlg.GetPath().utf8_string();
}

// The static local is built on first use, so it is ready however early it is called. It is
// returned by reference so that SetFolderPicker can assign through it.
CSettingsDlg::FolderPicker& Picker()
{
    static CSettingsDlg::FolderPicker picker = DesktopFolderPicker;
    return picker;
}

} // namespace

CSettingsDlg::FolderPicker CSettingsDlg::SetFolderPicker(FolderPicker picker)
{
    FolderPicker old = Picker();
    // An empty function puts the desktop's chooser back, so OnBrowse never calls an empty
    // std::function, which would throw.
    Picker() = picker ? std::move(picker) : FolderPicker(DesktopFolderPicker);
    return old;
}

CSettingsDlg::CSettingsDlg()
{
    const SettingsValues v = SettingsValues::FromSettings(g_settings);
    m_bAutoVerify = v.autoverify;
    m_bBurnProof = v.burnproof;
    m_bCacheImage = v.cachimage;
    m_bDeleteTemp = v.deletetemp;
    m_bDvdHigh = v.dvdhigh;
    m_strTempPath = wxString::FromUTF8(v.temppath);

    // On failure the dialog has no controls or handlers, but the members already hold the
    // settings, so GetValues still returns them.
    if (!CreateTemplateDialog(this, nullptr, g_tmplSettingsDialog))
        return;
    ControlFactories f;
    f[IDC_SET_BROWSE] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CImageButton(parent, row.id, wxString::FromUTF8(row.text), pos, size);
    };
    CreateTemplateControls(this, g_tmplSettingsDialog, f);
    m_btnBrowse = dynamic_cast<CImageButton*>(FindWindow(IDC_SET_BROWSE));

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_SET_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_SET_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, IDC_SET_CANCEL);
    // Escape and the close box end the dialog as Cancel does.
    EndModalOnEscapeAndClose(this, wxID_CANCEL);
    OnInitDialog();
    CentreOnScreen();
}

void CSettingsDlg::OnInitDialog()
{
    // Must come before UpdateFreeSpace, which reads the check boxes back: boxes not yet filled
    // would overwrite the loaded values with 0.
    TransferDataToWindow();
    if (m_btnBrowse)
        m_btnBrowse->SetTooltip(LoadString(IDS_SET_BROWSE_TIP), true);
    UpdateFreeSpace();
}

bool CSettingsDlg::TransferDataToWindow()
{
    // An id without a check box is skipped. A stored 2 shows as ticked and is read back as 1.
    auto check = [this](int id, int value) {
        if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id)))
            box->SetValue(value != 0);
    };
    check(IDC_SET_AUTO_VERIFY, m_bAutoVerify);
    check(IDC_SET_BURN_PROOF, m_bBurnProof);
    check(IDC_SET_CACHE_IMAGE, m_bCacheImage);
    check(IDC_SET_DELETE_TEMP, m_bDeleteTemp);
    check(IDC_SET_DVD_HIGH, m_bDvdHigh);
    if (wxWindow* path = FindWindow(IDC_SET_TEMP_PATH)) {
        path->SetLabel(m_strTempPath);
        path->SetToolTip(m_strTempPath);
    }
    if (wxWindow* free = FindWindow(IDC_SET_FREE_SPACE))
        free->SetLabel(m_strFreeSpace);
    return true;
}

bool CSettingsDlg::TransferDataFromWindow()
{
    auto check = [this](int id, int& value) {
        if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id)))
            value = box->GetValue() ? 1 : 0;
    };
    check(IDC_SET_AUTO_VERIFY, m_bAutoVerify);
    check(IDC_SET_BURN_PROOF, m_bBurnProof);
    check(IDC_SET_CACHE_IMAGE, m_bCacheImage);
    check(IDC_SET_DELETE_TEMP, m_bDeleteTemp);
    check(IDC_SET_DVD_HIGH, m_bDvdHigh);
    return true;
}

SettingsValues CSettingsDlg::GetValues() const
{
    SettingsValues v;
    v.autoverify = m_bAutoVerify;
    v.burnproof = m_bBurnProof;
    v.cachimage = m_bCacheImage;
    v.deletetemp = m_bDeleteTemp;
    v.dvdhigh = m_bDvdHigh;
    v.temppath = m_strTempPath.utf8_string();
    return v;
}

std::string CSettingsDlg::BrowseStart() const
{
    // At the temporary folder the dialog shows now; the last folder is remembered, not
    // preselected.
    return BrowseStartFolder(m_strTempPath.utf8_string());
}

void CSettingsDlg::OnBrowse()
{
    // The check boxes keep what the user ticked while the folder changes.
    TransferDataFromWindow();
    if (std::optional<std::string> chosen = Picker()(this, LoadString(IDS_SET_BROWSE_TITLE), BrowseStart())) {
        StoreLastBrowsedFolder(*chosen);
        m_strTempPath = wxString::FromUTF8(ChosenFolderPath(*chosen));
        TransferDataToWindow();
    }
    // Runs after a cancelled choice too, so the figure is brought up to date either way.
    UpdateFreeSpace();
}

void CSettingsDlg::UpdateFreeSpace()
{
    m_strFreeSpace = wxString::FromUTF8(FreeSpaceLine(m_strTempPath.utf8_string()));
    // Writing to the window sets every check box from its member, so the boxes are read first;
    // otherwise ticks made since the last transfer would be lost.
    TransferDataFromWindow();
    TransferDataToWindow();
}

void CSettingsDlg::OnOK()
{
    // The folder is taken as chosen: the job that uses it says when it cannot.
    TransferDataFromWindow();
    EndModal(wxID_OK);
}
