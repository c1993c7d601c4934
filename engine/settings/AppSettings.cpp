#include "engine/settings/AppSettings.h"

#include <iterator>
#include <type_traits>

#include "engine/files/SafeFile.h"
#include "engine/files/UpdateLock.h"
#include "engine/Utilities.h"

CAppSettings g_settings;

CAppSettings::CAppSettings()
{
    temppath = DefaultTempFolder();
    m_ini.SetPath(GetConfigDir() + "Settings.ini");
}

namespace {

// Reads the keys as a start does, each with the value's current content as default, so that a
// missing key keeps what the value holds.
void ReadValues(CSettingValues& v, const CIniDocument& ini)
{
    auto flag = [&ini](const char* key, std::uint8_t current) -> std::uint8_t {
        return ini.GetInt("dvd", key, current) != 0 ? 1 : 0;
    };
    v.skin = ini.GetInt("general", "skin", v.skin);
    v.layout = ini.GetInt("menu", "layout", v.layout);
    // Only the three styles exist: a value outside them is a damaged file; take the default.
    if (v.layout < 0 || v.layout > 2)
        v.layout = CSettingValues::kDefaultLayout;
    // An empty, root or relative folder counts as not set.
    if (std::string value = ini.GetString("dvd", "temppath", v.temppath); CAppSettings::IsUsableTempPath(value))
        v.temppath = value;
    v.burnproof = flag("burnproof", v.burnproof);
    v.cachimage = flag("cachimage", v.cachimage);
    v.dvdhigh = flag("dvdhigh", v.dvdhigh);
    v.deletetemp = flag("deletetemp", v.deletetemp);
    v.autoverify = flag("autoverify", v.autoverify);
    v.headline = ini.GetInt("menu", "headline", v.headline);
    v.footline = ini.GetInt("menu", "footline", v.footline);
}

// One key of Settings.ini: where it lies, the text a value gives it, and how it goes from one
// set of values to another.
struct SettingKey {
    const char* section;
    const char* name;
    std::string (*text)(const CSettingValues&);
    void (*take)(CSettingValues& to, const CSettingValues& from);
};

template <auto Member>
std::string TextOf(const CSettingValues& v)
{
    const auto& value = v.*Member;
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, std::string>)
        return value;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return value ? "1" : "0"; // a flag
    else
        return std::to_string(value);
}

template <auto Member>
void Take(CSettingValues& to, const CSettingValues& from)
{
    to.*Member = from.*Member;
}

template <auto Member>
constexpr SettingKey Key(const char* section, const char* name)
{
    return {section, name, &TextOf<Member>, &Take<Member>};
}

// In the order a save writes them, so a new file holds the sections general, menu, dvd.
const SettingKey kKeys[] = {
    Key<&CSettingValues::skin>("general", "skin"),
    Key<&CSettingValues::layout>("menu", "layout"),
    Key<&CSettingValues::headline>("menu", "headline"),
    Key<&CSettingValues::footline>("menu", "footline"),
    Key<&CSettingValues::temppath>("dvd", "temppath"),
    Key<&CSettingValues::burnproof>("dvd", "burnproof"),
    Key<&CSettingValues::cachimage>("dvd", "cachimage"),
    Key<&CSettingValues::dvdhigh>("dvd", "dvdhigh"),
    Key<&CSettingValues::deletetemp>("dvd", "deletetemp"),
    Key<&CSettingValues::autoverify>("dvd", "autoverify"),
};

std::vector<std::string> KeyTexts(const CSettingValues& v)
{
    std::vector<std::string> texts;
    for (const SettingKey& key : kKeys)
        texts.push_back(key.text(v));
    return texts;
}

} // namespace

void CAppSettings::Load()
{
    // The per-user folders may have been chosen after static construction (tests use their own).
    m_ini.SetPath(GetConfigDir() + "Settings.ini");
    // What a save killed midway left beside the file goes at the next start.
    RemoveDeadPartFiles(m_ini.GetPath());
    CIniDocument ini;
    m_ini.ReadDocument(ini);
    ReadValues(*this, ini);
    m_known = KeyTexts(*this);
}

void CAppSettings::Save()
{
    MakeUserFolder(GetConfigDir()); // a failure shows as a file that cannot be written, ignored
    RemoveDeadPartFiles(m_ini.GetPath());
    // Another window may end at the same moment: one program at a time reads the file, changes
    // it and puts it back, so neither writes over a change it has not read.
    const CUpdateLock lock(m_ini.GetPath());
    CIniDocument ini;
    if (m_ini.ReadDocument(ini) == CIniFile::Read::Refused)
        return;
    // The file as another window may have left it, read as a start reads it: what this program
    // did not change since it read the file is taken from there, so no other window's change is
    // undone. The ten keys go into the file in one replacement: a save cut short leaves the
    // file as it was, and what other keys the file holds stays.
    CSettingValues saved = *this;
    ReadValues(saved, ini);
    const std::vector<std::string> mine = KeyTexts(*this);
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (!m_known || mine[i] != (*m_known)[i])
            kKeys[i].take(saved, *this);
    const std::vector<std::string> texts = KeyTexts(saved);
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        ini.Set(kKeys[i].section, kKeys[i].name, texts[i]);
    if (m_ini.WriteDocument(ini)) {
        static_cast<CSettingValues&>(*this) = saved;
        m_known = texts;
    }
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
