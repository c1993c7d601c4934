/*
 * Decides whether a title's path can go into the authoring description as it is, and otherwise
 * gives it a plainly named link in the work folder. Naming and making the link use the same test
 * and the same name, so the two must stay in step.
 */
#include "engine/authoring/AuthoringPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "engine/menu/MenuItem.h"
#include "engine/Utilities.h"

// Decodes each character to check its value: E2 82 AC starts with 0x02, grows to 0x82 and ends as
// 0x20AC, which passes.
bool IsValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more;
        unsigned long code;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 could only start overlong forms of ASCII, so the check below needs no
            // two-byte case.
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and all its followers must fit before they are read.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode.
        if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

bool AuthoringToolMisreads(const std::string& path)
{
    // The command test looks at the name's last character; blanks at the end are let off, in
    // case a tool trims them first.
    std::size_t last = path.find_last_not_of(" \t\r\n\v\f");
    if (last != std::string::npos && path[last] == '|')
        return true;
    for (unsigned char c : path)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return true; // XML holds no other control characters, not even as references
    return !IsValidUtf8(path);
}

namespace {

std::string LinkPath(const CMenuItem& item, const std::string& workDir)
{
    // Title 7 becomes title07.mpg.
    char name[32];
    std::snprintf(name, sizeof name, "title%02d.mpg", item.m_nTitleNumber);
    return workDir + name;
}

} // namespace

std::string AuthoringPathOf(const CMenuItem& item, const std::string& workDir)
{
    const std::string vob = item.GetVobFile();
    return AuthoringToolMisreads(vob) ? LinkPath(item, workDir) : vob;
}

bool MakeAuthoringLink(const CMenuItem& item, const std::string& workDir)
{
    const std::string vob = item.GetVobFile();
    if (!AuthoringToolMisreads(vob))
        return true;
    std::error_code ec;
    // A relative target would be looked up from the link's folder, not the current one.
    const std::string target = vob.empty() || vob[0] == '/' ? vob : std::filesystem::absolute(vob, ec).string();
    const std::string link = LinkPath(item, workDir);
    // symlink fails when the name exists, so a link left by an earlier run goes first.
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) == 0)
        return true;
    AppendLog("Cannot make the link " + link + " for title " + std::to_string(item.m_nTitleNumber) + ": " +
              std::strerror(errno));
    return false;
}
