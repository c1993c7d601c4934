// The program's one settings object over Settings.ini in the user's configuration folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/IniFile.h"

// The values of the ten keys.
struct CSettingValues {
    static constexpr int kDefaultLayout = 2;

    std::int32_t layout = kDefaultLayout;
    std::int32_t headline = 1;
    std::int32_t footline = 1;
    std::uint8_t burnproof = 1;
    std::uint8_t cachimage = 0;
    std::uint8_t dvdhigh = 0;
    std::uint8_t autoverify = 0;
    std::uint8_t deletetemp = 0;
    std::string temppath;
    std::int32_t skin = 2;
};

class CAppSettings : public CSettingValues {
public:
    CAppSettings();
    virtual ~CAppSettings() = default;

    // Reads every key, each with the field's current value as default.
    void Load();
    // Writes the ten keys over Settings.ini as it is now, read again under the settings' lock:
    // a key this program changed since it read it gets the program's value, every other key
    // keeps what the file holds now (another window's change stays), in the form the program
    // reads it. Settings.ini is created on the first save. Afterwards the fields hold what was
    // written.
    void Save();
    CIniFile& GetIniFile() { return m_ini; }

    // The temporary folder a job works in: temppath without trailing "/", or the default
    // folder when temppath is unset, "/" or relative (a relative folder would wander with
    // the current directory, which the jobs change).
    std::string TempFolder() const;
    static std::string DefaultTempFolder();
    static bool IsUsableTempPath(const std::string& path);

    // The menu style as an index into the three styles, whatever the field holds.
    int MenuStyle() const { return (layout >= 0 && layout <= 2) ? layout : kDefaultLayout; }

    CIniFile m_ini;

private:
    // The keys' texts as this program last read or wrote them; none before the first load,
    // so a settings object that never read the file writes all its values.
    std::optional<std::vector<std::string>> m_known;
};

extern CAppSettings g_settings;
