// Whole authoring jobs with the real DVD tools on small generated movies, checked with real
// DVD readers: lsdvd for the titles and their lengths, dvdunauthor for the menus, their
// buttons and the buttons' commands. Runs inside the application's event loop, with a
// progress sink whose worker reports wait for the user-interface thread, as the burn
// dialog's do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/thread.h>

#include "burn/JobToolFolder.h"
#include "burn/ToolFiles.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/DiscVideoRate.h"
#include "engine/MessageBox.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/ProgressSink.h"
#include "engine/processes/ShellQuote.h"
#include "engine/movies/TitleStreams.h"
#include "engine/movies/Thumbnails.h"
#include "engine/Utilities.h"
#include "support/AuthoringJobRun.h"
#include "support/DiscReading.h"
#include "support/InterfaceThread.h"
#include "support/MovieFixtures.h"
#include "support/MovieRows.h"
#include "support/RecordingSink.h"
#include "support/TestEnv.h"
#include "tests/burn/DvdAttributes.h"

namespace fs = std::filesystem;

namespace {

// Like the burn dialog: a report from a worker is carried out on the user-interface thread,
// and the worker waits until it has been.
class InterfaceThreadSink : public CProgressSink {
public:
    void Report(const std::string& text, int percent, int mode, int colour) override
    {
        OnInterfaceThread([&](bool onMain) { reports.push_back({text, percent, mode, colour, onMain}); });
    }
    std::vector<::Report> reports; // touched on the user-interface thread only
};

struct DiscButton {
    std::string name;
    std::string command;
};

// The menus of the video manager with their buttons, as dvdunauthor writes them back out.
std::vector<std::vector<DiscButton>> ReadVmgmMenus(const std::string& dvdFolder, const std::string& scratch)
{
    fs::create_directories(scratch);
    RunShell("cd " + ShellQuote(scratch) + " && dvdunauthor " + ShellQuote(dvdFolder) + " >/dev/null 2>&1");
    const std::string xml = ReadWholeFile(scratch + "/dvdauthor.xml");
    std::vector<std::vector<DiscButton>> menus;
    std::size_t vmgm = xml.find("<vmgm");
    std::size_t vmgmEnd = xml.find("</vmgm>");
    if (vmgm == std::string::npos || vmgmEnd == std::string::npos)
        return menus;
    const std::string part = xml.substr(vmgm, vmgmEnd - vmgm);
    const std::regex pgc(R"re(<pgc[\s\S]*?</pgc>)re");
    const std::regex button(R"re(<button name="([^"]*)"[^>]*>([\s\S]*?)</button>)re");
    for (std::sregex_iterator it(part.begin(), part.end(), pgc), end; it != end; ++it) {
        const std::string body = it->str();
        std::vector<DiscButton> buttons;
        for (std::sregex_iterator b(body.begin(), body.end(), button); b != end; ++b) {
            std::string cmd = (*b)[2];
            cmd = std::regex_replace(cmd, std::regex(R"re(^\s+|\s+$)re"), "");
            buttons.push_back({(*b)[1], cmd});
        }
        menus.push_back(buttons);
    }
    return menus;
}

ThumbnailImage Thumbnail(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    ThumbnailImage image;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        image.rgb[i] = r;
        image.rgb[i + 1] = g;
        image.rgb[i + 2] = b;
    }
    return image;
}

// What dvdauthor says of the job's dvd.xml, authored once more into a folder of its own: the
// job's run prints to the terminal, this one is captured.
std::string AuthorAgain(const std::string& temp, const std::string& scratch)
{
    fs::remove_all(scratch);
    return Capture("cd /tmp; VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuote(scratch) + " -x " +
                   ShellQuote(JobWorkDir(temp) + "dvd.xml") + " 2>&1");
}

// Lines of dvdauthor's output that say a menu or a title did not fit its attributes: any
// "attempt to update", and any aspect it cannot read.
std::string AttributeWarnings(const std::string& output)
{
    std::string out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("attempt to update") != std::string::npos ||
            line.find("unknown mpeg2 aspect") != std::string::npos)
            out += line + "\n";
    return out;
}

// Each title's picture as lsdvd reads it from the authored disc.
struct TitlePicture {
    int width, height;
    std::string aspect, format;
};

std::vector<TitlePicture> ReadTitlePictures(const std::string& dvd)
{
    const std::string out = Capture("lsdvd -v " + ShellQuote(dvd) + " 2>/dev/null");
    std::vector<TitlePicture> pictures;
    const std::regex line(R"re(Format: (\w+), Aspect ratio: ([\d/]+), Width: (\d+), Height: (\d+))re");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        pictures.push_back({std::stoi((*it)[3]), std::stoi((*it)[4]), (*it)[2], (*it)[1]});
    return pictures;
}

// The channels of each title's sound tracks, as lsdvd reads them.
std::vector<int> ReadAudioChannels(const std::string& dvd)
{
    const std::string out = Capture("lsdvd -a " + ShellQuote(dvd) + " 2>/dev/null");
    std::vector<int> channels;
    const std::regex line(R"re(Audio: \d+, .*Frequency: 48000, .*Channels: (\d+))re");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        channels.push_back(std::stoi((*it)[1]));
    return channels;
}

// The information files of a disc with 4:3 PAL menus and one PAL title set of that shape.
void ExpectPalMenusAndOneTitleSet(const DiscAttributes& disc, bool wide)
{
    ASSERT_TRUE(disc.opened);
    EXPECT_TRUE(disc.managerMenus.pal);
    EXPECT_FALSE(disc.managerMenus.wide);
    ASSERT_EQ(disc.titleSets.size(), 1u);
    ASSERT_EQ(disc.titleSetMenus.size(), 1u);
    EXPECT_EQ(disc.titleSets[0].wide, wide);
    EXPECT_TRUE(disc.titleSets[0].pal);
}

class EndToEndDiscTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        movies = &TestMovies();
        builder = std::make_unique<CDVDMenuBuilder>();
        g_builder = builder.get();
        g_movieList = &rows;
        g_thumbnails = &thumbnails;
        g_burnDlg = &sink;
        SetMessageBoxHandler([this](const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override
    {
        g_burnDlg = nullptr;
        g_builder = nullptr;
        g_movieList = nullptr;
        g_thumbnails = nullptr;
        SetMessageBoxHandler(nullptr);
    }

    void AddMovie(const std::string& path, const std::string& title)
    {
        auto movie = std::make_unique<CMovieInfo>();
        movie->m_strPath = path;
        movie->m_strTitle = title;
        const int n = (int)rows.rows.size();
        movie->m_nImageIndex = thumbnails.Add(Thumbnail(40 * n % 256, 200, 255 - 30 * n % 256));
        rows.rows.push_back(std::move(movie));
    }

    // What the burn dialog's Start does up to the authoring run, then the run itself and the
    // removal of the tools.
    // beforeAuthoring runs once the job's folders, pictures and tools are in place.
    bool RunJob(int layout, const std::function<void()>& beforeAuthoring = {})
    {
        const std::string work = temp + "/TEMP";
        builder->RemoveAll();
        builder->LoadLayout(layout);
        for (int i = 0; i < rows.GetItemCount(); ++i)
            builder->AddTitle(*rows.GetMovie(i), i);
        builder->ApplyLayout(layout);
        DeleteFolderTree(work);
        DeleteFolderTree(temp + "/AUDIO_TS");
        DeleteFolderTree(temp + "/VIDEO_TS");
        MakeDirPath(work);
        for (int kind = 1; kind <= 4; ++kind)
            builder->RenderMenuImages(kind, JobWorkDir(temp));
        CJobToolFolder tools;
        std::string cause;
        toolsWritten = tools.Make(cause) && CToolFiles::ExtractTools(tools.Path(), false);
        toolFolder = tools.Path();
        if (beforeAuthoring)
            beforeAuthoring();
        AuthoringJobFiles files;
        files.toolFolder = tools.Path();
        files.discBytes = discBytes;
        const bool ok = RunAuthoringJob(*builder, temp, sink, &rows, files);
        CToolFiles::ExtractTools(tools.Path(), true);
        fs::current_path(env.Root()); // out of the tool folder, which goes now
        return ok;
    }

    std::vector<int> MenuPercents() const
    {
        std::vector<int> out;
        for (const Report& r : sink.reports)
            if (r.text == "Generate Menu..." && r.mode == 2)
                out.push_back(r.percent);
        return out;
    }

    bool HasReport(const Report& want) const
    {
        for (const Report& r : sink.reports)
            if (r.text == want.text && r.percent == want.percent && r.mode == want.mode &&
                r.colour == want.colour && r.onMainThread == want.onMainThread)
                return true;
        return false;
    }

    std::string Dump() const
    {
        std::string out;
        for (const Report& r : sink.reports) {
            std::ostringstream s;
            s << r << "\n";
            out += s.str();
        }
        return out;
    }

    TestEnv env;
    std::string temp = env.TempPath(); // the job's temporary folder
    const MovieFixtures* movies = nullptr;
    std::unique_ptr<CDVDMenuBuilder> builder;
    MovieRows rows;
    CThumbnailList thumbnails;
    InterfaceThreadSink sink;
    std::vector<std::string> messages;
    bool toolsWritten = false;
    std::string toolFolder; // the last job's
    double discBytes = (double)kDvdCapacityBytes; // what the jobs' disc holds
};

TEST_F(EndToEndDiscTest, ThreeKindsOfMovieMakeAPlayableDisc)
{
    AddMovie(movies->dvdMpeg, "Ready");
    AddMovie(movies->plainMpeg, "Plain MPEG");
    AddMovie(movies->avi, "AVI clip");
    ASSERT_TRUE(RunJob(0)) << Dump() << ReadWholeFile(TraceLogPath());
    EXPECT_TRUE(toolsWritten);
    EXPECT_TRUE(messages.empty());

    // One page: a third of the menu work per step.
    EXPECT_EQ(MenuPercents(), (std::vector<int>{33, 66, 100})) << Dump();
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_EQ(sink.reports.front().text, "Generate Menu...");
    // The two movies that are not DVD-ready were converted, reporting from the worker.
    EXPECT_TRUE(HasReport({"Loading " + movies->plainMpeg, 0, 2, 1, false})) << Dump();
    EXPECT_TRUE(HasReport({"Loading " + movies->avi, 0, 2, 1, false})) << Dump();
    EXPECT_FALSE(HasReport({"Loading " + movies->dvdMpeg, 0, 2, 1, false})) << Dump();
    EXPECT_TRUE(HasReport({"Create DVD structure...", 0, 2, 1, false})) << Dump();

    EXPECT_TRUE(FileExists(temp + "/(OmbrelFixedDVD)plain.mpg"));
    EXPECT_TRUE(FileExists(temp + "/(OmbrelFixedDVD)clip.mpg"));
    EXPECT_FALSE(FileExists(temp + "/(OmbrelFixedDVD)dvd_ready.mpg"));

    const std::vector<DiscTitle> titles = ReadTitles(temp);
    ASSERT_EQ(titles.size(), 3u) << Capture("lsdvd " + ShellQuote(temp) + " 2>&1");
    const double lengths[] = {movies->dvdSeconds, movies->plainSeconds, movies->aviSeconds};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(titles[i].seconds, lengths[i], 0.6) << "title " << i + 1;

    const auto menus = ReadVmgmMenus(temp, env.Root() + "/unauthor");
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(menus[0][i].command.find("jump title " + std::to_string(i + 1)), std::string::npos)
            << menus[0][i].command;
    // The job's tool folder is gone again.
    EXPECT_FALSE(toolFolder.empty());
    EXPECT_FALSE(fs::exists(toolFolder));
}

// The menus are 4:3 pictures and say so everywhere a player looks: in their MPEG-2 stream, in
// the video manager's information file, and beside a 4:3 title set; dvdauthor, whose output
// the job's trace log holds, reads their aspect without a complaint.
TEST_F(EndToEndDiscTest, MenusAre4By3InTheirStreamAndTheInformationFiles)
{
    for (int i = 0; i < 7; ++i) // two menu pages
        AddMovie(i == 3 ? movies->avi : movies->dvdMpeg, "Title " + std::to_string(i + 1));
    ASSERT_TRUE(RunJob(0)) << Dump();
    const std::string videoTs = temp + "/VIDEO_TS";

    const std::string trace = ReadWholeFile(TraceLogPath());
    ASSERT_NE(trace.find("STAT: Processing " + JobWorkDir(temp) + "menu02.mpg"), std::string::npos)
        << trace;
    EXPECT_EQ(AttributeWarnings(trace), "") << trace;

    const std::string stream = Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                       "stream=codec_name,width,height,display_aspect_ratio -of default=nw=1 " +
                                       ShellQuote(videoTs + "/VIDEO_TS.VOB"));
    EXPECT_EQ(stream, "codec_name=mpeg2video\nwidth=720\nheight=576\ndisplay_aspect_ratio=4:3\n");

    const DiscAttributes disc = ReadDiscAttributes(temp);
    ASSERT_NO_FATAL_FAILURE(ExpectPalMenusAndOneTitleSet(disc, false));
    EXPECT_FALSE(disc.titleSetMenus[0].wide);
}

TEST_F(EndToEndDiscTest, SevenTitlesMakeTwoMenuPagesLinkedBothWays)
{
    for (int i = 0; i < 7; ++i)
        AddMovie(movies->dvdMpeg, "Title " + std::to_string(i + 1));
    ASSERT_TRUE(RunJob(0)) << Dump();
    EXPECT_EQ(MenuPercents(), (std::vector<int>{16, 33, 50, 66, 83, 100}));

    EXPECT_EQ(ReadTitles(temp).size(), 7u);
    const auto menus = ReadVmgmMenus(temp, env.Root() + "/unauthor");
    ASSERT_EQ(menus.size(), 2u);
    // Page 1: six titles and Next Page; page 2: the seventh title and Previous.
    ASSERT_EQ(menus[0].size(), 7u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(menus[0][i].command, "jump title " + std::to_string(i + 1) + ";");
    EXPECT_EQ(menus[0][6].command, "jump vmgm menu 2;");
    ASSERT_EQ(menus[1].size(), 2u);
    EXPECT_EQ(menus[1][0].command, "jump title 7;");
    EXPECT_EQ(menus[1][1].command, "jump vmgm menu 1;");
}

// Names that would run commands if a path went into a command line unquoted or in double
// quotes, for the temporary folder and for a movie's folder.
TEST_F(EndToEndDiscTest, FolderNamesNeverRunCommands)
{
    const std::string nasty = env.Root() + "/dvd \"x\" $(touch pwned) `touch pwned` it's & more";
    temp = nasty + "/temp";
    fs::create_directories(nasty + "/movies");
    const std::string avi = nasty + "/movies/my clip.avi";
    fs::copy_file(movies->avi, avi);
    AddMovie(movies->dvdMpeg, "Ready");
    AddMovie(avi, "Clip");
    ASSERT_TRUE(RunJob(0)) << Dump();
    for (const auto& e : fs::recursive_directory_iterator(env.Root()))
        EXPECT_NE(e.path().filename(), "pwned") << e.path();
    EXPECT_EQ(ReadTitles(temp).size(), 2u);
    EXPECT_TRUE(FileExists(temp + "/(OmbrelFixedDVD)my clip.mpg"));
}

TEST_F(EndToEndDiscTest, MissingToolFailsTheMenuStep)
{
    // Every DVD program but jpeg2yuv.
    const std::string bin = env.Root() + "/bin";
    fs::create_directories(bin);
    for (const char* p : {"dvdauthor", "mpeg2enc", "mpgtx", "spumux", "mplex"})
        fs::create_symlink(CToolFiles::FindInstalledProgram(p), bin + "/" + p);
    const std::string oldPath = getenv("PATH");
    setenv("PATH", bin.c_str(), 1);
    AddMovie(movies->dvdMpeg, "Ready");
    const bool ok = RunJob(0);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(toolsWritten);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(sink.reports.empty());
    const Report& last = sink.reports.back();
    EXPECT_EQ(last.text, "Fail to Create menu.");
    EXPECT_EQ(last.colour, 3);
    EXPECT_NE(ReadWholeFile(TraceLogPath()).find("jpeg2yuv"), std::string::npos);
}

TEST_F(EndToEndDiscTest, MissingSilentAudioFailsTheMultiplexStep)
{
    fs::remove(env.AppDir() + "silence.mp2");
    AddMovie(movies->dvdMpeg, "Ready");
    EXPECT_FALSE(RunJob(0));
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_EQ(sink.reports.back().text, "Fail to Create menu");
    EXPECT_EQ(MenuPercents(), (std::vector<int>{33}));
}

TEST_F(EndToEndDiscTest, MovieThatCannotBeOpenedIsShownAndFailsTheAuthoring)
{
    const std::string missing = env.Root() + "/gone.mpg";
    AddMovie(movies->dvdMpeg, "Ready");
    AddMovie(missing, "Gone");
    EXPECT_FALSE(RunJob(0));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can not open file " + missing + ": No such file or directory");
    ASSERT_GE(sink.reports.size(), 3u);
    // The log names the movie and the authoring tool's own complaint before the text.
    EXPECT_EQ(sink.reports[sink.reports.size() - 3].text, "Can not open the movie " + missing + ": No such file or directory");
    EXPECT_NE(sink.reports[sink.reports.size() - 2].text.find(missing), std::string::npos);
    EXPECT_EQ(sink.reports.back().text, "Fail to Fix file.");
}

// The disc fills up while dvdauthor writes the title (its title file is the full device):
// the log says so in dvdauthor's words, and nothing the failed run wrote stays.
TEST_F(EndToEndDiscTest, FullDiskDuringAuthoringIsNamedAndLeavesNothingBehind)
{
    AddMovie(movies->dvdMpeg, "Ready");
    const std::string videoTs = temp + "/VIDEO_TS";
    EXPECT_FALSE(RunJob(0, [&] { fs::create_symlink("/dev/full", videoTs + "/VTS_01_1.VOB"); }));
    ASSERT_GE(sink.reports.size(), 2u);
    const std::string cause = sink.reports[sink.reports.size() - 2].text;
    EXPECT_EQ(cause.rfind("ERR:", 0), 0u) << cause;
    EXPECT_NE(cause.find("No space left on device"), std::string::npos) << cause;
    EXPECT_EQ(sink.reports[sink.reports.size() - 2].colour, 3);
    EXPECT_EQ(sink.reports.back().text, "Fail to Fix file.");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(videoTs))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"VTS_01_1.VOB"}); // the planted link alone
}

