// Renders a three-page menu into build/test-output/menu-pages/ for a person to look at.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "MenuRenderFixture.h"
#include "support/AuthoringJobRun.h"

namespace fs = std::filesystem;

namespace {

// A small landscape, different for every title: sky, sun, hills and their colours.
ThumbnailImage LandscapeThumbnail(int seed)
{
    ThumbnailImage t;
    // The sun's centre stays within x 15 to 64 and y 12 to 21, so its disc of radius 6 never
    // touches the picture's edge. Seed 3 gives 15 + 69 % 50 = 34 and 12 + 21 % 10 = 13.
    const double sunX = 15 + (seed * 23) % 50, sunY = 12 + (seed * 7) % 10;
    const double phase = seed * 1.3, warm = (seed % 4) / 3.0;
    for (int y = 0; y < ThumbnailImage::kHeight; ++y)
        for (int x = 0; x < ThumbnailImage::kWidth; ++x) {
            std::uint8_t* p = &t.rgb[(y * ThumbnailImage::kWidth + x) * 3];
            // The two waves add at most 10 either way, which keeps the ridge between rows 28 and
            // 48.
            const double hill = 38 + 7 * std::sin(x / 9.0 + phase) + 3 * std::sin(x / 3.7 + phase * 2);
            double r, g, b;
            if (y > hill) {
                // Darkens the ground with its depth below the ridge.
                const double shade = 1 - (y - hill) / 40.0;
                r = (40 + 80 * warm) * shade;
                g = (150 - 40 * warm) * shade;
                b = 50 * shade;
            } else {
                const double k = y / 40.0;
                r = 90 + 150 * warm * k + 40 * k;
                g = 150 + 40 * k - 40 * warm * k;
                b = 235 - 60 * warm * k;
                // Tested only in the sky branch, so a hill would cover the sun and not the
                // reverse.
                const double d = std::hypot(x - sunX, y - sunY);
                if (d < 6) {
                    r = 255;
                    g = 235;
                    b = 150;
                }
            }
            // The sky's red can pass 255: with warm at 1 and y at 40 it is 90 + 150 + 40 = 280.
            // Converting such a double to a byte without the clamp is undefined.
            p[0] = (std::uint8_t)std::clamp(r, 0.0, 255.0);
            p[1] = (std::uint8_t)std::clamp(g, 0.0, 255.0);
            p[2] = (std::uint8_t)std::clamp(b, 0.0, 255.0);
        }
    return t;
}

} // namespace

TEST_F(MenuRenderTest, ThreePageMenuIsWrittenForInspection)
{
    for (int i = 0; i < 14; ++i)
        thumbnails.Add(LandscapeThumbnail(i));
    AddTitles(14, 0, true);
    // Six titles a page puts the 14 on pages of 6, 6 and 2. The drawing below relies on page 3, so
    // a wrong count ends the test here.
    ASSERT_EQ(builder.m_pages.size(), 3u);
    builder.m_strHeader = "Summer Holidays 2024";
    builder.m_strFooter = "Family Films";
    builder.m_crBackground = RGB(20, 30, 70);
    builder.m_crHeader = RGB(255, 220, 120);
    builder.m_crFooter = RGB(200, 220, 255);
    builder.m_crHeaderShadow = RGB(0, 0, 0);
    builder.m_crFooterShadow = RGB(0, 0, 0);
    g_settings.headline = 1;
    g_settings.footline = 1;

    const std::string out = TestOutputDir("menu-pages");
    Canvas canvas;
    for (int page = 1; page <= 3; ++page) {
        builder.DrawPage(canvas.cr(), kWholeCanvas, page);
        canvas.SavePng(out + "page" + std::to_string(page) + ".png");
    }
    for (int type = 2; type <= 4; ++type) {
        builder.DrawButtonOverlay(canvas.cr(), type, kWholeCanvas, 2);
        canvas.SavePng(out + "page2-overlay" + std::to_string(type) + ".png");
    }
    const std::string work = JobWorkDir(env.TempPath());
    fs::create_directories(work);
    builder.RenderMenuImages(1, work);
    builder.RenderMenuImages(3, work);
    // The picture comes from the work folder the two calls above filled. Without
    // overwrite_existing the copy would throw when an earlier run left its output behind.
    fs::copy_file(work + "menu_background02.jpg", out + "page2.jpg",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(work + "button_highlighted02.png",
                  out + "page2-highlighted-reduced.png", fs::copy_options::overwrite_existing);
    // The crowded style: twelve buttons on a page.
    AddTitles(14, 2, true);
    builder.DrawPage(canvas.cr(), kWholeCanvas, 1);
    canvas.SavePng(out + "style12-page1.png");
    // Only the files' presence is checked; how the pages look is left to the viewer.
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(FileExists(out + "page" + std::to_string(page) + ".png"));
}
