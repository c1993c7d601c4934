// Reader of layout.ini: per menu style, the buttons' thumbnail and title rectangles.
#pragma once

#include <vector>

#include "engine/settings/IniFile.h"

struct MenuLayoutEntry {
    int thumbX = 0;
    int thumbY = 0;
    int thumbCx = 0;
    int thumbCy = 0;
    int textX = 0;
    int textY = 0;
    int textCx = 0;
    int textCy = 0;
};

class CLayoutFile : public CIniFile {
public:
    // Reads section n, with one read of the file; the entry count ("size", default 6) is the
    // number of items per page.
    void Load(int n);

    // A menu page's subpicture holds at most 36 buttons, and two of them are kept for the
    // Previous and Next Page buttons: a larger "size" is cut to this.
    static constexpr int kMaxEntries = 34;
    int GetCount() const { return (int)m_entries.size(); }
    const MenuLayoutEntry& GetEntry(int i) const { return m_entries[i]; }

    std::vector<MenuLayoutEntry> m_entries;
};
