// Renders a three-page menu into build/test-output/menu-pages/ for a person to look at.
#include <filesystem>

#include "MenuRenderFixture.h"

namespace fs = std::filesystem;

namespace {

// A smooth two-colour thumbnail with a diagonal stripe, different for every title.
ThumbnailImage GradientThumbnail(int seed)
{
    ThumbnailImage t;
    for (int y = 0; y < ThumbnailImage::kHeight; ++y)
        for (int x = 0; x < ThumbnailImage::kWidth; ++x) {
            std::uint8_t* p = &t.rgb[(y * ThumbnailImage::kWidth + x) * 3];
            const bool stripe = ((x + y + seed * 9) / 10) % 4 == 0;
            p[0] = (std::uint8_t)(stripe ? 240 : (seed * 53 + x * 2) % 256);
            p[1] = (std::uint8_t)(stripe ? 240 : (seed * 97 + y * 3) % 256);
            p[2] = (std::uint8_t)(stripe ? 240 : (seed * 31 + 128) % 256);
        }
    return t;
}

} // namespace

TEST_F(MenuRenderTest, ThreePageMenuIsWrittenForInspection)
{
    for (int i = 0; i < 14; ++i)
        thumbnails.Add(GradientThumbnail(i));
    AddTitles(14, 0, true);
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
    fs::create_directories(CDVDMenuBuilder::GetWorkDir());
    builder.RenderMenuImages(3);
    fs::copy_file(CDVDMenuBuilder::GetWorkDir() + "button_highlighted02.png",
                  out + "page2-highlighted-reduced.png", fs::copy_options::overwrite_existing);
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(FileExists(out + "page" + std::to_string(page) + ".png"));
}
