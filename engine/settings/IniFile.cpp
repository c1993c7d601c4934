/*
 * Indexes the text of an INI file, answers lookups from that index, and merges changed values back
 * into one new text. ReadDocument loads the file and Index records where its sections and keys
 * lie; the getters walk that index. Set leaves text and index alone and gathers changes in three
 * containers, which Text weaves in on a second pass over the lines. Index and Text both depend on
 * ForEachLine reporting the same line ends. CIniFile's getters read the file on each call, and
 * WriteString does its read, change and write under one lock.
 */
#include "engine/settings/IniFile.h"
#include "engine/files/RegularFile.h"
#include "engine/files/SafeFile.h"
#include "engine/files/UpdateLock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && Blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && Blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because views have no terminating zero: strncasecmp then stays
    // within both.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can have.
    for (char& c : out)
        c = (char)std::tolower((unsigned char)c);
    return out;
}

// "[name]" gives name; anything else gives false.
bool SectionName(std::string_view line, std::string_view& name)
{
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    // The first "]" ends the name and the rest of the line is ignored: "[ dvd ] x" gives "dvd",
    // and "[]" gives an empty name.
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key = value" with a key gives both, trimmed.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    // The first "=" divides the line, so a value may hold more of them: "a = b=c" gives "a" and
    // "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

// Calls line(start, end) for every line of the text: end is where its "\n" is (or the end of
// the text); the view handed on has no line end and no "\r" before it.
template <typename F>
void ForEachLine(std::string_view text, F&& line)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view content = text.substr(pos, end - pos);
        if (!content.empty() && content.back() == '\r')
            content.remove_suffix(1);
        line(pos, end, content);
        // Stepping past the "\n" means a text that ends in one gives no extra empty line.
        pos = end + 1;
    }
}

// What a value read comes back as: cut to what the buffer holds.
std::string Cut(std::string_view value)
{
    return std::string(value.substr(0, CIniFile::kMaxValue));
}

// A value in matching quotes comes back without them.
std::string Unquoted(std::string_view value)
{
    // The size check keeps a lone quote character from being matched with itself and cut to
    // nothing.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return Cut(value);
}

// The pointer leads into the list itself, so it must be used before the list grows. Set relies on
// this to change an earlier value in place.
template <typename List>
auto FindByName(List& list, std::string_view name) -> decltype(&list.front())
{
    for (auto& item : list)
        if (SameName(item.key, name))
            return &item;
    return nullptr;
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
        // Masking after each digit also keeps the next multiplication by ten far from overflowing
        // 64 bits. "4294967297" reaches 4294967297 at its last digit and wraps to 1.
        if (v > 0xFFFFFFFFull)
            v &= 0xFFFFFFFFull; // 32-bit wrap, as the integer reader gives
        ++i;
    }
    std::uint32_t u = std::uint32_t(v);
    // Negated as unsigned, where wrapping is defined: "-2147483648" needs no positive int of that
    // size, which does not exist.
    if (negative)
        u = 0u - u;
    return std::int32_t(u);
}


CIniDocument::CIniDocument(std::string text) : m_text(std::move(text))
{
    Index();
}

