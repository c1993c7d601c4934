// The program's one settings object over Settings.ini in the user's configuration folder.
#pragma once

#include <cstdint>
#include <string>

#include "engine/IniFile.h"

class CAppSettings {
public:
    CAppSettings();
    virtual ~CAppSettings() = default;

    // Reads every key, each with the field's current value as default.
    void Load();
    // Writes the ten keys; Settings.ini is created on the first save.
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

    static constexpr int kDefaultLayout = 2;

    CIniFile m_ini;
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

extern CAppSettings g_settings;
