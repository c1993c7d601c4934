#include "ui/MainDlg.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>

#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/sysopt.h>

#include "controls/DiscTimeGauge.h"
#include "controls/ImageButton.h"
#include "controls/LinkStatic.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/settings/IniFile.h"
#include "engine/movies/MovieInfo.h"
#include "engine/ProgressSink.h"
#include "engine/Utilities.h"
#include "ui/AboutDlg.h"
#include "ui/AddMovies.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MenuStyleNames.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

namespace {

const char* const kDialogSection = "Dialog";

// The settings keep at most what a 256-byte buffer holds.
std::string CutTo255(std::string text)
{
    if (text.size() <= 255)
        return text;
    std::size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n; // never cut inside a UTF-8 character
    text.resize(n);
    return text;
}

std::string SupportValue(const char* key)
{
    CIniFile ini(GetAppDir() + "support.ini");
    return CutTo255(ini.GetString("support", key, ""));
}

// "%.02f" without regard to the desktop's locale: the status text always uses a point.
std::string FormatTwoDecimals(double value)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

// The main dialog's own owner-drawn buttons and gauge are control classes of the program.
ControlFactories MainDlgFactories()
{
    auto imageButton = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CImageButton(parent, row.id, wxString::FromUTF8(row.text), pos, size);
    };
    ControlFactories f;
    for (int id : {IDC_ADD, IDC_MENU, IDC_BURN, IDC_SETTING, IDC_SKIN, IDC_HELP, IDC_HOME, IDC_MOVE_UP,
                   IDC_MOVE_DOWN, IDC_DELETE, IDC_PROPERTY})
        f[id] = imageButton;
    f[IDC_GAUGE] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CDiscTimeGauge(parent, row.id, pos, size);
    };
    return f;
}

} // namespace

// ---- CMovieRows ----

int CMovieRows::GetItemCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (int)m_rows.size();
}

CMovieInfo* CMovieRows::GetMovie(int row) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (row < 0 || row >= (int)m_rows.size())
        return nullptr;
    return m_rows[row];
}

void CMovieRows::Assign(std::vector<CMovieInfo*> rows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows = std::move(rows);
}

// ---- CMainDlg ----

CMainDlg::CMainDlg()
{
    m_hIcon = wxIconBundle();
    wxBitmapBundle icon = LoadIconBundle(IDR_MAINFRAME);
    if (icon.IsOk())
        for (int size : {16, 24, 32, 48, 64}) {
            wxIcon i;
            i.CopyFromBitmap(icon.GetBitmap(wxSize(size, size)));
            m_hIcon.AddIcon(i);
        }
    if (!CreateTemplateDialog(this, nullptr, g_tmplMainDialog))
        return;
    CreateTemplateControls(this, g_tmplMainDialog, MainDlgFactories());
    DoDataExchange();
    BindCommands();
    m_ok = OnInitDialog();
}

CMainDlg::~CMainDlg()
{
    if (g_movieList == &m_rows)
        g_movieList = nullptr;
    if (g_thumbnails == &m_thumbnails)
        g_thumbnails = nullptr;
    if (g_videoEdit == &m_videoEdit)
        g_videoEdit = nullptr;
    m_rows.Assign({});
    if (m_list) {
        // The rows own their records.
        for (int row = 0; row < m_list->GetItemCount(); ++row)
            delete reinterpret_cast<CMovieInfo*>(m_list->GetItemData(row));
        m_list->DeleteAllItems();
        m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    }
}

void CMainDlg::DoDataExchange()
{
    auto button = [this](int id) { return dynamic_cast<CImageButton*>(FindWindow(id)); };
    m_gauge = dynamic_cast<CDiscTimeGauge*>(FindWindow(IDC_GAUGE));
    m_btnProperty = button(IDC_PROPERTY);
    m_btnMoveUp = button(IDC_MOVE_UP);
    m_btnMoveDown = button(IDC_MOVE_DOWN);
    m_btnDelete = button(IDC_DELETE);
    m_btnHome = button(IDC_HOME);
    m_list = dynamic_cast<wxListCtrl*>(FindWindow(IDC_MOVIE_LIST));
    m_btnSkin = button(IDC_SKIN);
    m_btnSetting = button(IDC_SETTING);
    m_btnMenu = button(IDC_MENU);
    m_btnHelp = button(IDC_HELP);
    m_btnBurn = button(IDC_BURN);
    m_btnAdd = button(IDC_ADD);
    m_menuStyleText = FindWindow(IDC_MENU_STYLE);
    m_moviesSizeText = FindWindow(IDC_MOVIES_SIZE);
    m_tempDirText = FindWindow(IDC_TEMP_DIR);
}