TEST_F(EndToEndDiscTest, CorruptAviFailsItsConversion)
{
    const std::string broken = env.Root() + "/broken.avi";
    WriteCorruptAvi(broken);
    AddMovie(movies->dvdMpeg, "Ready");
    AddMovie(broken, "Broken");
    EXPECT_FALSE(RunJob(0));
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_EQ(sink.reports.back().text, "Fail to fix file:\n\r" + broken);
    EXPECT_EQ(sink.reports.back().colour, 3);
    EXPECT_FALSE(FileExists(temp + "/(OmbrelFixedDVD)broken.mpg"));
    EXPECT_FALSE(fs::exists(temp + "/VIDEO_TS/VIDEO_TS.IFO"));
}

// A list of every kind a user brings: the DVD-ready PAL movie goes in as it is, the NTSC and
// the mono one and both AVIs are converted, the 16:9 AVI letterboxed, so every title matches
// the one 4:3 title set and dvdauthor has nothing to skip.
TEST_F(EndToEndDiscTest, MixedListMakesOneTitleSetThatEveryTitleMatches)
{
    AddMovie(movies->dvdMpeg, "PAL ready");
    AddMovie(movies->ntscDvdMpeg, "NTSC ready");
    AddMovie(movies->wideAvi, "Wide AVI");
    AddMovie(movies->avi, "Narrow AVI");
    AddMovie(movies->monoDvdMpeg, "Mono");
    ASSERT_TRUE(RunJob(0)) << Dump() << ReadWholeFile(TraceLogPath());
    EXPECT_FALSE(HasReport({"Loading " + movies->dvdMpeg, 0, 2, 1, false})) << Dump();
    for (const std::string* converted : {&movies->ntscDvdMpeg, &movies->wideAvi, &movies->avi, &movies->monoDvdMpeg})
        EXPECT_TRUE(HasReport({"Loading " + *converted, 0, 2, 1, false})) << *converted << "\n" << Dump();

    const std::string output = AuthorAgain(temp, env.Root() + "/again");
    EXPECT_NE(output.find("Aspect ratio: 4:3"), std::string::npos) << output;
    EXPECT_EQ(AttributeWarnings(output), "") << output;

    const auto pictures = ReadTitlePictures(temp);
    ASSERT_EQ(pictures.size(), 5u) << Capture("lsdvd -v " + ShellQuote(temp) + " 2>&1");
    for (const TitlePicture& p : pictures) {
        EXPECT_EQ(p.width, 720);
        EXPECT_EQ(p.height, 576);
        EXPECT_EQ(p.format, "PAL");
        EXPECT_EQ(p.aspect, "4/3");
    }
    EXPECT_EQ(ReadAudioChannels(temp), std::vector<int>(5, 2));
    // The widescreen AVI's copy is 4:3 with the picture letterboxed.
    const std::string wideCopy = temp + "/(OmbrelFixedDVD)wide.mpg";
    EXPECT_EQ(Capture("ffprobe -v error -select_streams v -show_entries stream=display_aspect_ratio -of "
                      "default=nw=1:nk=1 " + ShellQuote(wideCopy)).substr(0, 4), "4:3\n");
    const std::vector<DiscTitle> titles = ReadTitles(temp);
    ASSERT_EQ(titles.size(), 5u);
    const double lengths[] = {movies->dvdSeconds, movies->otherSeconds, movies->otherSeconds, movies->aviSeconds,
                              movies->otherSeconds};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(titles[i].seconds, lengths[i], 0.6) << "title " << i + 1;
}

