// The program's one top-level window: the movie list with thumbnails, the disc time gauge,
// the status line and the toolbar. Closing it ends the program.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <wx/dialog.h>
#include <wx/iconbndl.h>

#include "engine/movies/MovieListView.h"
#include "engine/processes/ProcessFolder.h"
#include "engine/movies/Thumbnails.h"
#include "engine/movies/VideoEdit.h"

class CDiscTimeGauge;
class CImageButton;
class CMovieInfo;
class wxHtmlHelpController;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

// The engine's view of the list rows. The authoring progress worker reads it from its own
// thread, so it answers from a copy of the rows' records that the window keeps in step.
class CMovieRows : public CMovieListView {
public:
    int GetItemCount() const override;
    CMovieInfo* GetMovie(int row) const override;
    void Assign(std::vector<CMovieInfo*> rows);

private:
    mutable std::mutex m_mutex;
    std::vector<CMovieInfo*> m_rows;
};

class CMainDlg : public wxDialog {
public:
    CMainDlg();
    ~CMainDlg() override;

    // Whether the window and its controls were created.
    bool IsOk() const { return m_ok; }

    // Operations the other commands use.
    void SwapRows(int first, int second, int direction);
    void SetButtonImages();
    void UpdateSizeText();
    // Appends a row for the record, which the row owns from now on: number, track, the
    // record's thumbnail, the file name and the length; its duration joins the total.
    int AppendMovieRow(CMovieInfo* record);
    // The gauge from the running total.
    void UpdateGauge();
    // Thumbnails: the engine's list and the list control's images change together.
    int AddThumbnail(const ThumbnailImage& image);
    bool ReplaceThumbnail(int index, const ThumbnailImage& image);
    // The record of a row, or null.
    CMovieInfo* GetRowMovie(int row) const;
    int GetSelectedRow() const;
    // Shows the three status texts.
    void UpdateData();
    // Reads the temporary folder as a job reads it (CAppSettings::TempFolder) into the
    // window's text; UpdateData shows it.
    void ShowTempFolder();

    // Commands.
    void OnMoveUp();
    void OnMoveDown();
    void OnDeleteMovie();
    void OnSkinNone();
    void OnSkinDevior();
    void OnSkinXPlus();
    void OnSkinKromo();
    void OnHomePage();
    void OnTechSupport();
    // Settings dialog (MainDlgSettings.cpp), tip of the day, About box
    void OnSettings();
    void OnTipOfTheDay();
    void OnAbout();
    void OnHelpContents();
    // The standard Help command: the program's help book.
    void OnHelp();
    void OnSkinMenu();
    void OnHelpMenu();
    // Burn dialog (MainDlgBurn.cpp)
    void OnBurnDisc();
    void OnListRightClick(wxListEvent& event);
    // Menu designer (MainDlgDesignMenu.cpp)
    void OnDesignMenu();
    // Movie property pages (MainDlgProperties.cpp)
    void OnMovieProperties();
    void OnMenuProperty();
    void OnListDoubleClick(wxListEvent& event);
    void RunMovieProperties();
    void RefreshMovieRow(int row);
    // Adding movies, probing and thumbnails (MainDlgAddMovies.cpp)
    void OnAddMovies();
    void RefreshThumbnail(int row);
    void MakeThumbnail(const std::string& source, int width, int height, const std::string& target);
    void EnableMainWindow(bool enable);
    // The folder of this program's thumbnail files in the user's cache folder (MainDlgAddMovies.cpp).
    static CProcessFolder NewThumbnailFolder();

    wxHtmlHelpController* GetHelpController() const { return m_help.get(); }
    const CMovieRows& GetRows() const { return m_rows; }

    double m_dTotalSeconds = 0.0;
    CDiscTimeGauge* m_gauge = nullptr;
    CImageButton* m_btnProperty = nullptr;
    CImageButton* m_btnMoveUp = nullptr;
    CImageButton* m_btnMoveDown = nullptr;
    CImageButton* m_btnDelete = nullptr;
    CImageButton* m_btnHome = nullptr;
    wxListCtrl* m_list = nullptr;
    CImageButton* m_btnSkin = nullptr;
    CImageButton* m_btnSetting = nullptr;
    CImageButton* m_btnMenu = nullptr;
    CImageButton* m_btnHelp = nullptr;
    CImageButton* m_btnBurn = nullptr;
    CImageButton* m_btnAdd = nullptr;
    CVideoEdit m_videoEdit; // the movie probe (placeholder control 1022)
    wxString m_strMenuStyle;
    wxString m_strMoviesSize;
    wxString m_strTempDir;
    std::string m_tempFolder; // the temporary folder, as the window last read it
    wxIconBundle m_hIcon;
    wxImageList* m_imageList = nullptr;
    CThumbnailList m_thumbnails;
    CProcessFolder m_thumbnailFolder = NewThumbnailFolder();

private:
    bool OnInitDialog();
    void DoDataExchange();
    void BindCommands();
    void SyncRows();
    void RenumberRows();
    void RewriteRow(int row);
    void SetSkin(int index);
    void ShowContextMenu(const struct MenuTemplate& menu);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(class wxCloseEvent& event);

    bool m_ok = false;
    wxWindow* m_menuStyleText = nullptr;
    wxWindow* m_moviesSizeText = nullptr;
    wxWindow* m_tempDirText = nullptr;
    CMovieRows m_rows;
    std::unique_ptr<wxHtmlHelpController> m_help;
    std::unique_ptr<wxImageList> m_imageListOwner;
};
