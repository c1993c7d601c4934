#include "engine/AppSettings.h"

#include "engine/SafeFile.h"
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
    // What a save killed midway left beside the file goes at the next start.
    RemoveDeadPartFiles(m_ini.GetPath());
    CIniDocument ini;
    m_ini.ReadDocument(ini);
    auto flag = [&ini](const char* key, std::uint8_t current) -> std::uint8_t {
        return ini.GetInt("dvd", key, current) != 0 ? 1 : 0;
    };
    skin = ini.GetInt("general", "skin", skin);
    layout = ini.GetInt("menu", "layout", layout);
    // Only the three styles exist: a value outside them is a damaged file; take the default.
    if (layout < 0 || layout > 2)
        layout = kDefaultLayout;
    // An empty, root or relative folder counts as not set.
    if (std::string value = ini.GetString("dvd", "temppath", temppath); IsUsableTempPath(value))
        temppath = value;
    burnproof = flag("burnproof", burnproof);
    cachimage = flag("cachimage", cachimage);
    dvdhigh = flag("dvdhigh", dvdhigh);
    deletetemp = flag("deletetemp", deletetemp);
    autoverify = flag("autoverify", autoverify);
    headline = ini.GetInt("menu", "headline", headline);
    footline = ini.GetInt("menu", "footline", footline);
}

void CAppSettings::Save()
{
    MakeUserFolder(GetConfigDir()); // a failure shows as a file that cannot be written, ignored
    RemoveDeadPartFiles(m_ini.GetPath());
    // All ten keys go into the file in one replacement: a save cut short leaves the file as it
    // was, and what other keys the file holds stays. Another window's save in between is
    // overwritten: the last window to close keeps its settings.
    CIniDocument ini;
    if (m_ini.ReadDocument(ini) == CIniFile::Read::Refused)
        return;
    auto flag = [](std::uint8_t value) { return std::string(value ? "1" : "0"); };
    ini.Set("general", "skin", std::to_string(skin));
    ini.Set("menu", "layout", std::to_string(layout));
    ini.Set("menu", "headline", std::to_string(headline));
    ini.Set("menu", "footline", std::to_string(footline));
    ini.Set("dvd", "temppath", temppath);
    ini.Set("dvd", "burnproof", flag(burnproof));
    ini.Set("dvd", "cachimage", flag(cachimage));
    ini.Set("dvd", "dvdhigh", flag(dvdhigh));
    ini.Set("dvd", "deletetemp", flag(deletetemp));
    ini.Set("dvd", "autoverify", flag(autoverify));
    m_ini.WriteDocument(ini);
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