// Only widescreen movies: the set is 16:9, the DVD-ready one goes in as it is and the AVI is
// converted 16:9.
TEST_F(EndToEndDiscTest, OnlyWidescreenMoviesMakeA16By9Disc)
{
    AddMovie(movies->wideDvdMpeg, "Wide ready");
    AddMovie(movies->wideAvi, "Wide AVI");
    ASSERT_TRUE(RunJob(0)) << Dump();
    EXPECT_FALSE(HasReport({"Loading " + movies->wideDvdMpeg, 0, 2, 1, false})) << Dump();
    EXPECT_TRUE(HasReport({"Loading " + movies->wideAvi, 0, 2, 1, false})) << Dump();

    const std::string output = AuthorAgain(temp, env.Root() + "/again");
    EXPECT_NE(output.find("Aspect ratio: 16:9"), std::string::npos) << output;
    EXPECT_EQ(AttributeWarnings(output), "") << output;
    // The menus stay 4:3 pictures beside the 16:9 title set.
    const DiscAttributes disc = ReadDiscAttributes(temp);
    EXPECT_FALSE(disc.managerMenus.wide);
    ASSERT_EQ(disc.titleSets.size(), 1u);
    EXPECT_TRUE(disc.titleSets[0].wide);
    const auto pictures = ReadTitlePictures(temp);
    ASSERT_EQ(pictures.size(), 2u);
    for (const TitlePicture& p : pictures) {
        EXPECT_EQ(p.aspect, "16/9");
        EXPECT_EQ(p.width, 720);
        EXPECT_EQ(p.height, 576);
    }
}

