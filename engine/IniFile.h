// Section/key access to one INI file, with the results of the Windows private-profile calls:
// section and key names match without regard to case, a missing file or key gives the default,
// values come back cut to 1023 characters, writes create or replace.
#pragma once

#include <string>

class CIniFile {
public:
    CIniFile() = default;
    explicit CIniFile(std::string path) : m_strPath(std::move(path)) {}
    virtual ~CIniFile() = default;

    void SetPath(const std::string& path) { m_strPath = path; }
    const std::string& GetPath() const { return m_strPath; }

    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    int GetInt(const std::string& section, const std::string& key, int def) const;
    // Non-zero on success; the file is replaced whole, never left half-written.
    int WriteString(const std::string& section, const std::string& key, const std::string& value);
    int WriteInt(const std::string& section, const std::string& key, int value);

    // The value cut where a 1024-character buffer cuts it.
    static constexpr std::size_t kMaxValue = 1023;

protected:
    std::string m_strPath;
};

// Decimal text to int as the private-profile reader does: blanks skipped, optional sign,
// digits up to the first other character; no digit gives 0.
int ParseProfileInt(const std::string& text);
