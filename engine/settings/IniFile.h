// Section/key access to one INI file, with the results of the Windows private-profile calls:
// section and key names match without regard to case, a missing file or key gives the default,
// values come back cut to 1023 characters, writes create or replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One section of an INI file as it was read at one moment, for readers that take many keys
// of it: the file is read once, not once per key. Same results as CIniFile's getters.
class CIniSection {
public:
    std::string GetString(const std::string& key, const std::string& def) const;
    int GetInt(const std::string& key, int def) const;

private:
    friend class CIniDocument;
    std::map<std::string, std::string> m_values; // by key in lower case; the first one in the file
};

// The text of one INI file, read in one pass: the bytes as they are, and where its section
// lines and key lines lie. Lines of nothing else (blank lines, comments) cost no memory of
// their own, so the whole stays proportional to the file. Values set are gathered and become
// one new text, which is how the file is written in one replacement.
class CIniDocument {
public:
    CIniDocument() = default;
    explicit CIniDocument(std::string text);

    // The first value of the key in any section of that name, as the getters give it.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    int GetInt(const std::string& section, const std::string& key, int def) const;
    CIniSection Section(const std::string& section) const;

    // Sets the value as one write of the private-profile writer would: in the first section of
    // that name the key's line is replaced (the key keeps the file's spelling), or a new line
    // goes after the section's last non-empty line; a missing section is added at the end.
    // The getters go on giving the text as it was read.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // The file's text with the values set: every line ends with "\n".
    std::string Text() const;

    // Section and key lines found.
    std::size_t SectionCount() const { return m_sections.size(); }
    std::size_t KeyCount() const { return m_keys.size(); }
    // Bytes the document holds: the text and its index (not the values set since).
    std::size_t Footprint() const;

private:
    // Ranges into m_text; the file is at most CIniFile::kMaxFileBytes, so 32 bits hold them.
    struct Range {
        std::uint32_t start = 0, size = 0;
    };
    struct SectionSpan {
        Range name;
        std::uint32_t contentEnd = 0; // end of its last non-empty line, the header's at least
    };
    struct KeySpan {
        std::uint32_t section; // index into m_sections
        Range name, value;
    };
    struct Insert {
        std::string key, value;
    };
    struct NewSection {
        std::string name;
        std::vector<Insert> keys;
    };

    std::string_view View(Range r) const { return std::string_view(m_text).substr(r.start, r.size); }
    int FirstSection(const std::string& name) const;
    void Index();

    std::string m_text;
    std::vector<SectionSpan> m_sections;
    std::vector<KeySpan> m_keys;
    // Values set: new values of key lines (by index into m_keys), lines added to sections of
    // the file (by index into m_sections) and sections added at the end, in the order set.
    std::map<std::size_t, std::string> m_replaced;
    std::map<std::size_t, std::vector<Insert>> m_inserted;
    std::vector<NewSection> m_added;
};

class CIniFile {
public:
    CIniFile() = default;
    explicit CIniFile(std::string path) : m_strPath(std::move(path)) {}
    virtual ~CIniFile() = default;

    void SetPath(const std::string& path) { m_strPath = path; }
    const std::string& GetPath() const { return m_strPath; }

    // Each getter reads the file afresh. A file that is not a regular file (a folder, a pipe, a
    // device) or is too large reads as missing, with a line in the trace log; a write then
    // leaves it as it is and gives 0.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    int GetInt(const std::string& section, const std::string& key, int def) const;
    // Non-zero on success; the file is replaced whole, never left half-written.
    int WriteString(const std::string& section, const std::string& key, const std::string& value);
    int WriteInt(const std::string& section, const std::string& key, int value);
    CIniSection ReadSection(const std::string& section) const;

    // The file as it is now, for readers and writers of many keys. Refused: the path names
    // something that is no INI file (see the getters); the document is then empty.
    enum class Read { Ok, Missing, Refused };
    Read ReadDocument(CIniDocument& document) const;
    // Replaces the file by the document's text in one step: written beside it, flushed to the
    // disk, renamed over it. Non-zero on success; a file that reads as refused is left alone.
    int WriteDocument(const CIniDocument& document);

    // The value cut where a 1024-character buffer cuts it.
    static constexpr std::size_t kMaxValue = 1023;
    // A configuration file is a few kilobytes; anything beyond this is no INI file.
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

protected:
    std::string m_strPath;

private:
    mutable std::string m_lastRefusal; // logged once, not for every key
};

// Decimal text to int as the private-profile reader does: blanks skipped, optional sign,
// digits up to the first other character; no digit gives 0.
int ParseProfileInt(const std::string& text);