// The black bars' inside of a movie's pictures, as ffmpeg's crop detection finds it over its
// first second: {width, height}, or {0, 0} when it finds none.
std::pair<int, int> PictureInsideBars(const std::string& movie)
{
    const std::string out = Capture("ffmpeg -nostdin -hide_banner -i " + ShellQuote(movie) +
                                    " -t 1 -vf cropdetect=limit=24:round=2:reset=0 -f null - 2>&1");
    const std::regex crop(R"re(crop=(\d+):(\d+):\d+:\d+)re");
    std::pair<int, int> last{0, 0};
    for (std::sregex_iterator it(out.begin(), out.end(), crop), end; it != end; ++it)
        last = {std::stoi((*it)[1]), std::stoi((*it)[2])};
    return last;
}

// The MD5 of a movie's video stream as it stands (not decoded).
std::string VideoStreamDigest(const std::string& movie)
{
    return Capture("ffmpeg -nostdin -v error -i " + ShellQuote(movie) + " -map 0:v:0 -c copy -f md5 - 2>/dev/null");
}

// Two widescreen movies and a 4:3 one: the set takes the shape of most of the running time;
// the DVD-ready widescreen movie goes onto the disc as it is, and the 4:3 movie is converted
// onto the 16:9 frame at its own shape, black at its sides. The menu pages stay 4:3.
TEST_F(EndToEndDiscTest, MostlyWidescreenListMakesA16By9DiscWithTheNarrowMoviePillarboxed)
{
    AddMovie(movies->wideDvdMpeg, "Wide ready");
    AddMovie(movies->wideAvi, "Wide AVI");
    AddMovie(movies->ntscDvdMpeg, "Narrow");
    ASSERT_TRUE(RunJob(0)) << Dump();
    EXPECT_FALSE(HasReport({"Loading " + movies->wideDvdMpeg, 0, 2, 1, false})) << Dump();
    EXPECT_TRUE(HasReport({"Loading " + movies->wideAvi, 0, 2, 1, false})) << Dump();
    EXPECT_TRUE(HasReport({"Loading " + movies->ntscDvdMpeg, 0, 2, 1, false})) << Dump();
    EXPECT_FALSE(FileExists(temp + "/(OmbrelFixedDVD)wide_ready.mpg"));

    const std::string output = AuthorAgain(temp, env.Root() + "/again");
    EXPECT_NE(output.find("Aspect ratio: 16:9"), std::string::npos) << output;
    EXPECT_EQ(AttributeWarnings(output), "") << output;
    const DiscAttributes disc = ReadDiscAttributes(temp);
    ASSERT_NO_FATAL_FAILURE(ExpectPalMenusAndOneTitleSet(disc, true));
    // The title set's menu shows no picture (it only leads to the first menu page), so the
    // authoring tool gives it the titles' attributes; it has no menu VOB to show 16:9.
    EXPECT_FALSE(fs::exists(temp + "/VIDEO_TS/VTS_01_0.VOB"));
    const auto pictures = ReadTitlePictures(temp);
    ASSERT_EQ(pictures.size(), 3u);
    for (const TitlePicture& p : pictures)
        EXPECT_EQ(p.aspect, "16/9");

    // Title 1, read off the disc, holds the DVD-ready movie's own pictures, not a copy's.
    const std::string first = env.Root() + "/title1.mpg";
    WriteWholeFile(first, ReadTitleStream(temp, 1));
    const std::string digest = VideoStreamDigest(movies->wideDvdMpeg);
    ASSERT_NE(digest, "");
    EXPECT_EQ(VideoStreamDigest(first), digest);
    // Title 3, the 4:3 movie, shows 4:3 between black bars on the 16:9 screen: each of its
    // 720x576 pixels is shown (16/9) / (720/576) as wide as it is tall.
    const std::string third = env.Root() + "/title3.mpg";
    WriteWholeFile(third, ReadTitleStream(temp, 3));
    const auto [width, height] = PictureInsideBars(third);
    ASSERT_GT(height, 0);
    EXPECT_NEAR(width * (16.0 / 9.0) / (720.0 / 576.0) / height, 4.0 / 3.0, 0.03) << width << "x" << height;
    EXPECT_LT(width, 560);
    // Title 2, the widescreen AVI, fills the frame.
    const std::string second = env.Root() + "/title2.mpg";
    WriteWholeFile(second, ReadTitleStream(temp, 2));
    EXPECT_GE(PictureInsideBars(second).first, 700);
}

