// The two authoring descriptions: one subpicture file per menu page (button overlays, button
// areas and the left/right moves between them) and dvd.xml (menus, button commands, titles).
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/authoring/AuthoringPaths.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/menu/MenuItem.h"
#include "engine/menu/MenuPage.h"
#include "engine/files/SafeFile.h"
#include "engine/conversion/TitleSetFormat.h"

namespace {

// Paths and commands go into attribute values and element text; these four would break them,
// and a parser turns a tab or line end inside an attribute into a blank unless it is written
// as a character reference.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string Num(int value) { return std::to_string(value); }

// Writes the text under a temporary name beside the target and renames it into place, so a
// tool never reads a half-written description. On failure no file of that name is left, and
// the tool that reads it fails and is reported by the authoring run.
void WriteWholeText(const std::string& path, const std::string& text)
{
    if (!WriteFileReplacing(path, text, 0644))
        unlink(path.c_str());
}

} // namespace

std::string CMenuItem::GetButtonCommand() const
{
    if (!m_strCommand.empty())
        return m_strCommand;
    return "jump title " + Num(m_nTitleNumber) + ";";
}

std::string CMenuItem::GetPostCommand() const
{
    return GetPostCommand(g_builder ? (int)g_builder->m_titles.size() : 0);
}

std::string CMenuItem::GetPostCommand(int titleCount) const
{
    if (m_nTitleNumber == titleCount)
        return "call vmgm menu 1;";
    return "jump title " + Num(m_nTitleNumber + 1) + ";";
}

std::string CMenuPage::BuildSpumuxXml(const std::string& workDir) const
{
    const std::string w = XmlEscape(workDir);
    const int n = (int)m_items.size();
    const bool hasPrev = m_pPrevItem != nullptr;
    const bool hasNext = m_pNextItem != nullptr;

    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    s += "<subpictures><stream>";
    s += "<spu start=\"0:0.5\" image=\"" + w + XmlEscape(GetNormalPngName());
    s += "\" highlight=\"" + w + XmlEscape(GetHighlightPngName());
    s += "\" select=\"" + w + XmlEscape(GetSelectPngName());
    s += "\" transparent=\"000000\" force=\"yes\"";
    s += ">";

    // The subpicture tool names a button by "name"; dvd.xml matches its buttons by it.
    for (const CMenuItem* item : m_items) {
        const int d = item->m_nIndexOnPage;
        const ItemRect& r = item->m_textRect;
        s += "<button name=\"" + Num(d - 1);
        s += "\" x0=\"" + Num(r.x);
        s += "\" y0=\"" + Num(r.y);
        s += "\" x1=\"" + Num(r.x + r.cx);
        s += "\" y1=\"" + Num(r.y + r.cy);
        s += "\"";
        if (d > 1)
            s += " left=\"" + Num(d - 2) + "\"";
        if (d < n)
            s += " right=\"" + Num(d) + "\"/>";
        else if (d == n) {
            if (hasPrev)
                s += " right=\"p\"/>";
            else if (hasNext)
                s += " right=\"n\"/>";
            else
                s += "/>";
        }
    }

    if (hasPrev) {
        s += "<button name=\"p\"";
        s += " x0=\"" + Num(80) + "\" y0=\"" + Num(480) + "\" x1=\"" + Num(220) + "\" y1=\"" + Num(536) + "\"";
        if (hasNext)
            s += " right=\"n\"";
        s += " left=\"" + Num(n - 1) + "\"/>";
    }
    if (hasNext) {
        s += "<button name=\"n\"";
        s += " x0=\"" + Num(500) + "\" y0=\"" + Num(480) + "\" x1=\"" + Num(680) + "\" y1=\"" + Num(536) + "\"";
        if (hasPrev)
            s += " left=\"p\"/>";
        else
            s += " left=\"" + Num(n - 1) + "\"/>";
    }

    s += "</spu></stream></subpictures>";
    return s;
}

void CMenuPage::WriteSpumuxXml(const std::string& workDir) const
{
    WriteWholeText(workDir + GetSpumuxXmlName(), BuildSpumuxXml(workDir));
}

std::string CDVDMenuBuilder::BuildDvdXml(const std::string& workDir) const
{
    const std::string w = XmlEscape(workDir);
    const int titleCount = (int)m_titles.size();

    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    s += "<dvdauthor>\n<vmgm>\n<menus>";
    for (const auto& page : m_pages) {
        s += "<pgc>\n";
        s += "<vob file=\"" + w + XmlEscape(page->GetMenuMpgName()) + "\" pause=\"inf\"/>\n";
        for (const CMenuItem* item : page->m_items) {
            s += "<button name=\"" + Num(item->m_nIndexOnPage - 1) + "\">\n";
            s += XmlEscape(item->GetButtonCommand());
            s += "</button>\n";
        }
        if (page->m_pPrevItem) {
            s += "<button name=\"p\">\n";
            s += XmlEscape(page->m_pPrevItem->GetButtonCommand());
            s += "</button>\n";
        }
        if (page->m_pNextItem) {
            s += "<button name=\"n\">\n";
            s += XmlEscape(page->m_pNextItem->GetButtonCommand());
            s += "</button>\n";
        }
        s += "</pgc>\n";
    }
    s += "</menus>\n";
    s += "</vmgm>\n";
    s += "<titleset>\n<menus>\n<pgc>\n<post>jump vmgm menu 1;</post>\n</pgc>\n</menus>\n";
    s += "<titles>\n";
    // Every title of the set shares these; the authoring run has made the titles match them.
    s += TitleSetXml(m_titleSet);
    for (const auto& item : m_titles) {
        s += "<pgc>\n";
        s += "<vob file=\"" + XmlEscape(AuthoringPathOf(*item, workDir)) + "\" chapters=\"0,15:00,30:00,45:00,1:00:00\"/>\n";
        s += "<post>" + XmlEscape(item->GetPostCommand(titleCount)) + "</post>\n";
        s += "</pgc>";
    }
    s += "</titles>\n";
    s += "</titleset>\n";
    s += "</dvdauthor>";
    return s;
}

void CDVDMenuBuilder::WriteDvdXml(const std::string& workDir) const
{
    WriteWholeText(workDir + GetDvdXmlName(), BuildDvdXml(workDir));
}
