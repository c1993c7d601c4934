// The one menu builder: titles cut into pages, the layout of the buttons and everything the
// menu designer changes (texts, fonts, colours, shadows, background).
#pragma once

#include <string>

#include "engine/menu/LayoutFile.h"
#include "engine/menu/MenuItem.h"
#include "engine/menu/MenuPage.h"
#include "engine/conversion/TitleSetFormat.h"
#include "engine/menu/WinTypes.h"

class CMovieInfo;

class CDVDMenuBuilder {
public:
    CDVDMenuBuilder();
    virtual ~CDVDMenuBuilder() = default;

    void LoadLayout(int layout) { m_layout.Load(layout); }
    // Adds movie as title number index + 1, opening a new page when the last one is full.
    void AddTitle(const CMovieInfo& movie, int index);
    // Gives every title the rectangles of its place on its page.
    void ApplyLayout(int layout);
    // The page with that number; else the last page; null without pages.
    CMenuPage* FindPage(int number) const;
    // Empties the title and page lists together, as every rebuild does.
    void RemoveAll();
    int GetItemsPerPage() const { return m_layout.GetCount(); }

    static std::string GetDvdXmlName() { return "dvd.xml"; }

    // Authoring description (dvd.xml) written into the job's work folder (workDir, ending in
    // "/"), and the text it holds.
    void WriteDvdXml(const std::string& workDir) const;
    std::string BuildDvdXml(const std::string& workDir) const;

    // Paints page number `page` onto a 720x576 canvas; rect is the area of the background.
    void DrawPage(cairo_t* dc, const RECT& rect, int page);
    // Writes the page pictures (type 1) or one kind of button overlay (2 normal,
    // 3 highlighted, 4 selected) of every page into the job's work folder (ending in "/").
    void RenderMenuImages(int type, const std::string& workDir);
    void DrawButtonOverlay(cairo_t* dc, int type, const RECT& rect, int page);

    // True when the file's start holds both DVD navigation packets, or it cannot be opened.
    static bool HasNavPacks(const std::string& path);

    CLayoutFile m_layout;
    CMenuItemList m_titles;
    CMenuPageList m_pages;
    COLORREF m_crNormal = RGB(255, 255, 255);
    COLORREF m_crHighlight = 0xFF0000;
    COLORREF m_crSelect = 0x0000FF;
    LOGFONT m_lfNormal;
    LOGFONT m_lfHighlight;
    LOGFONT m_lfSelect;
    LOGFONT m_lfHeader;
    LOGFONT m_lfFooter;
    COLORREF m_crHeader = RGB(255, 255, 255);
    COLORREF m_crFooter = RGB(255, 255, 255);
    // Dark grey: a soft shadow that shows on light and dark backgrounds alike.
    COLORREF m_crHeaderShadow = RGB(64, 64, 64);
    COLORREF m_crFooterShadow = RGB(64, 64, 64);
    std::uint8_t m_bHeaderShadow = 1;
    std::uint8_t m_bFooterShadow = 1;
    std::string m_strHeader = "Create With OmbrelDVD";
    std::string m_strFooter;
    COLORREF m_crBackground = 0;
    std::string m_strBackground;
    int m_nLayoutIndex = 0;
    // The title set's picture shape and sound, chosen by the authoring run from its titles.
    TitleSetFormat m_titleSet;
};

extern CDVDMenuBuilder* g_builder;

class CMovieListView;
// Empties the titles and pages, loads the layout and adds every row of the list (none without
// one) as a title, in list order; the row count is read again before every row. The burn job
// and the menu designer fill the builder alike.
void FillBuilderFromList(CDVDMenuBuilder& builder, const CMovieListView* rows, int layout);