// The video rate a job said it converts at (its blue line), in bits a second; 0 when it said
// none.
std::int64_t SaidVideoRate(const std::vector<::Report>& reports)
{
    const std::regex said(R"re(^Converted at (\d+)\.(\d{3}) Mbit/s to fit one DVD \(usually 6 Mbit/s\)$)re");
    for (const ::Report& r : reports) {
        std::smatch m;
        if (r.colour == kReportBlue && r.mode == kReportLogStatus && std::regex_match(r.text, m, said))
            return std::stoll(m[1]) * 1000000 + std::stoll(m[2]) * 1000;
    }
    return 0;
}

// A disc that holds the list only at a lower rate: the rate leaves room for everything that
// goes in as it is, the menus and the DVD-ready movie both, with their margin, and is said.
// The disc is made to hold the list at about 4 Mbit/s; were the menus or the DVD-ready movie
// left out of the choice, or their margin, the rate would be another.
TEST_F(EndToEndDiscTest, TheVideoRateLeavesRoomForTheMenusAndTheDvdReadyMovies)
{
    AddMovie(movies->dvdMpeg, "Ready");
    AddMovie(movies->wideAvi, "To convert");
    ASSERT_TRUE(RunJob(0)) << Dump();
    EXPECT_EQ(SaidVideoRate(sink.reports), 0) << Dump(); // a whole disc: the usual rate, unsaid
    const std::string work = JobWorkDir(temp);
    ASSERT_EQ(builder->m_pages.size(), 1u);
    const double menuBytes = (double)fs::file_size(work + builder->m_pages[0]->GetMenuMpgName());
    const double readyBytes = (double)fs::file_size(movies->dvdMpeg);
    const double seconds = ProbeTitleStreams(movies->wideAvi).seconds;
    ASSERT_GT(menuBytes, 0);
    ASSERT_GT(seconds, 1);

    DiscContents contents;
    contents.convertedSeconds = seconds;
    contents.fixedBytes = menuBytes + readyBytes;
    contents.capacityBytes = FixedPartBytes(contents.fixedBytes) + ConvertedTitleBytes(seconds, 4000000);
    const std::int64_t expected = ChooseVideoRate(contents).rate;
    EXPECT_NEAR((double)expected, 4e6, 2000.0);
    // The choice is sensitive to each input: without one of them it would differ.
    for (const double leftOut : {menuBytes, readyBytes, 0.02 * contents.fixedBytes}) {
        DiscContents without = contents;
        without.fixedBytes -= leftOut;
        EXPECT_GT(ChooseVideoRate(without).rate, expected);
    }

    sink.reports.clear();
    discBytes = contents.capacityBytes;
    ASSERT_TRUE(RunJob(0)) << Dump();
    EXPECT_EQ(SaidVideoRate(sink.reports), expected) << Dump();
    // It fits: no red line.
    for (const ::Report& r : sink.reports)
        EXPECT_NE(r.colour, kReportRed) << r.text;
    // Said before the conversion that it applies to.
    const auto said = std::find_if(sink.reports.begin(), sink.reports.end(),
                                   [](const ::Report& r) { return r.colour == kReportBlue; });
    const auto loading = std::find_if(sink.reports.begin(), sink.reports.end(),
                                      [](const ::Report& r) { return r.text.rfind("Loading ", 0) == 0; });
    EXPECT_LT(said, loading) << Dump();
}

