// One menu page: its title buttons and its Last ("p") and Next ("n") navigation items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/menu/MenuItem.h"

class CMenuPage {
public:
    virtual ~CMenuPage() = default;

    std::string GetBackgroundJpgName() const { return Name("menu_background", ".jpg"); }
    std::string GetBackgroundM2vName() const { return Name("menu_background", ".m2v"); }
    std::string GetBackgroundMpgName() const { return Name("menu_background", ".mpg"); }
    std::string GetMenuMpgName() const { return Name("menu", ".mpg"); }
    std::string GetNormalPngName() const { return Name("button_normal", ".png"); }
    std::string GetHighlightPngName() const { return Name("button_highlighted", ".png"); }
    std::string GetSelectPngName() const { return Name("button_selected", ".png"); }
    std::string GetSpumuxXmlName() const { return Name("menu_mpg_spumux", ".xml"); }

    // Writes the page's subpicture description into the job's work folder (ending in "/").
    void WriteSpumuxXml(const std::string& workDir) const;
    // The text WriteSpumuxXml writes.
    std::string BuildSpumuxXml(const std::string& workDir) const;

    int m_nPageNumber = 0;
    CMenuItemRefList m_items;
    std::unique_ptr<CMenuItem> m_pPrevItem; // "Last": none on page 1
    std::unique_ptr<CMenuItem> m_pNextItem; // "Next": none on the last page

private:
    std::string Name(const char* stem, const char* ext) const;
};

using CMenuPageList = std::vector<std::unique_ptr<CMenuPage>>;
