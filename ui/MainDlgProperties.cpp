// The main window's Property command: the property sheet of the selected movie.
#include <optional>

#include <wx/listctrl.h>
#include <wx/utils.h>

#include "engine/movies/MovieInfo.h"
#include "ui/MainDlg.h"
#include "ui/MoviePropertySheet.h"

void CMainDlg::OnMovieProperties() { RunMovieProperties(); }
void CMainDlg::OnMenuProperty() { RunMovieProperties(); }
void CMainDlg::OnListDoubleClick(wxListEvent&) { RunMovieProperties(); }

void CMainDlg::RunMovieProperties()
{
    const int row = GetSelectedRow();
    CMovieInfo* movie = GetRowMovie(row);
    if (!movie)
        return;
    // While the user works in the sheet, the movie is opened for the thumbnail its OK takes.
    m_videoEdit.PrepareGrab(movie->m_strPath);
    int result = wxID_CANCEL;
    {
        std::optional<wxBusyCursor> wait(std::in_place);
        CMoviePropertySheet sheet(movie);
        // The sheet takes the pointer's shape of its own while the user works in it.
        wait.reset();
        result = sheet.ShowModal();
    }
    if (result == wxID_OK) {
        wxBusyCursor wait;
        RefreshMovieRow(row);
    }
    // The opened movie, when Cancel or OK's grab left it, does not stay open.
    m_videoEdit.PrepareGrab(std::string());
    m_list->Refresh(true);
    m_list->SetFocus();
}

void CMainDlg::RefreshMovieRow(int row)
{
    // A new thumbnail at the record's thumbnail time, and the edited title in the Title column.
    RefreshThumbnail(row);
}