// A DVD-ready movie that stands twice in the list: dvd.xml names the one file for both titles,
// and the authoring tool writes it into the title set once, both titles playing the same
// sectors. The rate is chosen for it once: counted twice, the rate would be lower than the
// disc needs; left out, higher than it holds.
TEST_F(EndToEndDiscTest, ADvdReadyMovieListedTwiceIsOnTheDiscAndInTheRateOnce)
{
    AddMovie(movies->dvdMpeg, "Ready");
    AddMovie(movies->dvdMpeg, "Ready again");
    AddMovie(movies->wideAvi, "To convert");
    ASSERT_TRUE(RunJob(0)) << Dump();
    const std::vector<DiscTitle> titles = ReadTitles(temp);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_NEAR(titles[0].seconds, movies->dvdSeconds, 0.2);
    EXPECT_NEAR(titles[1].seconds, movies->dvdSeconds, 0.2);
    // The title set: the converted copy and the DVD-ready movie once.
    double titleSetBytes = 0;
    for (const auto& e : fs::directory_iterator(temp + "/VIDEO_TS")) {
        const std::string name = e.path().filename();
        if (name.rfind("VTS_01_", 0) == 0 && name != "VTS_01_0.VOB" && e.path().extension() == ".VOB")
            titleSetBytes += (double)e.file_size();
    }
    std::string copy;
    for (const auto& e : fs::directory_iterator(temp))
        if (e.path().filename().string().rfind("(OmbrelFixedDVD)", 0) == 0)
            copy = e.path();
    ASSERT_FALSE(copy.empty());
    const double readyBytes = (double)fs::file_size(movies->dvdMpeg);
    const double inTheSet = titleSetBytes - (double)fs::file_size(copy);
    EXPECT_GT(inTheSet, 0.8 * readyBytes) << titleSetBytes;
    EXPECT_LT(inTheSet, 1.2 * readyBytes) << titleSetBytes;

    const std::string work = JobWorkDir(temp);
    ASSERT_EQ(builder->m_pages.size(), 1u);
    const double menuBytes = (double)fs::file_size(work + builder->m_pages[0]->GetMenuMpgName());
    DiscContents contents;
    contents.convertedSeconds = ProbeTitleStreams(movies->wideAvi).seconds;
    contents.fixedBytes = menuBytes + readyBytes;
    contents.capacityBytes = FixedPartBytes(contents.fixedBytes) + ConvertedTitleBytes(contents.convertedSeconds, 4000000);
    const std::int64_t once = ChooseVideoRate(contents).rate;
    DiscContents twice = contents, never = contents;
    twice.fixedBytes += readyBytes;
    never.fixedBytes -= readyBytes;
    ASSERT_LT(ChooseVideoRate(twice).rate, once);
    ASSERT_GT(ChooseVideoRate(never).rate, once);
    sink.reports.clear();
    discBytes = contents.capacityBytes;
    ASSERT_TRUE(RunJob(0)) << Dump();
    EXPECT_EQ(SaidVideoRate(sink.reports), once) << Dump();
}