// Fills m_sections and m_keys in file order. GetString, Set and Text depend on that order, so
// entries must not be sorted or moved afterwards.
void CIniDocument::Index()
{
    const auto offset = [](std::size_t at) { return (std::uint32_t)at; };
    const std::string_view text(m_text);
    // Room for every key line at once (each has a "="), so the index is never grown by copying.
    m_keys.reserve((std::size_t)std::count(text.begin(), text.end(), '='));
    ForEachLine(text, [&](std::size_t start, std::size_t end, std::string_view line) {
        std::string_view name, key, value;
        if (SectionName(line, name)) {
            SectionSpan s;
            // The views point into m_text, so subtracting its start gives an offset. Offsets stay
            // right when the document is moved or copied, while pointers into a short string would
            // not.
            s.name = {offset((std::size_t)(name.data() - text.data())), offset(name.size())};
            s.contentEnd = offset(end);
            m_sections.push_back(s);
            return;
        }
        // Lines before the first section belong to none and are neither read nor written.
        if (m_sections.empty() || Trim(line).empty())
            return;
        // Lines without a key move the end too, but blank lines do not, so an added key lands
        // above the blank lines that close a section.
        m_sections.back().contentEnd = offset(end);
        if (KeyLine(line, key, value))
            m_keys.push_back({(std::uint32_t)(m_sections.size() - 1),
                              {offset((std::size_t)(key.data() - text.data())), offset(key.size())},
                              {offset((std::size_t)(value.data() - text.data())), offset(value.size())}});
    });
    m_sections.shrink_to_fit();
}

std::string CIniDocument::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    // The size is no valid index, so the first key line forces a name comparison. After that, a
    // section's name is compared once for its whole run of keys.
    std::size_t checked = m_sections.size(); // the section whose name was compared last
    bool matches = false;
    for (const KeySpan& k : m_keys) {
        if (k.section != checked) {
            checked = k.section;
            matches = SameName(View(m_sections[checked].name), section);
        }
        if (matches && SameName(View(k.name), key))
            return Unquoted(View(k.value));
    }
    return Cut(def);
}

int CIniDocument::GetInt(const std::string& section, const std::string& key, int def) const
{
    const std::string text = GetString(section, key, "");
    // A missing key and an empty value both give def, whereas text without digits, such as "abc",
    // gives 0.
    return text.empty() ? def : ParseProfileInt(text);
}

CIniSection CIniDocument::Section(const std::string& section) const
{
    CIniSection result;
    // Values are stored whole, with their quotes; CIniSection::GetString strips and cuts them when
    // they are asked for.
    for (const KeySpan& k : m_keys)
        if (SameName(View(m_sections[k.section].name), section))
            result.m_values.emplace(Lower(View(k.name)), std::string(View(k.value))); // the first one stays
    return result;
}

int CIniDocument::FirstSection(const std::string& name) const
{
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (SameName(View(m_sections[i].name), name))
            return (int)i;
    return -1;
}

// Records one change in exactly one place: a new section, a replaced line or an added line.
// Setting the same key again overwrites the earlier change, so Text writes it once.
void CIniDocument::Set(const std::string& section, const std::string& key, const std::string& value)
{
    const int in = FirstSection(section);
    if (in < 0) {
        NewSection* added = nullptr;
        // Sections added earlier are searched as well, so two keys set in a new section share one
        // header.
        for (NewSection& s : m_added)
            if (SameName(s.name, section))
                added = &s;
        if (!added)
            added = &m_added.emplace_back(NewSection{section, {}});
        if (Insert* line = FindByName(added->keys, key))
            line->value = value;
        else
            added->keys.push_back({key, value});
        return;
    }
    // Only the first line with this key in the section is replaced; later duplicates stay as they
    // are, and the getters stop before reaching them.
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].section == (std::uint32_t)in && SameName(View(m_keys[i].name), key)) {
            m_replaced[i] = value;
            return;
        }
    std::vector<Insert>& lines = m_inserted[(std::size_t)in];
    if (Insert* line = FindByName(lines, key))
        line->value = value;
    else
        lines.push_back({key, value});
}

