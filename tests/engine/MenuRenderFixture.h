// A menu builder with titles and thumbnails, a 720x576 canvas and pixel helpers for the menu
// rendering tests.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/menu/TextDrawing.h"
#include "engine/movies/Thumbnails.h"
#include "support/TestEnv.h"

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// An image surface of the canvas format with pixel access.
class Canvas {
public:
    explicit Canvas(int width = 720, int height = 576)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          m_cr(cairo_create(m_surface))
    {
    }
    ~Canvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return m_cr; }
    cairo_surface_t* surface() const { return m_surface; }
    int Width() const { return cairo_image_surface_get_width(m_surface); }
    int Height() const { return cairo_image_surface_get_height(m_surface); }

    void Fill(Rgb c)
    {
        cairo_save(m_cr);
        cairo_set_source_rgb(m_cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    }
    // A different colour in every pixel, so any drawing shows.
    void FillPattern()
    {
        cairo_surface_flush(m_surface);
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                Row(y)[x] = (std::uint32_t)((x * 7 + y * 13) & 0xFF) << 16 |
                            (std::uint32_t)((x * 3) & 0xFF) << 8 | (std::uint32_t)(y & 0xFF);
        cairo_surface_mark_dirty(m_surface);
    }
    Rgb At(int x, int y) const
    {
        cairo_surface_flush(m_surface);
        const std::uint32_t v = Row(y)[x];
        return Rgb{(int)(v >> 16 & 0xFF), (int)(v >> 8 & 0xFF), (int)(v & 0xFF)};
    }
    std::vector<std::uint32_t> Pixels() const
    {
        cairo_surface_flush(m_surface);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                out.push_back(Row(y)[x] & 0xFFFFFF);
        return out;
    }
    void CopyFrom(const Canvas& other)
    {
        cairo_save(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(m_cr, other.m_surface, 0, 0);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    }
    void SavePng(const std::string& path) const { cairo_surface_write_to_png(m_surface, path.c_str()); }

    // Smallest rectangle (right, bottom excluded) inside area holding the pixels that match;
    // an empty RECT when none does.
    RECT Box(const RECT& area, const std::function<bool(Rgb)>& match) const
    {
        RECT box{1 << 20, 1 << 20, -1, -1};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (match(At(x, y))) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box.right < 0 ? RECT{} : box;
    }
    int Count(const RECT& area, const std::function<bool(Rgb)>& match) const
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += match(At(x, y)) ? 1 : 0;
        return n;
    }
    // Pixels of area that differ from the other canvas.
    int Differences(const Canvas& other, const RECT& area) const
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += At(x, y) == other.At(x, y) ? 0 : 1;
        return n;
    }

private:
    std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(m_surface) +
                                                (std::size_t)y * cairo_image_surface_get_stride(m_surface));
    }
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

inline bool NotBlack(Rgb c) { return c.r || c.g || c.b; }
inline const RECT kWholeCanvas{0, 0, 720, 576};

// A thumbnail in four quadrants of the given colours (top left, top right, bottom left,
// bottom right).
inline ThumbnailImage QuadrantThumbnail(Rgb tl, Rgb tr, Rgb bl, Rgb br)
{
    ThumbnailImage t;
    for (int y = 0; y < ThumbnailImage::kHeight; ++y)
        for (int x = 0; x < ThumbnailImage::kWidth; ++x) {
            const Rgb c = y < 30 ? (x < 40 ? tl : tr) : (x < 40 ? bl : br);
            std::uint8_t* p = &t.rgb[(y * ThumbnailImage::kWidth + x) * 3];
            p[0] = (std::uint8_t)c.r;
            p[1] = (std::uint8_t)c.g;
            p[2] = (std::uint8_t)c.b;
        }
    return t;
}

// The one builder and thumbnail list of a test, with the program folder's layout.
class MenuRenderTest : public ::testing::Test {
protected:
    MenuRenderTest()
    {
        g_builder = &builder;
        g_thumbnails = &thumbnails;
    }
    ~MenuRenderTest() override
    {
        g_builder = nullptr;
        g_thumbnails = nullptr;
    }

    // Adds count titles "Movie 1" ... in the given style; title k uses thumbnail k - 1 when
    // withThumbnails, else none (-1).
    void AddTitles(int count, int style = 0, bool withThumbnails = false)
    {
        builder.RemoveAll();
        builder.LoadLayout(style);
        for (int i = 0; i < count; ++i) {
            CMovieInfo movie;
            movie.m_strPath = env.Root() + "/movie" + std::to_string(i + 1) + ".mpg";
            movie.m_strTitle = "Movie " + std::to_string(i + 1);
            movie.m_nImageIndex = withThumbnails ? i : -1;
            builder.AddTitle(movie, i);
        }
        builder.ApplyLayout(style);
    }
    // Only the texts and lines a test names: no header, footer, lines or shadows.
    void PlainPage()
    {
        builder.m_strHeader.clear();
        builder.m_strFooter.clear();
        builder.m_bHeaderShadow = 0;
        builder.m_bFooterShadow = 0;
        g_settings.headline = 0;
        g_settings.footline = 0;
    }

    TestEnv env;
    CDVDMenuBuilder builder;
    CThumbnailList thumbnails;
};
