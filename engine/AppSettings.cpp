#include "engine/AppSettings.h"

#include "engine/Utilities.h"

CAppSettings g_settings;

CAppSettings::CAppSettings()
    : temppath(DefaultTempFolder())
{
    m_ini.SetPath(GetConfigDir() + "Settings.ini");
}

void CAppSettings::Load()
{
    // The per-user folders may have been chosen after static construction (tests use their own).
    m_ini.SetPath(GetConfigDir() + "Settings.ini");
    auto flag = [this](const char* key, std::uint8_t current) -> std::uint8_t {
        return m_ini.GetInt("dvd", key, current) != 0 ? 1 : 0;
    };
    skin = m_ini.GetInt("general", "skin", skin);
    layout = m_ini.GetInt("menu", "layout", layout);
    // Only the three styles exist: a value outside them is a damaged file; take the default.
    if (layout < 0 || layout > 2)
        layout = kDefaultLayout;
    // An empty, root or relative folder counts as not set.
    if (std::string value = m_ini.GetString("dvd", "temppath", temppath); IsUsableTempPath(value))
        temppath = value;
    burnproof = flag("burnproof", burnproof);
    cachimage = flag("cachimage", cachimage);
    dvdhigh = flag("dvdhigh", dvdhigh);
    deletetemp = flag("deletetemp", deletetemp);
    autoverify = flag("autoverify", autoverify);
    headline = m_ini.GetInt("menu", "headline", headline);
    footline = m_ini.GetInt("menu", "footline", footline);
}

void CAppSettings::Save()
{
    MakeUserFolder(GetConfigDir()); // a failure shows as a file that cannot be written, ignored
    m_ini.WriteInt("general", "skin", skin);
    m_ini.WriteInt("menu", "layout", layout);
    m_ini.WriteInt("menu", "headline", headline);
    m_ini.WriteInt("menu", "footline", footline);
    m_ini.WriteString("dvd", "temppath", temppath);
    m_ini.WriteString("dvd", "burnproof", burnproof ? "1" : "0");
    m_ini.WriteString("dvd", "cachimage", cachimage ? "1" : "0");
    m_ini.WriteString("dvd", "dvdhigh", dvdhigh ? "1" : "0");
    m_ini.WriteString("dvd", "deletetemp", deletetemp ? "1" : "0");
    m_ini.WriteString("dvd", "autoverify", autoverify ? "1" : "0");
}

namespace {
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

std::string CAppSettings::DefaultTempFolder()
{
    return HomeDir() + "/ombrel_dvd";
}

bool CAppSettings::IsUsableTempPath(const std::string& path)
{
    const std::string p = WithoutTrailingSlashes(path);
    return !p.empty() && p.front() == '/' && p != "/";
}

std::string CAppSettings::TempFolder() const
{
    return IsUsableTempPath(temppath) ? WithoutTrailingSlashes(temppath) : DefaultTempFolder();
}