void CMainDlg::BindCommands()
{
    auto onButton = [this](int id, void (CMainDlg::*handler)()) {
        Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    auto onMenu = [this](int id, void (CMainDlg::*handler)()) {
        Bind(wxEVT_MENU, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    onMenu(ID_MOVE_UP, &CMainDlg::OnMoveUp);
    onMenu(ID_MOVE_DOWN, &CMainDlg::OnMoveDown);
    onMenu(ID_DELETE, &CMainDlg::OnDeleteMovie);
    onButton(IDC_SKIN, &CMainDlg::OnSkinMenu);
    onMenu(ID_SKIN_NONE, &CMainDlg::OnSkinNone);
    onMenu(ID_SKIN_KROMO, &CMainDlg::OnSkinKromo);
    onMenu(ID_SKIN_DEVIOR, &CMainDlg::OnSkinDevior);
    onMenu(ID_SKIN_XPLUS, &CMainDlg::OnSkinXPlus);
    onButton(IDC_HELP, &CMainDlg::OnHelpMenu);
    onButton(IDC_ADD, &CMainDlg::OnAddMovies); // Adding movies
    onButton(IDC_BURN, &CMainDlg::OnBurnDisc); // Burn dialog
    onButton(IDC_MENU, &CMainDlg::OnDesignMenu); // Menu designer
    onButton(IDC_HOME, &CMainDlg::OnHomePage);
    onMenu(ID_HELP_CONTENT, &CMainDlg::OnHelpContents);
    onMenu(ID_HELP, &CMainDlg::OnHelp);
    onMenu(ID_TECH_SUPPORT, &CMainDlg::OnTechSupport);
    // Settings dialog, tip of the day, About box
    onButton(IDC_SETTING, &CMainDlg::OnSettings);
    onMenu(ID_TIP_OF_THE_DAY, &CMainDlg::OnTipOfTheDay);
    onMenu(ID_ABOUT, &CMainDlg::OnAbout);
    onButton(IDC_MOVE_UP, &CMainDlg::OnMoveUp);
    onButton(IDC_MOVE_DOWN, &CMainDlg::OnMoveDown);
    onButton(IDC_DELETE, &CMainDlg::OnDeleteMovie);
    if (m_list) {
        m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CMainDlg::OnListRightClick, this);
        // A right click below the rows reaches the window as a context-menu request only.
        m_list->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
            int flags = 0;
            const wxPoint at = e.GetPosition();
            if (at == wxDefaultPosition || m_list->HitTest(m_list->ScreenToClient(at), flags) != wxNOT_FOUND) {
                e.Skip();
                return;
            }
            wxListEvent click(wxEVT_LIST_ITEM_RIGHT_CLICK, m_list->GetId());
            click.m_itemIndex = -1;
            OnListRightClick(click);
        });
    }
    // Movie property pages
    onButton(IDC_PROPERTY, &CMainDlg::OnMovieProperties);
    onMenu(ID_PROPERTY, &CMainDlg::OnMenuProperty);
    if (m_list)
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CMainDlg::OnListDoubleClick, this);
    Bind(wxEVT_CHAR_HOOK, &CMainDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainDlg::OnCloseWindow, this);
    // No button stands for Escape or Enter in this window.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
}

