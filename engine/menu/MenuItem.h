// One menu button: a title of the disc, or a page's Next or Last navigation item.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/menu/WinTypes.h"

typedef struct _cairo cairo_t;

class CMenuItem {
public:
    virtual ~CMenuItem() = default;

    // The converted copy when there is one, else the movie file.
    std::string GetVobFile() const { return m_strFixedFile.empty() ? m_strFile : m_strFixedFile; }
    void SetFixedFile(const std::string& path) { m_strFixedFile = path; }

    // The command override when set, else "jump title %d;".
    std::string GetButtonCommand() const;
    // "call vmgm menu 1;" for the last title of g_builder, else "jump title %d;" of the next.
    std::string GetPostCommand() const;
    // The same for a title list of titleCount titles.
    std::string GetPostCommand(int titleCount) const;

    // Thumbnail stretched into its rectangle and the numbered title, in the builder's normal
    // font and colour.
    void DrawThumbnail(cairo_t* dc);
    // Only the numbered title, in the given colour and font.
    void DrawLabel(cairo_t* dc, COLORREF colour, LOGFONT font);

    int m_nImageIndex = -1;
    std::string m_strTitle;
    std::string m_strFile;
    double m_dAddedSeconds = 0; // the movie's length as probed when it was added
    int m_nTitleNumber = 0;
    int m_nIndexOnPage = 0;
    ItemRect m_thumbRect;
    ItemRect m_textRect;
    std::string m_strFixedFile;
    std::string m_strCommand;
};

// The builder's title list owns its items; a page's item list only refers to them.
using CMenuItemList = std::vector<std::unique_ptr<CMenuItem>>;
using CMenuItemRefList = std::vector<CMenuItem*>;
