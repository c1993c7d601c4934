// The movie list as the engine and the job see it, without the main window: movie records in
// disc order, each with a thumbnail of its own in a test's thumbnail list; and all that a job
// reads, published while it lives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/movies/Thumbnails.h"

class MovieRows : public CMovieListView {
public:
    std::vector<std::unique_ptr<CMovieInfo>> rows;
    int GetItemCount() const override { return (int)rows.size(); }
    CMovieInfo* GetMovie(int row) const override
    {
        return row >= 0 && row < (int)rows.size() ? rows[row].get() : nullptr;
    }

    // A new last row for the movie at path, with an even grey thumbnail added to thumbnails.
    CMovieInfo& Add(const std::string& path, const std::string& title, CThumbnailList& thumbnails, std::uint8_t grey)
    {
        auto movie = std::make_unique<CMovieInfo>();
        movie->m_strPath = path;
        movie->m_strTitle = title;
        ThumbnailImage image;
        std::fill(image.rgb.begin(), image.rgb.end(), grey);
        movie->m_nImageIndex = thumbnails.Add(image);
        rows.push_back(std::move(movie));
        return *rows.back();
    }
};

// Rows, thumbnails and a menu builder, published as g_movieList, g_thumbnails and g_builder
// from construction to destruction.
struct PublishedJobInput {
    PublishedJobInput() : builder(std::make_unique<CDVDMenuBuilder>())
    {
        g_builder = builder.get();
        g_movieList = &rows;
        g_thumbnails = &thumbnails;
    }
    ~PublishedJobInput()
    {
        g_builder = nullptr;
        g_movieList = nullptr;
        g_thumbnails = nullptr;
    }
    PublishedJobInput(const PublishedJobInput&) = delete;
    PublishedJobInput& operator=(const PublishedJobInput&) = delete;
    // A new last row; see MovieRows::Add.
    CMovieInfo& Add(const std::string& path, const std::string& title, std::uint8_t grey)
    {
        return rows.Add(path, title, thumbnails, grey);
    }

    MovieRows rows;
    CThumbnailList thumbnails;
    std::unique_ptr<CDVDMenuBuilder> builder;
};