std::string CIniDocument::Text() const
{
    std::string out;
    out.reserve(m_text.size() + 1);
    const std::string_view text(m_text);
    // Both maps are ordered by index, which is file order, so one forward iterator for each is
    // enough during the pass.
    auto replaced = m_replaced.begin();
    auto inserted = m_inserted.begin();
    ForEachLine(text, [&](std::size_t start, std::size_t end, std::string_view line) {
        // Key lines come in rising order, so the first line whose end lies beyond the name's start
        // is the line that holds it. The line is rebuilt without its blanks: "Skin = 2" set to 5
        // becomes "Skin=5".
        if (replaced != m_replaced.end() && m_keys[replaced->first].name.start < end) {
            out += View(m_keys[replaced->first].name);
            out += '=';
            out += replaced->second;
            ++replaced;
        } else {
            out += line;
        }
        out += '\n';
        // In "[dvd]\na=1\n\n" the section's contentEnd is 9, the end of "a=1", so new lines go
        // between it and the blank line.
        if (inserted != m_inserted.end() && m_sections[inserted->first].contentEnd == end) {
            for (const Insert& i : inserted->second)
                out += i.key + "=" + i.value + "\n";
            ++inserted;
        }
    });
    for (const NewSection& s : m_added) {
        out += "[" + s.name + "]\n";
        for (const Insert& i : s.keys)
            out += i.key + "=" + i.value + "\n";
    }
    return out;
}

std::size_t CIniDocument::Footprint() const
{
    return m_text.capacity() + m_sections.capacity() * sizeof(SectionSpan) + m_keys.capacity() * sizeof(KeySpan);
}

std::string CIniSection::GetString(const std::string& key, const std::string& def) const
{
    // Section stored the names in lower case, so the key must be lowered in the same way to be
    // found.
    const auto found = m_values.find(Lower(key));
    return found == m_values.end() ? Cut(def) : Unquoted(found->second);
}

int CIniSection::GetInt(const std::string& key, int def) const
{
    const std::string text = GetString(key, "");
    return text.empty() ? def : ParseProfileInt(text);
}

CIniFile::Read CIniFile::ReadDocument(CIniDocument& document) const
{
    // Emptied first, so a caller that ignores the result, as the getters do, finds no keys and
    // falls back to its defaults.
    document = CIniDocument();
    std::string bytes, why;
    if (!ReadRegularFile(m_strPath, bytes, why, kMaxFileBytes)) {
        if (IsNoSuchFile(why))
            return Read::Missing;
        // The same cause in a row is logged once; a successful read clears it, so a later refusal
        // is logged again.
        if (why != m_lastRefusal)
            LogRefusedFile(m_strPath, why);
        m_lastRefusal = why;
        return Read::Refused;
    }
    m_lastRefusal.clear();
    document = CIniDocument(std::move(bytes));
    return Read::Ok;
}

int CIniFile::WriteDocument(const CIniDocument& document)
{
    if (m_strPath.empty())
        return 0;
    // What is no INI file is not replaced: it may be something else than a settings file.
    struct stat st;
    // An existing path must be a regular file within the size limit. If stat fails, only "no such
    // file" lets the write go on, because any other error leaves unknown what is there.
    if (::stat(m_strPath.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) || (std::size_t)st.st_size > kMaxFileBytes
                                            : errno != ENOENT)
        return 0;
    return WriteFileReplacing(m_strPath, document.Text(), kNewFileMode, FileSync::ToDisk) ? 1 : 0;
}

CIniSection CIniFile::ReadSection(const std::string& section) const
{
    CIniDocument document;
    ReadDocument(document);
    return document.Section(section);
}

std::string CIniFile::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    CIniDocument document;
    ReadDocument(document);
    return document.GetString(section, key, def);
}

int CIniFile::GetInt(const std::string& section, const std::string& key, int def) const
{
    CIniDocument document;
    ReadDocument(document);
    return document.GetInt(section, key, def);
}

// The lock is taken before the read and lives until the function returns, so it covers the write
// as well. A missing file counts as an empty document and is created by the write; a refused one
// ends the call with 0.
int CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (m_strPath.empty())
        return 0;
    // Read and written back by one program at a time: another's key written meanwhile stays.
    const CUpdateLock lock(m_strPath);
    CIniDocument document;
    if (ReadDocument(document) == Read::Refused)
        return 0;
    document.Set(section, key, value);
    return WriteDocument(document);
}

int CIniFile::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}
