/*
 * Cuts a list of movies into numbered menu pages and gives each title its place. The title list
 * owns the items and the pages only point to them, so both are emptied together. The layout has to
 * be loaded before titles are added, because its count decides where a page ends, and ApplyLayout
 * comes after, since it sets rectangles only on titles already there.
 */
#include "engine/menu/DVDMenuBuilder.h"

#include <cstdio>

#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/Utilities.h"

CDVDMenuBuilder* g_builder = nullptr;

CDVDMenuBuilder::CDVDMenuBuilder()
{
    m_layout.SetPath(GetAppDir() + "layout.ini");
    m_lfNormal = MakeLogFont("Arial", 22, 500);
    m_lfHighlight = m_lfNormal;
    m_lfSelect = m_lfNormal;
    m_lfHeader = MakeLogFont("Arial", 56, 600);
    m_lfFooter = m_lfHeader;
}

void CDVDMenuBuilder::RemoveAll()
{
    m_pages.clear();
    m_titles.clear();
}

// Navigation items carry negative places (-1 next, -2 back), apart from titles, which count from
// 1. Target page 2 gives "jump vmgm menu 2;".
static std::unique_ptr<CMenuItem> MakeNavItem(const char* title, int indexOnPage, int targetPage)
{
    auto item = std::make_unique<CMenuItem>();
    item->m_nImageIndex = -1;
    item->m_strTitle = title;
    item->m_nIndexOnPage = indexOnPage;
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "jump vmgm menu %d;", targetPage);
    item->m_strCommand = cmd;
    return item;
}

void CDVDMenuBuilder::AddTitle(const CMovieInfo& movie, int index)
{
    // A layout without a count falls back to 6 titles a page.
    const int perPage = GetItemsPerPage() > 0 ? GetItemsPerPage() : 6;
    auto item = std::make_unique<CMenuItem>();
    item->m_nImageIndex = movie.m_nImageIndex;
    item->m_strTitle = movie.m_strTitle;
    item->m_strFile = movie.m_strPath;
    item->m_dAddedSeconds = movie.m_dDuration;
    item->m_nTitleNumber = index + 1;
    CMenuItem* title = item.get();
    m_titles.push_back(std::move(item));

    if (m_pages.empty()) {
        auto page = std::make_unique<CMenuPage>();
        page->m_nPageNumber = 1;
        m_pages.push_back(std::move(page));
    }
    CMenuPage* last = m_pages.back().get();
    // Tests for equality, so the layout's count must stay the same while titles are added. With 6
    // a page, the seventh title finds 6 items and goes on to open page 2.
    if ((int)last->m_items.size() != perPage) {
        last->m_items.push_back(title);
        title->m_nIndexOnPage = (int)last->m_items.size();
        return;
    }
    // The full page gets its "Next" only now that a following page exists, so the last page never
    // has one.
    last->m_pNextItem = MakeNavItem("Next", -1, last->m_nPageNumber + 1);
    auto page = std::make_unique<CMenuPage>();
    page->m_nPageNumber = (int)m_pages.size() + 1;
    page->m_items.push_back(title);
    title->m_nIndexOnPage = 1;
    page->m_pPrevItem = MakeNavItem("Last", -2, last->m_nPageNumber);
    m_pages.push_back(std::move(page));
}

// Uses the entries m_layout holds at this moment; the argument is only recorded, not loaded. With
// 6 a page, the seventh title wraps round to entry 0, matching the cut made by AddTitle. Without a
// count the rectangles stay as they were.
void CDVDMenuBuilder::ApplyLayout(int layout)
{
    const int perPage = GetItemsPerPage();
    int counter = 0;
    for (auto& item : m_titles) {
        if (perPage <= 0)
            break;
        const MenuLayoutEntry& e = m_layout.GetEntry(counter);
        item->m_thumbRect = ItemRect{e.thumbX, e.thumbY, e.thumbCx, e.thumbCy};
        item->m_textRect = ItemRect{e.textX, e.textY, e.textCx, e.textCy};
        counter = (counter + 1) % perPage;
    }
    m_nLayoutIndex = layout;
}

CMenuPage* CDVDMenuBuilder::FindPage(int number) const
{
    for (const auto& page : m_pages)
        if (page->m_nPageNumber == number)
            return page.get();
    return m_pages.empty() ? nullptr : m_pages.back().get();
}

// Pads to two digits: stem "menu", page 3 and ".png" give "menu03.png", while page 100 keeps all
// three digits.
std::string CMenuPage::Name(const char* stem, const char* ext) const
{
    char text[256];
    std::snprintf(text, sizeof text, "%s%02d%s", stem, m_nPageNumber, ext);
    return text;
}

void FillBuilderFromList(CDVDMenuBuilder& builder, const CMovieListView* rows, int layout)
{
    builder.RemoveAll();
    builder.LoadLayout(layout);
    // A row without a movie is skipped but still uses up its number: if the second of three is
    // null, the titles are numbered 1 and 3. Rectangles are left to ApplyLayout.
    for (int i = 0; rows && i < rows->GetItemCount(); ++i)
        if (const CMovieInfo* movie = rows->GetMovie(i))
            builder.AddTitle(*movie, i);
}
