// What a viewer sees of the menu: a whole folder job on ring movies of every shape, its menu
// read back from VIDEO_TS.VOB and decoded as a player shows a 4:3 picture (768x576). Every
// thumbnail's ring is round and its picture has its movie's shape inside the box; on the page
// with "Previous" a footer of nearly full width keeps clear of the label.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "burn/BurnJob.h"
#include "burn/BurningKit.h"
#include "engine/settings/AppSettings.h"
#include "engine/pictures/BmpFile.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/MessageBox.h"
#include "engine/pictures/PictureFit.h"
#include "engine/menu/TextDrawing.h"
#include "engine/movies/VideoEdit.h"
#include "support/DiscReading.h"
#include "support/InterfaceThread.h"
#include "support/MovieRows.h"
#include "support/RingMovies.h"
#include "support/RingShape.h"
#include "support/TestEnv.h"
#include "support/UnattendedJobView.h"

#include <cairo.h>

namespace fs = std::filesystem;

namespace {

// The job's window: its log lines, message boxes answered, Yes to every question.
class LogView : public UnattendedJobView {
public:
    void Report(const std::string& text, int, int, int) override
    {
        OnInterfaceThread([&](bool) { lines.push_back(text); });
    }
    void MessageBox(const std::string& text, bool) override { lines.push_back("box: " + text); }

    std::string Dump() const
    {
        std::string out;
        for (const std::string& l : lines)
            out += l + "\n";
        return out;
    }
    std::vector<std::string> lines;
};

// The thumbnail the main window takes of a movie when it is added: the grab at the thumbnail's
// size, made a thumbnail file and read back.
ThumbnailImage GrabbedThumbnail(CVideoEdit& probe, const std::string& movie, const std::string& bitmap)
{
    ThumbnailImage image;
    RgbPicture picture;
    EXPECT_TRUE(probe.Probe(movie).error.empty()) << movie;
    EXPECT_TRUE(probe.GrabFrameToBmp(movie, 0.0, bitmap, ThumbnailImage::kWidth, ThumbnailImage::kHeight)) << movie;
    EXPECT_TRUE(MakeThumbnailFile(bitmap, ThumbnailImage::kWidth, ThumbnailImage::kHeight, bitmap));
    if (LoadBmpPicture(bitmap, picture) && picture.width == ThumbnailImage::kWidth &&
        picture.height == ThumbnailImage::kHeight)
        image.rgb = picture.rgb;
    return image;
}

// A footer text of 290 to 300 pixels in the builder's footer font: it fits the footer's whole
// width at its full height.
std::string NearlyFullFooter(const CDVDMenuBuilder& builder)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(surface);
    CCanvasFont font(builder.m_lfFooter);
    std::string text;
    for (const char* word = "Family holidays "; MeasureText(cr, text, font).cx < 290; ++word) {
        if (!*word)
            word = "Family holidays ";
        text += *word;
    }
    const int width = MeasureText(cr, text, font).cx;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_LE(width, 300) << text;
    return text;
}

// The menu pictures of VIDEO_TS.VOB decoded and shown as a player shows them: each picture
// scaled by its pixel shape. Frames of width x height, RGB.
struct ShownMenus {
    int width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> frames;
};

ShownMenus DecodeMenus(const std::string& vob, const std::string& scratch)
{
    ShownMenus shown;
    const std::string raw = scratch + "/menus.rgb";
    const std::string size = Capture("ffmpeg -nostdin -v error -i " + ShellQuote(vob) +
                                     " -map 0:v:0 -vf 'scale=iw*sar:ih,setsar=1' -f rawvideo -pix_fmt rgb24 -y " +
                                     ShellQuote(raw) + " && ffprobe -v error -select_streams v:0 -show_entries "
                                     "stream=width,height -of csv=p=0 " + ShellQuote(vob));
    // The stored size; shown 16/15 wider when the stream says 4:3.
    if (std::sscanf(size.c_str(), "%d,%d", &shown.width, &shown.height) != 2)
        return shown;
    const std::string bytes = ReadWholeFile(raw);
    shown.width = (int)std::lround(shown.width * kMenuPixelAspect);
    const std::size_t frame = (std::size_t)shown.width * shown.height * 3;
    if (frame == 0 || bytes.size() % frame != 0)
        return ShownMenus{};
    for (std::size_t at = 0; at < bytes.size(); at += frame)
        shown.frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frame);
    return shown;
}

// The columns of rows [top, bottom) of a frame in which something light is drawn.
std::vector<bool> LitColumns(const ShownMenus& m, const std::vector<std::uint8_t>& frame, int top, int bottom)
{
    std::vector<bool> lit(m.width, false);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < m.width; ++x) {
            const std::uint8_t* p = &frame[((std::size_t)y * m.width + x) * 3];
            if ((p[0] + p[1] + p[2]) / 3 > 80)
                lit[x] = true;
        }
    return lit;
}

