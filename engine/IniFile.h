// Section/key access to one INI file, with the results of the Windows private-profile calls:
// section and key names match without regard to case, a missing file or key gives the default,
// values come back cut to 1023 characters, writes create or replace.
#pragma once

#include <map>
#include <string>
#include <vector>

// One section of an INI file as it was read at one moment, for readers that take many keys
// of it: the file is read once, not once per key. Same results as CIniFile's getters.
class CIniSection {
public:
    std::string GetString(const std::string& key, const std::string& def) const;
    int GetInt(const std::string& key, int def) const;

private:
    friend class CIniFile;
    std::map<std::string, std::string> m_values; // by key in lower case; the first one in the file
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

    // The value cut where a 1024-character buffer cuts it.
    static constexpr std::size_t kMaxValue = 1023;
    // A configuration file is a few kilobytes; anything beyond this is no INI file.
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

protected:
    std::string m_strPath;

private:
    enum class Read { Ok, Missing, Refused };
    Read ReadLines(std::vector<std::string>& lines) const;
    mutable std::string m_lastRefusal; // logged once, not for every key
};

// Decimal text to int as the private-profile reader does: blanks skipped, optional sign,
// digits up to the first other character; no digit gives 0.
int ParseProfileInt(const std::string& text);
