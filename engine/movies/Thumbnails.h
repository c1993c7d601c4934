// The movies' 80x60 thumbnails, indexed by the records' thumbnail image index. The engine
// draws menu buttons from it; the main window's image list mirrors it.
#pragma once

#include <cstdint>
#include <vector>

// A movie's picture as a 4:3 screen of square pixels shows it: a movie of another shape sits
// inside it at its own shape, between black bars.
struct ThumbnailImage {
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;
    static constexpr double kDisplayAspect = (double)kWidth / kHeight;
    // kHeight rows, top row first, each kWidth pixels of red, green, blue.
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kWidth * kHeight * 3, 0);
};

class CThumbnailList {
public:
    // Appends a picture and gives its index.
    int Add(const ThumbnailImage& image);
    // Replaces picture index; false when there is none.
    bool Replace(int index, const ThumbnailImage& image);
    // The picture, or null for an index that is -1 or unknown.
    const ThumbnailImage* Get(int index) const;
    int GetCount() const { return (int)m_images.size(); }
    void Clear() { m_images.clear(); }

private:
    std::vector<ThumbnailImage> m_images;
};

// The main window's list (null before it opens).
extern CThumbnailList* g_thumbnails;