TEST(MenuShapeOnDisc, RingsStayRoundInEveryThumbnailAndTheFooterKeepsClearOfPrevious)
{
    TestEnv env;
    const RingMovies& rings = TestRingMovies();
    ASSERT_FALSE(rings.folder.empty());
    PublishedJobInput input;
    LogView view;
    g_burnDlg = &view;
    SetMessageBoxHandler([&view](const std::string& text) { view.lines.push_back("box: " + text); });
    BurningKit::SetScanRealDrives(false);
    ASSERT_EQ(BurningKit::Initialize(true), 0);

    // Every shape on page 1 and once more, with the DVD-ready movie, on page 2 of the 6-button
    // style.
    std::vector<RingMovie> titles = rings.All();
    titles.push_back(rings.narrowReadyMpeg);
    titles.push_back(rings.wideAnamorphicMpeg);
    CVideoEdit probe;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        CMovieInfo& movie = input.Add(titles[i].path, "Ring " + std::to_string(i + 1), 0);
        input.thumbnails.Replace(movie.m_nImageIndex,
                                 GrabbedThumbnail(probe, titles[i].path, env.Root() + "/thumbnail.bmp"));
    }
    g_settings.layout = 0;
    input.builder->m_strFooter = NearlyFullFooter(*input.builder);

    {
        CBurnJob job(view);
        DriveEntry entry;
        entry.nImage = 1;
        entry.nDevice = DriveEntry::kTempFolder;
        entry.strText = wxString::FromUTF8(g_settings.temppath);
        job.OnStart(&entry);
    }
    BurningKit::DeInitialize();
    SetMessageBoxHandler(nullptr);
    g_burnDlg = nullptr;
    ASSERT_FALSE(view.lines.empty());
    ASSERT_EQ(view.lines.back(), "Successfully complete") << view.Dump();
    EXPECT_EQ(ReadTitles(g_settings.temppath).size(), titles.size());

    const std::string vob = g_settings.temppath + "/VIDEO_TS/VIDEO_TS.VOB";
    const ShownMenus menus = DecodeMenus(vob, env.Root());
    // The first and the last picture, for a person to look at.
    const std::string out = TestOutputDir("menu-shape");
    RunShell("ffmpeg -nostdin -v error -y -i " + ShellQuote(vob) + " -map 0:v:0 -vf 'scale=iw*sar:ih' -frames:v 1 " +
             ShellQuote(out + "page1.png") + " -map 0:v:0 -vf 'scale=iw*sar:ih' -update 1 " +
             ShellQuote(out + "page2.png"));
    ASSERT_EQ(menus.width, 768);
    ASSERT_EQ(menus.height, 576);
    ASSERT_GE(menus.frames.size(), 2u);
    // Page 1 comes first, page 2 last.
    const std::vector<std::uint8_t>& page1 = menus.frames.front();
    const std::vector<std::uint8_t>& page2 = menus.frames.back();

    for (std::size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(std::string(titles[i].what) + ", title " + std::to_string(i + 1));
        const MenuLayoutEntry& e = input.builder->m_layout.GetEntry((int)i % 6);
        // The box as the screen shows it.
        const int left = (int)std::ceil(e.thumbX * kMenuPixelAspect);
        const int right = (int)std::floor((e.thumbX + e.thumbCx) * kMenuPixelAspect);
        const std::vector<std::uint8_t>& frame = i < 6 ? page1 : page2;
        const RingShape shape = MeasureRing(frame.data(), menus.width, left, e.thumbY, right - left, e.thumbCy);
        ASSERT_TRUE(shape.found) << shape;
        EXPECT_NEAR(shape.ringAspect, 1.0, 0.05) << shape;
        EXPECT_NEAR(shape.PictureAspect() / titles[i].displayAspect, 1.0, 0.05) << shape;
        // The picture is as wide as the box, and as tall as its shape lets it be.
        EXPECT_NEAR(shape.right - shape.left, right - left, 3) << shape;
        EXPECT_NEAR(shape.left + shape.right, left + right, 3) << shape;
        EXPECT_NEAR(shape.top + shape.bottom, 2 * e.thumbY + e.thumbCy, 3) << shape;
    }

    // Page 2: "Previous" from x 85 on, then at least 6 dark columns before the footer.
    const std::vector<bool> lit = LitColumns(menus, page2, 480, 540);
    int x = 0;
    while (x < menus.width && !lit[x])
        ++x;
    EXPECT_NEAR(x, 80 * kMenuPixelAspect, 4) << "Previous starts";
    // The label's letters stand closer than 6 columns; the end of the label is the first gap of 6.
    int labelEnd = -1, footerStart = -1;
    for (int dark = 0; x < menus.width && footerStart < 0; ++x) {
        if (lit[x]) {
            if (labelEnd >= 0)
                footerStart = x;
            dark = 0;
        } else if (++dark == 6 && labelEnd < 0) {
            labelEnd = x - 5;
        }
    }
    ASSERT_GT(labelEnd, 0);
    ASSERT_GT(footerStart, 0);
    EXPECT_GE(footerStart - labelEnd, 6) << "Previous ends at " << labelEnd << ", the footer starts at " << footerStart;
    EXPECT_LT(labelEnd, 220 * kMenuPixelAspect);
    EXPECT_LT(footerStart, 330 * kMenuPixelAspect) << "the footer is there";
}

} // namespace
