#include "engine/IniFile.h"
#include "engine/SafeFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string& line, std::string& name)
{
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyLine(const std::string& line, std::string& key, std::string& value)
{
    std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

} // namespace

int ParseProfileInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + unsigned(text[i] - '0');
        if (v > 0xFFFFFFFFull)
            v &= 0xFFFFFFFFull; // 32-bit wrap, as the integer reader gives
        ++i;
    }
    std::uint32_t u = std::uint32_t(v);
    if (negative)
        u = 0u - u;
    return std::int32_t(u);
}

std::string CIniFile::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    std::string result = def;
    bool inSection = false;
    bool found = false;
    for (const std::string& line : ReadLines(m_strPath)) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            if (found)
                break;
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && KeyLine(line, k, v) && SameName(k, key)) {
            // A value in matching quotes comes back without them.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            result = v;
            found = true;
            break;
        }
    }
    if (result.size() > kMaxValue)
        result.resize(kMaxValue);
    return result;
}

int CIniFile::GetInt(const std::string& section, const std::string& key, int def) const
{
    std::string text = GetString(section, key, "");
    if (text.empty())
        return def;
    return ParseProfileInt(text);
}

int CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (m_strPath.empty())
        return 0;
    std::vector<std::string> lines = ReadLines(m_strPath);
    const std::string newLine = key + "=" + value;

    int sectionStart = -1; // index of the section line
    int sectionEnd = -1;   // one past its last non-empty line
    for (int i = 0; i < (int)lines.size(); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (sectionStart >= 0)
                break;
            if (SameName(name, section)) {
                sectionStart = i;
                sectionEnd = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (KeyLine(lines[i], k, v) && SameName(k, key)) {
            lines[i] = k + "=" + value; // the key keeps the spelling the file gives it
            sectionEnd = -2;            // replaced
            break;
        }
        if (!Trim(lines[i]).empty())
            sectionEnd = i + 1;
    }
    if (sectionStart < 0) {
        lines.push_back("[" + section + "]");
        lines.push_back(newLine);
    } else if (sectionEnd >= 0) {
        lines.insert(lines.begin() + sectionEnd, newLine);
    }

    std::ostringstream out;
    for (const std::string& l : lines)
        out << l << "\n";
    return WriteFileReplacing(m_strPath, out.str()) ? 1 : 0;
}

int CIniFile::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}
