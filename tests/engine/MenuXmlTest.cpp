/*
 * Checks the two XML texts behind a disc's menus: the per-page spumux file that places and links
 * the buttons, and the dvdauthor file that gives buttons and titles their commands. Most tests
 * build a Disc, which publishes a builder as g_builder, loads a numbered layout, adds titles and
 * applies the layout, then compare the built strings with expected text byte for byte. Other tests
 * write the files to a work folder, which must exist first, and read them back. The last,
 * parameterised test feeds the files to the real tools and counts the titles on the finished disc.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "support/AuthoringJobRun.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Section 0 with `size` entries; entry i has its title text at (300 + i, 400 + i), 120x24.
std::string WriteNumberedLayout(const TestEnv& env, int size)
{
    std::string text = "[0]\nsize=" + std::to_string(size) + "\nmicx=80\nmicy=60\nmtcx=120\nmtcy=24\n";
    // Entries count from 1 while buttons are named from 0, so button "0" takes entry 1: x0=301,
    // y0=401, and with mtcx=120 and mtcy=24 it ends at x1=421, y1=425. Every entry differs by one
    // pixel, so a swapped index shows up in the expected XML.
    for (int i = 1; i <= size; ++i) {
        const std::string n = std::to_string(i);
        text += "mix" + n + "=" + std::to_string(100 + i) + "\nmiy" + n + "=" + std::to_string(200 + i) + "\n";
        text += "mtx" + n + "=" + std::to_string(300 + i) + "\nmty" + n + "=" + std::to_string(400 + i) + "\n";
    }
    const std::string path = env.Root() + "/layout-xml.ini";
    WriteWholeFile(path, text);
    return path;
}

// A builder that is g_builder for the test's lifetime, with `titles` titles of
// /movies/m<i>.mpg, `perPage` buttons per page, the layout applied.
struct Disc {
    // Member order matters: env comes before work, whose initialiser calls env.TempPath(), and
    // saved reads g_builder before the constructor body replaces it.
    TestEnv env;
    CDVDMenuBuilder builder;
    CDVDMenuBuilder* saved = g_builder;

    Disc(int perPage, int titles, const std::vector<std::string>& paths = {})
    {
        // Published before the first call on the builder, so code that consults g_builder while
        // titles are added or the layout is applied meets this one.
        g_builder = &builder;
        builder.m_layout.SetPath(WriteNumberedLayout(env, perPage));
        builder.LoadLayout(0);
        for (int i = 0; i < titles; ++i) {
            CMovieInfo m;
            // Titles beyond the end of paths fall back to the numbered name, so a test may give
            // fewer paths than titles or none.
            m.m_strPath = i < (int)paths.size() ? paths[i] : "/movies/m" + std::to_string(i) + ".mpg";
            m.m_strTitle = "Movie " + std::to_string(i);
            builder.AddTitle(m, i);
        }
        builder.ApplyLayout(0);
    }
    // The body runs before the members are destroyed, so g_builder is switched back while this
    // builder still exists.
    ~Disc() { g_builder = saved; }

    // The job's work folder, in the test's temporary folder unless a test moves it.
    std::string W() const { return work; }
    // Pages are numbered from 1 and the result is dereferenced at once, so the page must exist:
    // two per page and five titles allow 1 to 3.
    std::string Spumux(int page) const { return builder.FindPage(page)->BuildSpumuxXml(work); }
    std::string DvdXml() const { return builder.BuildDvdXml(work); }
    // The string ends in a slash, so file names are appended directly. It is only a path: the
    // folder itself is not there until a test creates it.
    std::string work = JobWorkDir(env.TempPath());
};

const char* const kSpuHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?><subpictures><stream>";
const char* const kSpuTail = "</spu></stream></subpictures>";

// The page is passed as its two-digit text, such as "01". The folder goes in unescaped, so this
// helper suits only work folders without XML's special characters.
std::string SpuOpen(const std::string& w, const char* page)
{
    return std::string(kSpuHead) + "<spu start=\"0:0.5\" image=\"" + w + "button_normal" + page +
           ".png\" highlight=\"" + w + "button_highlighted" + page + ".png\" select=\"" + w +
           "button_selected" + page + ".png\" transparent=\"000000\" force=\"yes\">";
}

const char* const kDvdHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dvdauthor>\n<vmgm>\n<menus>";
// Holds the shape and sound a builder declares when a test leaves m_titleSet alone: 4:3 picture
// and two-channel ac3.
const char* const kTitlesetHead = "</menus>\n</vmgm>\n<titleset>\n<menus>\n<pgc>\n<post>jump vmgm menu 1;</post>\n"
                                  "</pgc>\n</menus>\n<titles>\n"
                                  "<video format=\"pal\" aspect=\"4:3\"/>\n"
                                  "<audio format=\"ac3\" channels=\"2\" samplerate=\"48khz\"/>\n";
const char* const kDvdTail = "</titles>\n</titleset>\n</dvdauthor>";

// The file name is inserted unescaped, and no line end follows the closing tag, because the next
// title's pgc continues on the same line.
std::string TitlePgc(const std::string& vob, const std::string& post)
{
    return "<pgc>\n<vob file=\"" + vob + "\" chapters=\"0,15:00,30:00,45:00,1:00:00\"/>\n<post>" + post +
           "</post>\n</pgc>";
}

} // namespace

// A lone button has neither a left nor a right link, a single page has no navigation buttons, and
// the only title is also the last, so it returns to the menu.
TEST(MenuXml, OneTitleDisc)
{
    Disc d(6, 1);
    const std::string w = d.W();
    EXPECT_EQ(d.Spumux(1), SpuOpen(w, "01") + "<button name=\"0\" x0=\"301\" y0=\"401\" x1=\"421\" y1=\"425\"/>" +
                               kSpuTail);
    EXPECT_EQ(d.DvdXml(),
              std::string(kDvdHead) + "<pgc>\n<vob file=\"" + w + "menu01.mpg\" pause=\"inf\"/>\n" +
                  "<button name=\"0\">\njump title 1;</button>\n</pgc>\n" + kTitlesetHead +
                  TitlePgc("/movies/m0.mpg", "call vmgm menu 1;") + kDvdTail);
}

// Two per page, five titles: page 1 has only Next, page 2 both, page 3 only Last.
TEST(MenuXml, ButtonLinksRunThroughTitlesThenPreviousThenNext)
{
    Disc d(2, 5);
    // Names and positions restart on each page: title 3 is the first on page 2 and is again button
    // "0" at (301, 401).
    const std::string b0 = "<button name=\"0\" x0=\"301\" y0=\"401\" x1=\"421\" y1=\"425\"";
    const std::string b1 = "<button name=\"1\" x0=\"302\" y0=\"402\" x1=\"422\" y1=\"426\" left=\"0\"";
    // The two navigation rectangles are not among the keys WriteNumberedLayout writes, so they
    // stay the same whatever entries the layout has.
    const std::string p = "<button name=\"p\" x0=\"80\" y0=\"480\" x1=\"220\" y1=\"536\"";
    const std::string n = "<button name=\"n\" x0=\"500\" y0=\"480\" x1=\"680\" y1=\"536\"";
    EXPECT_EQ(d.Spumux(1), SpuOpen(d.W(), "01") + b0 + " right=\"1\"/>" + b1 + " right=\"n\"/>" + n +
                               " left=\"1\"/>" + kSpuTail);
    // The comparison fixes attribute order too: title buttons carry left before right, navigation
    // buttons right before left. The chain on this page is 0, 1, p, n.
    EXPECT_EQ(d.Spumux(2), SpuOpen(d.W(), "02") + b0 + " right=\"1\"/>" + b1 + " right=\"p\"/>" + p +
                               " right=\"n\" left=\"1\"/>" + n + " left=\"p\"/>" + kSpuTail);
    // Title five is alone here, so p follows button 0 directly and links back to it.
    EXPECT_EQ(d.Spumux(3), SpuOpen(d.W(), "03") + b0 + " right=\"p\"/>" + p + " left=\"0\"/>" + kSpuTail);
}

// The command of each button, the converted copy of title 2, and each title's successor.
TEST(MenuXml, DvdXmlOfTwoPagesWithAConvertedTitle)
{
    Disc d(2, 3);
    // Index 1 is title 2. Only its vob file name changes; the jump commands still count titles by
    // position.
    d.builder.m_titles[1]->SetFixedFile("/tmp/ombrel_dvd/(OmbrelFixedDVD)m1.mpg");
    const std::string w = d.W();
    EXPECT_EQ(d.DvdXml(),
              std::string(kDvdHead) + "<pgc>\n<vob file=\"" + w + "menu01.mpg\" pause=\"inf\"/>\n" +
                  "<button name=\"0\">\njump title 1;</button>\n" +
                  "<button name=\"1\">\njump title 2;</button>\n" +
                  "<button name=\"n\">\njump vmgm menu 2;</button>\n</pgc>\n" +
                  "<pgc>\n<vob file=\"" + w + "menu02.mpg\" pause=\"inf\"/>\n" +
                  "<button name=\"0\">\njump title 3;</button>\n" +
                  "<button name=\"p\">\njump vmgm menu 1;</button>\n</pgc>\n" + kTitlesetHead +
                  TitlePgc("/movies/m0.mpg", "jump title 2;") +
                  TitlePgc("/tmp/ombrel_dvd/(OmbrelFixedDVD)m1.mpg", "jump title 3;") +
                  TitlePgc("/movies/m2.mpg", "call vmgm menu 1;") + kDvdTail);
}

TEST(MenuXml, CommandsOfTitlesAndNavigationItems)
{
    // Seven titles at six per page put title 7 alone on page 2. Title 6 still jumps on to title 7,
    // so playback runs across the page boundary and only the last title calls the menu.
    Disc d(6, 7);
    const auto& t = d.builder.m_titles;
    EXPECT_EQ(t[0]->GetButtonCommand(), "jump title 1;");
    EXPECT_EQ(t[6]->GetButtonCommand(), "jump title 7;");
    EXPECT_EQ(t[0]->GetPostCommand(), "jump title 2;");
    EXPECT_EQ(t[5]->GetPostCommand(), "jump title 7;");
    EXPECT_EQ(t[6]->GetPostCommand(), "call vmgm menu 1;");
    EXPECT_EQ(d.builder.m_pages[0]->m_pNextItem->GetButtonCommand(), "jump vmgm menu 2;");
    EXPECT_EQ(d.builder.m_pages[1]->m_pPrevItem->GetButtonCommand(), "jump vmgm menu 1;");
}

// Paths with XML's special characters and letters outside ASCII stay well-formed and UTF-8.
TEST(MenuXml, SpecialCharactersAreEscapedAndUtf8IsKept)
{
    // The literals are split before "e" because a hex escape takes every hex digit that follows,
    // and "\x9Fe" would be read as one oversized character.
    Disc d(6, 2, {"/movies/R&D \"cut\" <1>.mpg", "/movies/F\xC3\xBC\xC3\x9F" "e \xCE\xB1.mpg"});
    d.work = JobWorkDir(d.env.Root() + "/Tom & Jerry's <\"DVD\"> Gr\xC3\xB6\xC3\x9F" "e");
    // The apostrophe stays as it is: the attributes are delimited by double quotes, so only &, <,
    // > and the double quote need replacing.
    const std::string wEsc = d.env.Root() + "/Tom &amp; Jerry's &lt;&quot;DVD&quot;&gt; Gr\xC3\xB6\xC3\x9F" "e/TEMP/";
    fs::create_directories(d.W());

    d.builder.FindPage(1)->WriteSpumuxXml(d.W());
    d.builder.WriteDvdXml(d.W());
    const std::string spu = ReadWholeFile(d.W() + "menu_mpg_spumux01.xml");
    const std::string dvd = ReadWholeFile(d.W() + "dvd.xml");
    EXPECT_EQ(spu, d.Spumux(1));
    EXPECT_EQ(dvd, d.DvdXml());

    EXPECT_NE(spu.find("image=\"" + wEsc + "button_normal01.png\""), std::string::npos) << spu;
    EXPECT_NE(dvd.find("<vob file=\"" + wEsc + "menu01.mpg\""), std::string::npos) << dvd;
    EXPECT_NE(dvd.find("<vob file=\"/movies/R&amp;D &quot;cut&quot; &lt;1&gt;.mpg\""), std::string::npos) << dvd;
    EXPECT_NE(dvd.find("<vob file=\"/movies/F\xC3\xBC\xC3\x9F" "e \xCE\xB1.mpg\""), std::string::npos) << dvd;

    for (const std::string name : {"menu_mpg_spumux01.xml", "dvd.xml"}) {
        // The folder name holds blanks, quotes and an apostrophe, so the shell needs it quoted.
        // With --noout xmllint prints no document and its exit code tells whether the file parsed.
        const std::string cmd = "xmllint --noout " + ShellQuoteForTest(d.W() + name);
        EXPECT_EQ(RunShell(cmd), 0) << name << " is not well-formed";
    }
}

// dvdauthor would turn a tab or line end of an attribute into a blank, run a name that ends in
// "|" and refuse one that is not UTF-8: the first are written as references, the others are
// named by their links in the work folder. The file stays well-formed.
TEST(MenuXml, PathsTheAuthoringToolWouldMisreadAreReferencesOrLinks)
{
    // Titles 1 and 2 hold a tab, a line feed and a carriage return; 3 and 4 end in a bar, the
    // latter followed by a blank; 5 is not UTF-8; 6 holds a control character that XML 1.0 cannot
    // express even as a reference.
    Disc d(6, 6,
           {"/movies/tab\there.mpg", "/movies/two\nlines\r.mpg", "/movies/a.mpg;touch X;cat b.mpg |",
            "/movies/blank after bar| ", "/movies/latin1 \xE9t\xE9.mpg", "/movies/bell\x07.mpg"});
    const std::string w = d.W();
    fs::create_directories(w);
    d.builder.WriteDvdXml(d.W());
    const std::string dvd = ReadWholeFile(w + "dvd.xml");
    EXPECT_NE(dvd.find("<vob file=\"/movies/tab&#9;here.mpg\""), std::string::npos) << dvd;
    EXPECT_NE(dvd.find("<vob file=\"/movies/two&#10;lines&#13;.mpg\""), std::string::npos) << dvd;
    // The link name carries the title's number on the disc, not its index: the third path becomes
    // title03.mpg.
    for (int n = 3; n <= 6; ++n)
        EXPECT_NE(dvd.find("<vob file=\"" + w + "title0" + std::to_string(n) + ".mpg\""), std::string::npos) << n;
    EXPECT_EQ(dvd.find('|'), std::string::npos);
    EXPECT_EQ(dvd.find('\t'), std::string::npos);
    EXPECT_EQ(RunShell("xmllint --noout " + ShellQuoteForTest(w + "dvd.xml")), 0);
}

// The title set's attributes as the authoring run chose them.
TEST(MenuXml, TitleSetDeclaresItsShapeAndSound)
{
    Disc d(6, 1);
    // Set after the layout was applied and still honoured, since BuildDvdXml reads m_titleSet when
    // it is called. A wide picture changes the aspect and also adds the widescreen attribute.
    d.builder.m_titleSet.wide = true;
    d.builder.m_titleSet.audio = {"mp2", 1};
    const std::string dvd = d.DvdXml();
    EXPECT_NE(dvd.find("<titles>\n<video format=\"pal\" aspect=\"16:9\" widescreen=\"nopanscan\"/>\n"
                       "<audio format=\"mp2\" channels=\"1\" samplerate=\"48khz\"/>\n<pgc>"),
              std::string::npos)
        << dvd;
}

TEST(MenuXml, LineEnds)
{
    Disc d(2, 3);
    const std::string spu = d.Spumux(1);
    EXPECT_EQ(spu.find('\n'), std::string::npos);
    EXPECT_EQ(spu.find('\r'), std::string::npos);
    const std::string dvd = d.DvdXml();
    EXPECT_EQ(dvd.find('\r'), std::string::npos);
    // The 13 characters are the line end plus the 12 of the closing tag, so the text must stop
    // there without a final line end.
    EXPECT_EQ(dvd.substr(dvd.size() - 13), "\n</dvdauthor>");
    // Each title's pgc is followed on the same line by the next one.
    EXPECT_NE(dvd.find("</pgc><pgc>\n<vob file=\"/movies/m1.mpg\""), std::string::npos);
    EXPECT_NE(dvd.find("</pgc></titles>\n"), std::string::npos);
}

// The files appear whole in the work folder, replace older ones and leave nothing else behind;
// without a work folder nothing is written.
TEST(MenuXml, FilesAreWrittenWholeIntoTheWorkFolder)
{
    Disc d(6, 1);
    d.builder.FindPage(1)->WriteSpumuxXml(d.W());
    d.builder.WriteDvdXml(d.W());
    // The writers neither create the folder nor fail when it is missing.
    EXPECT_FALSE(fs::exists(d.W()));

    fs::create_directories(d.W());
    // The old file is far longer than the new text, so overwriting it in place without truncation
    // would leave a tail of x's and fail the comparison.
    WriteWholeFile(d.W() + "dvd.xml", std::string(20000, 'x'));
    d.builder.FindPage(1)->WriteSpumuxXml(d.W());
    d.builder.WriteDvdXml(d.W());
    EXPECT_EQ(ReadWholeFile(d.W() + "dvd.xml"), d.DvdXml());
    EXPECT_EQ(ReadWholeFile(d.W() + "menu_mpg_spumux01.xml"), d.Spumux(1));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d.W()))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing. The full
    // list would reveal a leftover temporary file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dvd.xml", "menu_mpg_spumux01.xml"}));
    // A temporary file created for its owner alone keeps that mode when renamed into place; this
    // catches a result other users could not read.
    EXPECT_EQ(fs::status(d.W() + "dvd.xml").permissions() & fs::perms::others_read, fs::perms::others_read);
}

// The real subpicture and authoring tools accept what the writers make, for every shipped
// menu style, over two pages, with a work folder and movie whose names need quoting and
// escaping.
class MenuXmlTools : public ::testing::TestWithParam<int> {};

TEST_P(MenuXmlTools, SpumuxAndDvdauthorBuildTheDisc)
{
    TestEnv env;
    const int style = GetParam();
    const std::string temp = env.Home() + "/it's & F\xC3\xBC\xC3\x9F" "e dvd";
    const std::string w = JobWorkDir(temp);
    fs::create_directories(w);
    // The log lies outside the work folder and gathers the output of each command passed to run,
    // so a failed assertion can print the whole history.
    const std::string log = env.Root() + "/tools.log";
    const std::string q = ShellQuoteForTest(log);
    auto run = [&](const std::string& cmd) {
        // The parentheses make the log redirection cover a whole "cd && tool" chain, while a
        // command's own "> file" inside them still takes its standard output.
        int rc = RunShell("(" + cmd + ") >>" + q + " 2>&1");
        return rc;
    };
    auto ff = [&](const std::string& args) {
        return run("ffmpeg -nostdin -loglevel error -y " + args);
    };

    const std::string movie = env.Home() + "/R&D 'one' \xCE\xB1.mpg";
    ASSERT_EQ(ff("-f lavfi -i testsrc=s=720x576:r=25 -f lavfi -i anullsrc=r=48000:cl=stereo -t 1 "
                 "-target pal-dvd " + ShellQuoteForTest(movie)), 0) << ReadWholeFile(log);
    // Two seconds long, so the subpicture's start at 0.5 seconds falls within the stream.
    const std::string background = env.Root() + "/bg.mpg";
    ASSERT_EQ(ff("-f lavfi -i color=c=blue:s=720x576:r=25 -f lavfi -i anullsrc=r=48000:cl=stereo -t 2 "
                 "-target pal-dvd " + ShellQuoteForTest(background)), 0) << ReadWholeFile(log);
    // Black matches the transparent colour in the spumux XML, leaving the white box from (60, 120)
    // to (660, 450) visible. Two flat colours fit the four-colour limit of a DVD subpicture.
    const std::string overlay = env.Root() + "/overlay.png";
    ASSERT_EQ(ff("-f lavfi -i color=c=black:s=720x576 -vf drawbox=x=60:y=120:w=600:h=330:color=white:t=fill "
                 "-frames:v 1 -pix_fmt rgb24 " + ShellQuoteForTest(overlay)), 0) << ReadWholeFile(log);

    CDVDMenuBuilder builder;
    // A failed ASSERT returns from the test early, so the restore sits in a destructor. Declared
    // after builder, it runs before builder is destroyed.
    struct Publish {
        CDVDMenuBuilder* saved;
        explicit Publish(CDVDMenuBuilder* b) : saved(g_builder) { g_builder = b; }
        ~Publish() { g_builder = saved; }
    } publish(&builder);
    builder.LoadLayout(style);
    // One title more than a page holds forces a second page: six per page would give seven titles.
    // The count is known only once the layout is loaded.
    const int titles = builder.GetItemsPerPage() + 1;
    for (int i = 0; i < titles; ++i) {
        CMovieInfo m;
        m.m_strPath = movie;
        m.m_strTitle = "Title " + std::to_string(i + 1);
        builder.AddTitle(m, i);
    }
    builder.ApplyLayout(style);
    ASSERT_EQ(builder.m_pages.size(), 2u);

    for (const auto& page : builder.m_pages) {
        // The same picture serves all three button states. copy_file throws if the target exists,
        // so two pages or states sharing a name would fail the test here.
        for (const std::string& png : {page->GetNormalPngName(), page->GetHighlightPngName(), page->GetSelectPngName()})
            fs::copy_file(overlay, w + png);
        fs::copy_file(background, w + page->GetBackgroundMpgName());
        page->WriteSpumuxXml(w);
        // spumux reads the background on standard input and writes the menu with its subpicture to
        // standard output; the picture paths come from the XML written just before.
        const std::string cmd = "cd " + ShellQuoteForTest(w) + " && VIDEO_FORMAT=PAL spumux -m dvd " +
                                ShellQuoteForTest(w + page->GetSpumuxXmlName()) + " < " +
                                ShellQuoteForTest(w + page->GetBackgroundMpgName()) + " > " +
                                ShellQuoteForTest(w + page->GetMenuMpgName());
        ASSERT_EQ(run(cmd), 0) << ReadWholeFile(log) << "\n" << page->BuildSpumuxXml(w);
        // Catches a run that reports success but adds no subpicture to the background.
        EXPECT_GT(fs::file_size(w + page->GetMenuMpgName()), fs::file_size(background));
    }

    // Comes after the loop because dvdauthor opens the menu files named in this XML, which spumux
    // must have produced for both pages.
    builder.WriteDvdXml(w);
    const std::string author = "VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuoteForTest(temp) + " -x " +
                               ShellQuoteForTest(w + CDVDMenuBuilder::GetDvdXmlName());
    ASSERT_EQ(run(author), 0) << ReadWholeFile(log) << "\n" << builder.BuildDvdXml(w);
    EXPECT_TRUE(fs::exists(temp + "/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_TRUE(fs::exists(temp + "/VIDEO_TS/VIDEO_TS.VOB")) << "the menus";
    EXPECT_TRUE(fs::exists(temp + "/VIDEO_TS/VTS_01_1.VOB"));

    const std::string titlesSeen = env.Root() + "/lsdvd.txt";
    // lsdvd prints one "Title:" line per title. The pipeline's status is grep's, which is non-zero
    // when nothing matches, so an unreadable disc fails here before stoi sees the count.
    ASSERT_EQ(RunShell("lsdvd " + ShellQuoteForTest(temp) + " 2>/dev/null | grep -c '^Title:' > " +
                       ShellQuoteForTest(titlesSeen)),
              0);
    EXPECT_EQ(std::stoi(ReadWholeFile(titlesSeen)), titles);
}

// Each value is a style number handed to LoadLayout and ApplyLayout; a further style is tested
// only once its number is added here.
INSTANTIATE_TEST_SUITE_P(ShippedStyles, MenuXmlTools, ::testing::Values(0, 1, 2));