// A disc that the DVD-ready movies alone overfill: the red line says so before anything is
// converted, with the size, and the job still authors (a larger disc may hold it).
TEST_F(EndToEndDiscTest, DvdReadyMoviesThatOverfillTheDiscAreToldBeforeAnyConversion)
{
    AddMovie(movies->dvdMpeg, "Ready");
    AddMovie(movies->wideDvdMpeg, "Ready too");
    AddMovie(movies->avi, "To convert");
    const double readyBytes = (double)(fs::file_size(movies->dvdMpeg) + fs::file_size(movies->wideDvdMpeg));
    discBytes = readyBytes; // without their margin and the menus, they would just fit
    ASSERT_TRUE(RunJob(0)) << Dump();
    const auto red = std::find_if(sink.reports.begin(), sink.reports.end(), [](const ::Report& r) {
        return r.colour == kReportRed && r.mode == kReportLogStatusBar &&
               r.text.rfind("The movies do not fit one DVD, even at the lowest video rate: the disc takes about ", 0) == 0;
    });
    ASSERT_NE(red, sink.reports.end()) << Dump();
    char capacity[32];
    std::snprintf(capacity, sizeof capacity, " MB of %.2f MB", std::floor(readyBytes / 1048576.0 * 100) / 100);
    EXPECT_NE(red->text.find(capacity), std::string::npos) << red->text;
    const auto loading = std::find_if(sink.reports.begin(), sink.reports.end(),
                                      [](const ::Report& r) { return r.text.rfind("Loading ", 0) == 0; });
    ASSERT_NE(loading, sink.reports.end()) << Dump();
    EXPECT_LT(red, loading) << Dump();
    EXPECT_EQ(SaidVideoRate(sink.reports), kLowestVideoRate) << Dump();
    EXPECT_EQ(ReadTitles(temp).size(), 3u);
}

