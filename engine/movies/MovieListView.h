// The engine's view of the main window's movie list: the rows in disc order, each with its
// movie record. The main window provides it; the authoring progress worker reads it.
#pragma once

class CMovieInfo;

class CMovieListView {
public:
    virtual ~CMovieListView() = default;
    virtual int GetItemCount() const = 0;
    // The record of a row, or null for a row that does not exist (any more).
    virtual CMovieInfo* GetMovie(int row) const = 0;
};

extern CMovieListView* g_movieList;
