/*
 * Stores thumbnails in a vector, a picture's position being its index, and defines the global list
 * pointers.
 */
#include "engine/movies/Thumbnails.h"

#include "engine/movies/MovieListView.h"

CThumbnailList* g_thumbnails = nullptr;
CMovieListView* g_movieList = nullptr;

int CThumbnailList::Add(const ThumbnailImage& image)
{
    m_images.push_back(image);
    return (int)m_images.size() - 1;
}

bool CThumbnailList::Replace(int index, const ThumbnailImage& image)
{
    if (index < 0 || index >= (int)m_images.size())
        return false;
    m_images[index] = image;
    return true;
}

// The pointer leads into the vector, so a later Add can invalidate it.
const ThumbnailImage* CThumbnailList::Get(int index) const
{
    if (index < 0 || index >= (int)m_images.size())
        return nullptr;
    return &m_images[index];
}