bool CMainDlg::OnInitDialog()
{
    if (!m_list || !m_gauge || !m_menuStyleText || !m_moviesSizeText || !m_tempDirText)
        return false;
    SetTitle(LoadString(IDS_MAIN_CAPTION));

    // The one menu builder; it lives as long as the process.
    static std::unique_ptr<CDVDMenuBuilder> builder;
    builder = std::make_unique<CDVDMenuBuilder>();
    g_builder = builder.get();

    // A GTK window has no system menu to extend, so the About item lives in the help menu only.
    if (m_hIcon.IsOk())
        SetIcons(m_hIcon);
    SetButtonImages();

    g_movieList = &m_rows;
    m_list->InsertColumn(0, LoadString(IDS_COL_NUMBER), wxLIST_FORMAT_LEFT, 0);
    m_list->InsertColumn(1, LoadString(IDS_COL_TRACK), wxLIST_FORMAT_LEFT, 50);
    m_list->InsertColumn(2, LoadString(IDS_COL_PREVIEW), wxLIST_FORMAT_LEFT, 110);
    m_list->InsertColumn(3, LoadString(IDS_COL_TITLE), wxLIST_FORMAT_LEFT, 240);
    m_list->InsertColumn(4, LoadString(IDS_COL_LENGTH), wxLIST_FORMAT_LEFT, 110);

    m_imageListOwner = std::make_unique<wxImageList>(ThumbnailImage::kWidth, ThumbnailImage::kHeight, false, 0);
    m_imageList = m_imageListOwner.get();
    m_list->SetImageList(m_imageList, wxIMAGE_LIST_SMALL);
    g_thumbnails = &m_thumbnails;

    m_strMoviesSize = LoadString(IDS_MOVIES_SIZE_START);
    m_strMenuStyle = wxString::Format(LoadString(IDS_MENU_STYLE_FORMAT), MenuStyleName(g_settings.layout));
    ShowTempFolder();
    UpdateData();

    // The tip of the day comes up before this window is first shown.
    CMainApp::ShowTipAtStartup();

    // Adding movies: the probe that the thumbnail worker reaches through this thread.
    g_videoEdit = &m_videoEdit;

    if (m_btnAdd)
        m_btnAdd->SetFocus();
    return true;
}

void CMainDlg::ShowTempFolder()
{
    m_tempFolder = g_settings.TempFolder();
    m_strTempDir = LoadString(IDS_TEMP_DIR_PREFIX) + wxString::FromUTF8(m_tempFolder);
}

void CMainDlg::UpdateData()
{
    m_menuStyleText->SetLabel(m_strMenuStyle);
    m_moviesSizeText->SetLabel(m_strMoviesSize);
    m_tempDirText->SetLabel(m_strTempDir);
}

void CMainDlg::SetButtonImages()
{
    struct Big {
        CImageButton* button;
        int icon;
    };
    for (const Big& b : {Big{m_btnAdd, IDI_ADD}, Big{m_btnMenu, IDI_MENU}, Big{m_btnBurn, IDI_BURN},
                         Big{m_btnSkin, IDI_SKIN}, Big{m_btnSetting, IDI_SETTING}, Big{m_btnHelp, IDI_HELP},
                         Big{m_btnHome, IDI_HOME}}) {
        if (!b.button)
            continue;
        b.button->SetTransparent(false);
        b.button->SetIcons(b.icon, 48, 48, b.icon, 48, 48);
        b.button->SetAlign(1, true);
    }
    struct Small {
        CImageButton* button;
        int icon;
        int tip;
    };
    for (const Small& s : {Small{m_btnMoveUp, IDI_MOVE_UP, IDS_TIP_MOVE_UP}, Small{m_btnMoveDown, IDI_MOVE_DOWN, IDS_TIP_MOVE_DOWN},
                           Small{m_btnDelete, IDI_DELETE, IDS_TIP_DELETE}, Small{m_btnProperty, IDI_PROPERTY, IDS_TIP_PROPERTY}}) {
        if (!s.button)
            continue;
        s.button->SetTransparent(false);
        s.button->SetIcons(s.icon, 16, 16, s.icon, 16, 16);
        s.button->SetTooltip(LoadString(s.tip), true);
    }
}

// ---- rows ----

void CMainDlg::SyncRows()
{
    std::vector<CMovieInfo*> rows;
    const int count = m_list->GetItemCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.push_back(reinterpret_cast<CMovieInfo*>(m_list->GetItemData(row)));
    m_rows.Assign(std::move(rows));
}

CMovieInfo* CMainDlg::GetRowMovie(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    return reinterpret_cast<CMovieInfo*>(m_list->GetItemData(row));
}

int CMainDlg::GetSelectedRow() const
{
    return (int)m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

int CMainDlg::AppendMovieRow(CMovieInfo* record)
{
    const int row = m_list->GetItemCount();
    m_list->InsertItem(row, wxString::Format("%d", row + 1));
    m_list->SetItem(row, 1, wxString::Format("%d", row + 1));
    m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(record));
    RewriteRow(row);
    m_dTotalSeconds += record->m_dDuration;
    SyncRows();
    return row;
}

