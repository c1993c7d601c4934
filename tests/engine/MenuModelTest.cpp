/*
 * Checks how menu titles are spread over DVD menu pages and how layout files place them, without
 * drawing anything. The tests built on the fixture write a numbered layout into a temporary
 * folder, load it, add titles and then read the builder's public fields. The order matters: pages
 * fill up as titles are added, by the entry count loaded before, while rectangles are given only
 * when the layout is applied afterwards. Layout files are also loaded on their own, with keys,
 * sizes or the whole file absent. The last test measures the program folder's own layout against
 * the canvas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/authoring/JobFolders.h"
#include "support/TestEnv.h"

namespace {

// A layout file of one section with `size` entries whose values tell the entry apart.
std::string WriteNumberedLayout(const TestEnv& env, int section, int size)
{
    // The four sizes stand once for the whole section; only positions are numbered per entry.
    std::string text = "[" + std::to_string(section) + "]\nsize=" + std::to_string(size) + "\n" +
                       "micx=80\nmicy=60\nmtcx=120\nmtcy=24\n";
    // Keys count from 1. Entry 3 gets mix 103, miy 203, mtx 303 and mty 403, so with fewer than
    // 100 entries a value names both its entry and its key, and a swapped axis shows up.
    for (int i = 1; i <= size; ++i) {
        const std::string n = std::to_string(i);
        text += "mix" + n + "=" + std::to_string(100 + i) + "\n";
        text += "miy" + n + "=" + std::to_string(200 + i) + "\n";
        text += "mtx" + n + "=" + std::to_string(300 + i) + "\n";
        text += "mty" + n + "=" + std::to_string(400 + i) + "\n";
    }
    const std::string path = env.Root() + "/layout-test.ini";
    WriteWholeFile(path, text);
    return path;
}

// The image index starts at 10 so that it cannot be mistaken for the title's number or its place
// on the page: movie 1 has image 11 but becomes title 2.
CMovieInfo Movie(int i)
{
    CMovieInfo m;
    m.m_strPath = "/movies/m" + std::to_string(i) + ".mpg";
    m.m_strTitle = "Movie " + std::to_string(i);
    m.m_nImageIndex = 10 + i;
    return m;
}

// Passes the zero-based position along with the movie; the builder turns it into a title number
// counted from 1.
void AddTitles(CDVDMenuBuilder& b, int count)
{
    for (int i = 0; i < count; ++i)
        b.AddTitle(Movie(i), i);
}

// Builder over a numbered layout of `perPage` entries in section 0, filled with `titles`.
struct Fixture {
    // Declared before the builder because members are constructed in this order: the builder's
    // default layout path lies in the program folder that the environment provides.
    TestEnv env;
    CDVDMenuBuilder builder;
    Fixture(int perPage, int titles)
    {
        // Path, load, then titles: pages are formed while titles are added, so the number of
        // entries per page has to be known by then. The layout is not applied here, which leaves
        // the titles without rectangles until a test does it.
        builder.m_layout.SetPath(WriteNumberedLayout(env, 0, perPage));
        builder.LoadLayout(0);
        AddTitles(builder, titles);
    }
};

} // namespace

// A new builder knows where its layout file is but has not read it, hence the path together with a
// count of 0. Whoever adds titles has to load a layout first.
TEST(MenuBuilder, ConstructionGivesTheDesignDefaults)
{
    TestEnv env;
    CDVDMenuBuilder b;
    EXPECT_EQ(b.m_layout.GetPath(), env.AppDir() + "layout.ini");
    EXPECT_EQ(b.m_layout.GetCount(), 0);
    EXPECT_TRUE(b.m_titles.empty());
    EXPECT_TRUE(b.m_pages.empty());
    EXPECT_EQ(b.m_crNormal, RGB(255, 255, 255));
    EXPECT_EQ(b.m_crHighlight, RGB(0, 0, 255));
    EXPECT_EQ(b.m_crSelect, RGB(255, 0, 0));
    // One label font serves all three button states, so by default the states differ only in
    // colour.
    const LOGFONT label = MakeLogFont("Arial", 22, 500);
    EXPECT_TRUE(b.m_lfNormal == label);
    EXPECT_TRUE(b.m_lfHighlight == label);
    EXPECT_TRUE(b.m_lfSelect == label);
    const LOGFONT big = MakeLogFont("Arial", 56, 600);
    EXPECT_TRUE(b.m_lfHeader == big);
    EXPECT_TRUE(b.m_lfFooter == big);
    // Character set 1 is DEFAULT_CHARSET in a Windows LOGFONT.
    EXPECT_EQ(b.m_lfHeader.lfCharSet, 1);
    EXPECT_EQ(b.m_lfHeader.lfItalic, 0);
    EXPECT_EQ(b.m_crHeader, RGB(255, 255, 255));
    EXPECT_EQ(b.m_crFooter, RGB(255, 255, 255));
    EXPECT_EQ(b.m_crHeaderShadow, RGB(64, 64, 64));
    EXPECT_EQ(b.m_crFooterShadow, RGB(64, 64, 64));
    EXPECT_EQ(b.m_bHeaderShadow, 1);
    EXPECT_EQ(b.m_bFooterShadow, 1);
    EXPECT_EQ(b.m_strHeader, "Create With OmbrelDVD");
    EXPECT_EQ(b.m_strFooter, "");
    EXPECT_EQ(b.m_crBackground, 0u);
    EXPECT_EQ(b.m_strBackground, "");
    EXPECT_EQ(b.m_nLayoutIndex, 0);
}

// Looks at the second title rather than the first, so that zero-based and one-based numbers
// differ: position 1 gives image 11, title number 2 and place 2 on the page.
TEST(MenuBuilder, TitleItemsCopyTheMovieRecord)
{
    Fixture f(6, 2);
    ASSERT_EQ(f.builder.m_titles.size(), 2u);
    const CMenuItem& t = *f.builder.m_titles[1];
    EXPECT_EQ(t.m_nImageIndex, 11);
    EXPECT_EQ(t.m_strTitle, "Movie 1");
    EXPECT_EQ(t.m_strFile, "/movies/m1.mpg");
    EXPECT_EQ(t.m_nTitleNumber, 2);
    EXPECT_EQ(t.m_nIndexOnPage, 2);
    // The command and the converted file stay empty for a title; only the Next and Last items are
    // expected to carry a jump command.
    EXPECT_EQ(t.m_strCommand, "");
    EXPECT_EQ(t.m_strFixedFile, "");
}

// For every count: ceil(t/s) pages, page k holds titles (k-1)s+1 .. min(ks, t) in order,
// Next items name page k+1 on every page but the last, Last items page k-1 on all but the first.
TEST(MenuBuilder, PaginationFollowsTheItemsPerPage)
{
    // Six fit on a page, so the counts sit around its multiples: 6 and 12 fill their last page
    // exactly and must not open an empty one, while 7 and 13 spill a single title onto a new page.
    for (int titles : {1, 5, 6, 7, 12, 13}) {
        SCOPED_TRACE("titles " + std::to_string(titles));
        Fixture f(6, titles);
        const CDVDMenuBuilder& b = f.builder;
        ASSERT_EQ((int)b.m_titles.size(), titles);
        // Rounds up in whole numbers: 12 titles give 17 / 6 = 2 pages, 13 give 18 / 6 = 3.
        const int pages = (titles + 5) / 6;
        ASSERT_EQ((int)b.m_pages.size(), pages);
        for (int k = 1; k <= pages; ++k) {
            const CMenuPage& p = *b.m_pages[k - 1];
            EXPECT_EQ(p.m_nPageNumber, k);
            // With 7 titles, page 2 runs from 7 to min(12, 7) = 7 and so holds one item.
            const int first = (k - 1) * 6 + 1, last = std::min(k * 6, titles);
            ASSERT_EQ((int)p.m_items.size(), last - first + 1);
            for (int i = 0; i < (int)p.m_items.size(); ++i) {
                // Compares pointers, not contents: a page refers to the very items held in
                // m_titles. Rectangles given to a title are therefore seen through its page too,
                // and the pages' pointers are good only as long as the titles live.
                EXPECT_EQ(p.m_items[i], b.m_titles[first - 1 + i].get());
                EXPECT_EQ(p.m_items[i]->m_nTitleNumber, first + i);
                EXPECT_EQ(p.m_items[i]->m_nIndexOnPage, i + 1);
            }
            if (k < pages) {
                ASSERT_NE(p.m_pNextItem, nullptr);
                EXPECT_EQ(p.m_pNextItem->m_strTitle, "Next");
                // Places on a page count from 1 for titles, so -1 for Next and -2 for Last can
                // never be taken for a title's place.
                EXPECT_EQ(p.m_pNextItem->m_nIndexOnPage, -1);
                EXPECT_EQ(p.m_pNextItem->m_nImageIndex, -1);
                EXPECT_EQ(p.m_pNextItem->m_strFile, "");
                EXPECT_EQ(p.m_pNextItem->m_strCommand, "jump vmgm menu " + std::to_string(k + 1) + ";");
            } else {
                EXPECT_EQ(p.m_pNextItem, nullptr);
            }
            if (k > 1) {
                ASSERT_NE(p.m_pPrevItem, nullptr);
                EXPECT_EQ(p.m_pPrevItem->m_strTitle, "Last");
                EXPECT_EQ(p.m_pPrevItem->m_nIndexOnPage, -2);
                EXPECT_EQ(p.m_pPrevItem->m_nImageIndex, -1);
                EXPECT_EQ(p.m_pPrevItem->m_strFile, "");
                EXPECT_EQ(p.m_pPrevItem->m_strCommand, "jump vmgm menu " + std::to_string(k - 1) + ";");
            } else {
                EXPECT_EQ(p.m_pPrevItem, nullptr);
            }
        }
    }
}

// Reads the jumps through GetButtonCommand, where the pagination test reads the stored field, so
// both ways of getting a navigation item's command are held to the same text.
TEST(MenuBuilder, SevenTitlesMakeTwoLinkedPages)
{
    Fixture f(6, 7);
    const CDVDMenuBuilder& b = f.builder;
    ASSERT_EQ(b.m_pages.size(), 2u);
    EXPECT_EQ(b.m_pages[0]->m_pNextItem->GetButtonCommand(), "jump vmgm menu 2;");
    EXPECT_EQ(b.m_pages[0]->m_pPrevItem, nullptr);
    EXPECT_EQ(b.m_pages[1]->m_items.size(), 1u);
    EXPECT_EQ(b.m_pages[1]->m_items[0]->m_nTitleNumber, 7);
    EXPECT_EQ(b.m_pages[1]->m_items[0]->m_nIndexOnPage, 1);
    EXPECT_EQ(b.m_pages[1]->m_pPrevItem->GetButtonCommand(), "jump vmgm menu 1;");
    EXPECT_EQ(b.m_pages[1]->m_pNextItem, nullptr);
}

// Five titles at two per page leave three pages behind. Three new ones must give two pages
// numbered from 1, which also shows that RemoveAll keeps the loaded layout: it is not loaded again
// here.
TEST(MenuBuilder, RebuildAfterRemoveAllStartsAtPageOne)
{
    Fixture f(2, 5);
    f.builder.RemoveAll();
    EXPECT_TRUE(f.builder.m_titles.empty());
    EXPECT_TRUE(f.builder.m_pages.empty());
    // Without pages the result is null, unlike an unknown number while pages exist, so a caller
    // has to allow for null.
    EXPECT_EQ(f.builder.FindPage(1), nullptr);
    AddTitles(f.builder, 3);
    ASSERT_EQ(f.builder.m_pages.size(), 2u);
    EXPECT_EQ(f.builder.m_pages[1]->m_nPageNumber, 2);
    EXPECT_EQ(f.builder.m_pages[0]->m_pNextItem->m_strCommand, "jump vmgm menu 2;");
}

// Numbers past the end, zero and negative ones all end at the last page. A result that is not null
// therefore does not prove that the page asked for exists.
TEST(MenuBuilder, FindPageGivesTheLastPageForUnknownNumbers)
{
    Fixture f(6, 7);
    const CDVDMenuBuilder& b = f.builder;
    EXPECT_EQ(b.FindPage(1), b.m_pages[0].get());
    EXPECT_EQ(b.FindPage(2), b.m_pages[1].get());
    EXPECT_EQ(b.FindPage(3), b.m_pages[1].get());
    EXPECT_EQ(b.FindPage(0), b.m_pages[1].get());
    EXPECT_EQ(b.FindPage(-1), b.m_pages[1].get());
}

TEST(MenuBuilder, ApplyLayoutGivesEachTitleTheEntryOfItsPlaceOnThePage)
{
    Fixture f(8, 10);
    // The numbered file has only section 0, yet its entries are expected after applying style 1:
    // ApplyLayout records the style number and uses the entries already loaded, without reading
    // the new section.
    f.builder.ApplyLayout(1);
    EXPECT_EQ(f.builder.m_nLayoutIndex, 1);
    const auto& titles = f.builder.m_titles;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE("title " + std::to_string(k + 1));
        // Places start again on each page: k = 7 takes entry 8, k = 8 takes entry 1 and k = 9
        // entry 2.
        const int entry = k % 8 + 1;
        EXPECT_EQ(titles[k]->m_thumbRect, (ItemRect{100 + entry, 200 + entry, 80, 60}));
        EXPECT_EQ(titles[k]->m_textRect, (ItemRect{300 + entry, 400 + entry, 120, 24}));
    }
    // Title 9 is the first button of page 2.
    EXPECT_EQ(titles[8]->m_textRect, (ItemRect{301, 401, 120, 24}));

    // A title added afterwards has no rectangles until the layout is applied again.
    f.builder.AddTitle(Movie(10), 10);
    // This is title 11, third on page 2, so applying the layout again gives it entry 3 and thus
    // 303 and 403.
    EXPECT_EQ(f.builder.m_titles.back()->m_textRect, ItemRect{});
    f.builder.ApplyLayout(1);
    EXPECT_EQ(f.builder.m_titles.back()->m_textRect, (ItemRect{303, 403, 120, 24}));
}

TEST(LayoutFile, LoadReadsTheSectionOfTheStyle)
{
    TestEnv env;
    const std::string path = env.Root() + "/l.ini";
    // Section 0 lacks the shared sizes and most positions, so anything kept from section 1 when it
    // is loaded second would show.
    WriteWholeFile(path, "[0]\nsize=2\nmix1=5\n[1]\nsize=3\nmicx=90\nmicy=70\nmtcx=150\nmtcy=30\n"
                         "mix1=1\nmiy1=2\nmtx1=3\nmty1=4\nmix3=31\nmiy3=32\nmtx3=33\nmty3=34\n");
    CLayoutFile layout;
    layout.SetPath(path);
    layout.Load(1);
    ASSERT_EQ(layout.GetCount(), 3);
    // GetEntry counts from 0 while the keys count from 1: entry 0 comes from mix1, miy1, mtx1 and
    // mty1.
    const MenuLayoutEntry& e1 = layout.GetEntry(0);
    EXPECT_EQ((std::vector<int>{e1.thumbX, e1.thumbY, e1.thumbCx, e1.thumbCy, e1.textX, e1.textY, e1.textCx, e1.textCy}),
              (std::vector<int>{1, 2, 90, 70, 3, 4, 150, 30}));
    const MenuLayoutEntry& e2 = layout.GetEntry(1); // keys missing: 0, sizes shared
    EXPECT_EQ((std::vector<int>{e2.thumbX, e2.thumbY, e2.thumbCx, e2.textX, e2.textY, e2.textCy}),
              (std::vector<int>{0, 0, 90, 0, 0, 30}));
    EXPECT_EQ(layout.GetEntry(2).textY, 34);

    // Loading another style replaces the entries.
    layout.Load(0);
    ASSERT_EQ(layout.GetCount(), 2);
    EXPECT_EQ(layout.GetEntry(0).thumbX, 5);
    // The width was 90 under section 1; 0 shows that the shared sizes are dropped along with the
    // entries.
    EXPECT_EQ(layout.GetEntry(0).thumbCx, 0);
}

// Without a usable size the layout falls back to six buttons per page, so titles can still be
// paginated and the layout applied.
TEST(LayoutFile, MissingOrUnusableSizeGivesSixEntries)
{
    TestEnv env;
    const std::string path = env.Root() + "/s.ini";
    // In turn: no size key, zero, negative and not a number. Section 9 in the loop below is not in
    // the file at all.
    WriteWholeFile(path, "[0]\nmix1=7\n[1]\nsize=0\n[2]\nsize=-4\n[3]\nsize=x\n");
    for (int section : {0, 1, 2, 3, 9}) {
        SCOPED_TRACE("section " + std::to_string(section));
        CLayoutFile layout;
        layout.SetPath(path);
        layout.Load(section);
        EXPECT_EQ(layout.GetCount(), 6);
    }
    CLayoutFile none;
    none.SetPath(env.Root() + "/missing.ini");
    none.Load(0);
    ASSERT_EQ(none.GetCount(), 6);
    // Index 5 is the last fallback entry. It exists but has no extent, since no size was given for
    // it.
    EXPECT_EQ(none.GetEntry(5).textCx, 0);

    CDVDMenuBuilder b;
    b.m_layout.SetPath(path);
    // Section 1 says size=0. With the fallback of six, the seventh title opens page 2 at place 1.
    b.LoadLayout(1);
    AddTitles(b, 7);
    b.ApplyLayout(1);
    EXPECT_EQ(b.m_pages.size(), 2u);
    EXPECT_EQ(b.m_titles[6]->m_nIndexOnPage, 1);
}

// A page needs nothing but its number to name its files. The number is padded to two digits and
// grows beyond them, so 7 becomes 07 and 100 stays whole instead of being cut.
TEST(MenuPage, WorkFileNamesCarryThePageNumber)
{
    struct Case {
        int page;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {7, {"menu_background07.jpg", "menu_background07.m2v", "menu_background07.mpg", "menu07.mpg",
             "button_normal07.png", "button_highlighted07.png", "button_selected07.png", "menu_mpg_spumux07.xml"}},
        {100, {"menu_background100.jpg", "menu_background100.m2v", "menu_background100.mpg", "menu100.mpg",
               "button_normal100.png", "button_highlighted100.png", "button_selected100.png",
               "menu_mpg_spumux100.xml"}},
    };
    for (const Case& c : cases) {
        CMenuPage p;
        p.m_nPageNumber = c.page;
        EXPECT_EQ((std::vector<std::string>{p.GetBackgroundJpgName(), p.GetBackgroundM2vName(),
                                            p.GetBackgroundMpgName(), p.GetMenuMpgName(), p.GetNormalPngName(),
                                            p.GetHighlightPngName(), p.GetSelectPngName(), p.GetSpumuxXmlName()}),
                  c.names);
    }
}

TEST(MenuBuilder, WorkFolderAndDvdXmlName)
{
    TestEnv env;
    EXPECT_EQ(CJobFolders(env.TempPath()).WorkFolder(), env.TempPath() + "/TEMP");
    EXPECT_EQ(CDVDMenuBuilder::GetDvdXmlName(), "dvd.xml");
}

// SetFixedFile leaves m_strFile alone, so the path of the user's movie can still be read after a
// converted copy has taken its place for authoring.
TEST(MenuItem, VobFileIsTheConvertedCopyOnceSet)
{
    CMenuItem item;
    item.m_strFile = "/movies/a.avi";
    EXPECT_EQ(item.GetVobFile(), "/movies/a.avi");
    item.SetFixedFile("/tmp/ombrel_dvd/(OmbrelFixedDVD)a.mpg");
    EXPECT_EQ(item.GetVobFile(), "/tmp/ombrel_dvd/(OmbrelFixedDVD)a.mpg");
    EXPECT_EQ(item.m_strFile, "/movies/a.avi");
}

namespace {
struct Box {
    int l, t, r, b; // right and bottom excluded
    // Because right and bottom are excluded, boxes that only share an edge do not overlap: for 0
    // to 10 and 10 to 20 the test 10 < 10 fails.
    bool Overlaps(const Box& o) const { return l < o.r && o.l < r && t < o.b && o.t < b; }
};
std::string Show(const Box& x)
{
    return "(" + std::to_string(x.l) + "," + std::to_string(x.t) + ")-(" + std::to_string(x.r) + "," +
           std::to_string(x.b) + ")";
}
} // namespace

// The shipped layout: every title rectangle is a subpicture button, so none may overlap another
// button, and each must lie in the action-safe area between the header and footer lines.
TEST(ShippedLayout, ButtonsFitTheCanvasWithoutOverlapping)
{
    TestEnv env;
    // These boxes are written out here and not read from the builder, so they have to be kept in
    // step by hand with where the menu drawing puts these texts.
    const Box header{80, 40, 640, 96}, footer{180, 480, 480, 536};
    const Box previous{80, 480, 220, 536}, next{500, 480, 680, 536};
    const int sizes[] = {6, 8, 12};
    for (int style = 0; style < 3; ++style) {
        SCOPED_TRACE("style " + std::to_string(style));
        CDVDMenuBuilder b; // reads layout.ini of the program folder
        b.LoadLayout(style);
        ASSERT_EQ(b.GetItemsPerPage(), sizes[style]);
        std::vector<Box> texts, thumbs;
        for (int i = 0; i < b.GetItemsPerPage(); ++i) {
            const MenuLayoutEntry& e = b.m_layout.GetEntry(i);
            // The layout stores a position and an extent; Box wants edges, so the extent is added.
            texts.push_back({e.textX, e.textY, e.textX + e.textCx, e.textY + e.textCy});
            thumbs.push_back({e.thumbX, e.thumbY, e.thumbX + e.thumbCx, e.thumbY + e.thumbCy});
        }
        // The sizes are shared by a whole section, so entry 0 speaks for all. A thumbnail of 80 by
        // 64, for example, passes the shape check: 80 * 16 / 15 is 85.33, and divided by 64 gives
        // 1.333.
        const MenuLayoutEntry& e0 = b.m_layout.GetEntry(0);
        EXPECT_GE(e0.textCy, 24) << "room for a line of the 22-pixel label font";
        EXPECT_GT(e0.textCx, 100);
        // A 4:3 screen shows a canvas pixel 16/15 wide: a box 4:3 there is filled by a 4:3 movie.
        EXPECT_NEAR(e0.thumbCx * 16.0 / 15.0 / e0.thumbCy, 4.0 / 3.0, 0.01) << "thumbnails are 4:3 on the screen";
        for (int i = 0; i < (int)texts.size(); ++i) {
            const Box& t = texts[i];
            SCOPED_TRACE("entry " + std::to_string(i + 1) + " text " + Show(t) + " thumb " + Show(thumbs[i]));
            // The margins are a twentieth of the canvas: 36 of 720 across, and 28.8 of 576 down,
            // rounded to 29.
            EXPECT_TRUE(t.l >= 36 && t.r <= 684 && t.t >= 29 && t.b <= 547) << "action-safe area";
            EXPECT_TRUE(t.t > 101 && t.b < 469) << "between the header and footer lines";
            EXPECT_TRUE(thumbs[i].t > 101 && thumbs[i].b < 469 && thumbs[i].l >= 36 && thumbs[i].r <= 684);
            for (const Box& fixed : {header, footer, previous, next})
                EXPECT_FALSE(t.Overlaps(fixed)) << Show(fixed);
            // An entry is not compared with its own text or its own thumbnail of the same kind,
            // but the last check also runs for j == i: a title's text must stay off its own
            // thumbnail as well.
            for (int j = 0; j < (int)texts.size(); ++j) {
                if (j != i) {
                    EXPECT_FALSE(t.Overlaps(texts[j])) << "text of entry " << j + 1;
                    EXPECT_FALSE(thumbs[i].Overlaps(thumbs[j])) << "thumbnail of entry " << j + 1;
                }
                EXPECT_FALSE(t.Overlaps(thumbs[j])) << "thumbnail of entry " << j + 1;
            }
        }
    }
}
