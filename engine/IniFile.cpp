/*
 * Reads and changes settings kept as "key=value" lines under "[section]" headings, matching names
 * without regard to case. Each get or write on CIniFile reads the file again, while a CIniSection
 * is a snapshot that can answer several questions from one read. A write edits the list of lines
 * and replaces the whole file, so comments and unknown lines survive.
 */
#include "engine/IniFile.h"
#include "engine/RegularFile.h"
#include "engine/SafeFile.h"

#include <cstdio>
#include <cctype>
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

std::string Lower(std::string s)
{
    for (char& c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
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
    // Whatever follows the bracket is ignored: "[Video] x" gives "Video".
    name = Trim(t.substr(1, close - 1));
    return true;
}

// Splits at the first equals sign, so "a=b=c" gives key "a" and value "b=c". The value may be
// empty, the key may not.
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

// Reads leading digits and ignores the rest: "-12abc" gives -12, and text without digits gives 0.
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
    // Negated while unsigned, where wrapping is well defined; 5 becomes 4294967291, which reads as
    // -5 when signed.
    if (negative)
        u = 0u - u;
    return std::int32_t(u);
}

// Missing and Refused are kept apart because WriteString may create a missing file but must leave
// a refused one alone.
CIniFile::Read CIniFile::ReadLines(std::vector<std::string>& lines) const
{
    lines.clear();
    std::string bytes, why;
    if (!ReadRegularFile(m_strPath, bytes, why, kMaxFileBytes)) {
        if (IsNoSuchFile(why))
            return Read::Missing;
        // The same reason is logged once in a row, not at every read; a successful read clears it.
        if (why != m_lastRefusal)
            LogRefusedFile(m_strPath, why);
        m_lastRefusal = why;
        return Read::Refused;
    }
    m_lastRefusal.clear();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        // Steps past the newline, so a file ending in one yields no extra empty line.
        pos = end + 1;
    }
    return Read::Ok;
}

CIniSection CIniFile::ReadSection(const std::string& section) const
{
    CIniSection result;
    std::vector<std::string> lines;
    // The result is not needed: a missing or refused file leaves no lines, and the empty section
    // then answers with the defaults.
    ReadLines(lines);
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            // Sections repeated under one name are read as one.
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && KeyLine(line, k, v))
            result.m_values.emplace(Lower(k), v); // a repeated key keeps its first value
    }
    return result;
}

std::string CIniSection::GetString(const std::string& key, const std::string& def) const
{
    const auto found = m_values.find(Lower(key));
    std::string result = found == m_values.end() ? def : found->second;
    // A value in matching quotes comes back without them.
    if (found != m_values.end() && result.size() >= 2 && (result.front() == '"' || result.front() == '\'') &&
        result.back() == result.front())
        result = result.substr(1, result.size() - 2);
    // The length limit applies to the default as well, whereas quotes are taken only off values
    // from the file.
    if (result.size() > CIniFile::kMaxValue)
        result.resize(CIniFile::kMaxValue);
    return result;
}

int CIniSection::GetInt(const std::string& key, int def) const
{
    const std::string text = GetString(key, "");
    // A key with an empty value counts as absent here, but one with text that is no number gives
    // 0.
    if (text.empty())
        return def;
    return ParseProfileInt(text);
}

std::string CIniFile::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    return ReadSection(section).GetString(key, def);
}

int CIniFile::GetInt(const std::string& section, const std::string& key, int def) const
{
    return ReadSection(section).GetInt(key, def);
}

int CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (m_strPath.empty())
        return 0;
    std::vector<std::string> lines;
    // What cannot be read is not replaced: it may be something else than a settings file.
    if (ReadLines(lines) == Read::Refused)
        return 0;
    const std::string newLine = key + "=" + value;

    int sectionStart = -1; // index of the section line
    // Also carries the outcome: -1 while no section is found, -2 once a line was replaced,
    // otherwise the place to insert.
    int sectionEnd = -1;   // one past its last non-empty line
    for (int i = 0; i < (int)lines.size(); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            // Only the first section of that name is edited. A key added there still takes effect
            // if a later copy has it too, because reading keeps the first value.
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
        // Goes in before the blank lines that end the section: for "[a]", "x=1", "", "[b]" the new
        // line gets index 2.
        lines.insert(lines.begin() + sectionEnd, newLine);
    }

    std::ostringstream out;
    // ReadLines took off the carriage returns, so the file is written with plain newlines,
    // including one after the last line.
    for (const std::string& l : lines)
        out << l << "\n";
    return WriteFileReplacing(m_strPath, out.str()) ? 1 : 0;
}

int CIniFile::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}
