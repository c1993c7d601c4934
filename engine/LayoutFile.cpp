/*
 * Reads the menu layout in section n into one entry per item, each with its own positions but with
 * thumbnail and text sizes shared by the section.
 */
#include "engine/LayoutFile.h"

#include <string>

void CLayoutFile::Load(int n)
{
    const std::string section = std::to_string(n);
    int count = GetInt(section, "size", 6);
    // A size below 1 cannot be paginated: such a section is read as the default size.
    if (count < 1)
        count = 6;
    std::vector<MenuLayoutEntry> entries(count);
    const int micx = GetInt(section, "micx", 0), micy = GetInt(section, "micy", 0);
    const int mtcx = GetInt(section, "mtcx", 0), mtcy = GetInt(section, "mtcy", 0);
    // Keys count from 1, entries from 0: mix1 goes to entries[0].
    for (int i = 1; i <= count; ++i) {
        MenuLayoutEntry& e = entries[i - 1];
        const std::string n1 = std::to_string(i);
        e.thumbX = GetInt(section, "mix" + n1, 0);
        e.thumbY = GetInt(section, "miy" + n1, 0);
        e.thumbCx = micx;
        e.thumbCy = micy;
        e.textX = GetInt(section, "mtx" + n1, 0);
        e.textY = GetInt(section, "mty" + n1, 0);
        e.textCx = mtcx;
        e.textCy = mtcy;
    }
    // Moved in only when complete, replacing the previous layout whole.
    m_entries = std::move(entries);
}