// DVD-ready movies whose names dvdauthor would run as a command, read with a blank in place
// of a tab, or refuse as not UTF-8: each is authored, unconverted, and nothing runs.
TEST_F(EndToEndDiscTest, NamesTheAuthoringToolWouldMisreadStillAuthorAndRunNothing)
{
    const std::string dir = env.Root() + "/movies";
    fs::create_directories(dir);
    const std::vector<std::string> names = {
        dir + "/a.mpg;touch pwned;cat a.mpg |",
        dir + "/tab\tinside.mpg",
        dir + "/caf\xE9 latin-1.mpg",
    };
    for (const std::string& name : names) {
        fs::copy_file(movies->dvdMpeg, name);
        AddMovie(name, "Odd");
    }
    const bool authored = RunJob(0);
    for (const auto& e : fs::recursive_directory_iterator(env.Root()))
        EXPECT_NE(e.path().filename(), "pwned") << e.path();
    ASSERT_TRUE(authored) << Dump() << ReadWholeFile(TraceLogPath());
    for (const std::string& name : names)
        EXPECT_FALSE(HasReport({"Loading " + name, 0, 2, 1, false})) << name;
    EXPECT_EQ(ReadTitles(temp).size(), 3u);
    // The movies are where they were, untouched.
    const std::string original = ReadWholeFile(movies->dvdMpeg);
    for (const std::string& name : names)
        EXPECT_EQ(ReadWholeFile(name), original) << name;
}

} // namespace