void CMainDlg::RewriteRow(int row)
{
    const CMovieInfo* record = GetRowMovie(row);
    if (!record)
        return;
    m_list->SetItem(row, 3, wxString::FromUTF8(GetFileNamePart(record->m_strPath)));
    m_list->SetItem(row, 4, wxString::FromUTF8(FormatHMS((float)record->m_dDuration)));
    m_list->SetItemColumnImage(row, 2, record->m_nImageIndex);
}

void CMainDlg::RenumberRows()
{
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetItem(row, 1, wxString::Format("%d", row + 1));
}

void CMainDlg::SwapRows(int first, int second, int direction)
{
    const wxUIntPtr a = m_list->GetItemData(first);
    const wxUIntPtr b = m_list->GetItemData(second);
    m_list->SetItemPtrData(first, b);
    m_list->SetItemPtrData(second, a);
    RewriteRow(first);
    RewriteRow(second);
    SyncRows();

    const bool firstSelected = m_list->GetItemState(first, wxLIST_STATE_SELECTED) != 0;
    const bool secondSelected = m_list->GetItemState(second, wxLIST_STATE_SELECTED) != 0;
    // Deselect before select, so a single-selection list never drops the moved movie.
    if (!secondSelected)
        m_list->SetItemState(first, 0, wxLIST_STATE_SELECTED);
    if (!firstSelected)
        m_list->SetItemState(second, 0, wxLIST_STATE_SELECTED);
    if (secondSelected)
        m_list->SetItemState(first, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (firstSelected)
        m_list->SetItemState(second, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    m_list->EnsureVisible(direction == -1 ? first : second);
}

void CMainDlg::OnMoveUp()
{
    const int sel = GetSelectedRow();
    if (sel > 0)
        SwapRows(sel - 1, sel, -1);
    m_list->SetFocus();
}

void CMainDlg::OnMoveDown()
{
    const int sel = GetSelectedRow();
    if (sel >= 0 && sel < m_list->GetItemCount() - 1)
        SwapRows(sel, sel + 1, 1);
    m_list->SetFocus();
}

void CMainDlg::UpdateGauge()
{
    m_gauge->SetLength((int)std::trunc(m_dTotalSeconds));
}

void CMainDlg::OnDeleteMovie()
{
    const int sel = GetSelectedRow();
    if (sel < 0)
        return;
    CMovieInfo* record = GetRowMovie(sel);
    if (record)
        m_dTotalSeconds -= record->m_dDuration;
    UpdateGauge();
    Refresh(true);

    m_list->DeleteItem(sel);
    SyncRows();
    delete record;
    RenumberRows();
    UpdateSizeText();
}

void CMainDlg::UpdateSizeText()
{
    double sum = 0;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const CMovieInfo* record = GetRowMovie(row);
        struct stat st;
        // Sizes are 64-bit, so movies of 4 GiB and more count in full.
        if (record && ::stat(record->m_strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            sum += (double)st.st_size;
    }
    sum *= std::ldexp(1.0, -20);
    m_strMoviesSize = LoadString(IDS_MOVIES_SIZE_PREFIX) + wxString::FromUTF8(FormatTwoDecimals(sum)) + " MB ";
    UpdateData();
}

// ---- thumbnails ----

namespace {
wxBitmap ThumbnailBitmap(const ThumbnailImage& image)
{
    // wxImage takes the buffer over, so it gets its own copy.
    auto* data = static_cast<unsigned char*>(malloc(image.rgb.size()));
    std::copy(image.rgb.begin(), image.rgb.end(), data);
    return wxBitmap(wxImage(ThumbnailImage::kWidth, ThumbnailImage::kHeight, data));
}
} // namespace

int CMainDlg::AddThumbnail(const ThumbnailImage& image)
{
    m_imageList->Add(ThumbnailBitmap(image));
    // The list sizes its rows by its first picture: attached again, the rows take its height.
    if (m_imageList->GetImageCount() == 1)
        m_list->SetImageList(m_imageList, wxIMAGE_LIST_SMALL);
    return m_thumbnails.Add(image);
}

bool CMainDlg::ReplaceThumbnail(int index, const ThumbnailImage& image)
{
    if (!m_thumbnails.Replace(index, image))
        return false;
    m_imageList->Replace(index, ThumbnailBitmap(image));
    m_list->Refresh();
    return true;
}

// ---- skins ----

void CMainDlg::SetSkin(int index)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    g_settings.skin = index;
    if (index == 0) {
        CMainApp::m_bSkinActive = false;
        skin.RemoveDialogSkin();
        skin.RemoveWindowSkin(this);
        SetButtonImages();
        Refresh(true);
        return;
    }
    CMainApp::m_bSkinActive = true;
    skin.LoadSkin(GetAppDir() + CMainApp::SkinFileName(index));
    skin.SetDialogSkin(kDialogSection);
    skin.SetWindowSkin(this, kDialogSection);
    SetButtonImages();
}

void CMainDlg::OnSkinNone() { SetSkin(0); }
void CMainDlg::OnSkinDevior() { SetSkin(1); }
void CMainDlg::OnSkinXPlus() { SetSkin(2); }
void CMainDlg::OnSkinKromo() { SetSkin(3); }

// ---- context menus ----

void CMainDlg::ShowContextMenu(const MenuTemplate& tmpl)
{
    wxPoint pos = wxGetMousePosition();
    if (pos == wxPoint(-1, -1))
        pos = ClientToScreen(wxPoint(5, 5));
    std::unique_ptr<wxMenu> menu(CreateTemplateMenu(tmpl));
    wxWindow* owner = wxGetTopLevelParent(this);
    if (CMainApp::m_bSkinActive)
        CSkinEngine::Instance().TrackPopupMenu(menu.get(), 2, pos.x, pos.y, owner);
    else
        owner->PopupMenu(menu.get(), owner->ScreenToClient(pos));
}

void CMainDlg::OnListRightClick(wxListEvent& event)
{
    // The click lands on a row; like the desktop's lists, it selects that row first.
    if (event.GetIndex() >= 0)
        m_list->SetItemState(event.GetIndex(), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (GetSelectedRow() < 0)
        return;
    ShowContextMenu(g_menuRow);
}

void CMainDlg::OnSkinMenu() { ShowContextMenu(g_menuSkin); }
void CMainDlg::OnHelpMenu() { ShowContextMenu(g_menuHelp); }

// ---- help and support ----

void CMainDlg::OnHomePage()
{
    OpenUrl(wxString::FromUTF8(SupportValue("homepage")), 5);
}

void CMainDlg::OnTechSupport()
{
    OpenUrl(wxString::FromUTF8(SupportValue("mailto")), 5);
}

void CMainDlg::OnHelpContents()
{
    // The help opens as a dialog of its own: a separate window would sit behind this modal
    // window's input grab and could not be used.
    if (!m_help) {
        // The desktop's type database may call .htm files XHTML, which the help viewer would
        // show as plain text; its own table names them HTML.
        wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
        m_help = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE | wxHF_DIALOG | wxHF_MODAL);
        m_help->SetTitleFormat("OmbrelDVD Help - %s");
        m_help->AddBook(wxFileName(wxString::FromUTF8(GetAppDir() + "help/OmbrelDVD.hhp")));
    }
    m_help->Display(LoadString(IDS_HELP_TOPIC));
}

void CMainDlg::OnHelp()
{
    OnHelpContents();
}

void CMainDlg::OnTipOfTheDay()
{
    CMainApp::ShowTipOfTheDay();
}

void CMainDlg::OnAbout()
{
    CAboutDlg dlg;
    dlg.ShowModal();
}

// ---- closing ----

void CMainDlg::OnCloseWindow(wxCloseEvent& event)
{
    // Closing ends the program, and the rows are kept nowhere else: with movies in the list it
    // asks first. While a job runs (the window disabled, a grab or the burn dialog at work) the
    // close goes its usual way.
    const bool jobRuns = !IsEnabled() || IsGrabRunning() || g_burnDlg.load() != nullptr;
    if (event.CanVeto() && !jobRuns && m_list && m_list->GetItemCount() > 0 &&
        wxMessageBox(LoadString(IDS_MAIN_CLOSE_QUESTION), "OmbrelDVD", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                     this) != wxYES) {
        event.Veto();
        return;
    }
    event.Skip();
}

// ---- keyboard ----

void CMainDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // The window holds an evening's work in its rows: no key ends it, only the close box.
    // Escape is swallowed here so no default handling can turn it into a cancel.
    if (key == WXK_ESCAPE)
        return;
    if (key == WXK_F1 && !event.HasAnyModifiers()) {
        wxCommandEvent help(wxEVT_MENU, ID_HELP);
        help.SetEventObject(this);
        ProcessWindowEvent(help);
        return;
    }
    // Enter goes to the focused control: a button clicks, a row of the list opens its
    // properties as a double click does, anything else ignores it.
    event.Skip();
}
