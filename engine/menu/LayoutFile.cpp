/*
 * Reads one numbered section of the layout file into a list of button rectangles, with positions
 * taken per button and the sizes shared by all of them.
 */
#include "engine/menu/LayoutFile.h"

#include <string>

#include "engine/Utilities.h"

void CLayoutFile::Load(int n)
{
    const std::string section = std::to_string(n);
    const CIniSection values = ReadSection(section);
    int count = values.GetInt("size", 6);
    // A size below 1 cannot be paginated: such a section is read as the default size.
    if (count < 1)
        count = 6;
    // The log line comes before the cut so that it names the size asked for: 40 is logged as 40,
    // then 34 entries are read.
    if (count > kMaxEntries) {
        AppendLog(GetPath() + ": section " + section + " asks for " + std::to_string(count) +
                  " buttons on a page; a page holds " + std::to_string(kMaxEntries) + ".");
        count = kMaxEntries;
    }
    std::vector<MenuLayoutEntry> entries(count);
    const int micx = values.GetInt("micx", 0), micy = values.GetInt("micy", 0);
    const int mtcx = values.GetInt("mtcx", 0), mtcy = values.GetInt("mtcy", 0);
    // Keys count from 1 and entries from 0, so "mix1" and "mtx1" fill entries[0].
    for (int i = 1; i <= count; ++i) {
        MenuLayoutEntry& e = entries[i - 1];
        const std::string n1 = std::to_string(i);
        e.thumbX = values.GetInt("mix" + n1, 0);
        e.thumbY = values.GetInt("miy" + n1, 0);
        e.thumbCx = micx;
        e.thumbCy = micy;
        e.textX = values.GetInt("mtx" + n1, 0);
        e.textY = values.GetInt("mty" + n1, 0);
        e.textCx = mtcx;
        e.textCy = mtcy;
    }
    // Replaces the entries of an earlier Load instead of adding to them.
    m_entries = std::move(entries);
}
