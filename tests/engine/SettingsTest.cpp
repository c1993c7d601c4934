#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "engine/AppSettings.h"
#include "engine/IniFile.h"
#include "engine/LayoutFile.h"
#include "engine/Utilities.h"
#include "support/GuardedRun.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {
std::string IniPath(const TestEnv& env) { return env.SettingsPath(); }
}

TEST(IniFile, MissingFileAndKeysGiveDefaults)
{
    TestEnv env;
    CIniFile ini(env.Root() + "/none.ini");
    EXPECT_EQ(ini.GetString("a", "b", "dflt"), "dflt");
    EXPECT_EQ(ini.GetInt("a", "b", 42), 42);
}

TEST(IniFile, NamesMatchWithoutCaseAndWritesReplace)
{
    TestEnv env;
    CIniFile ini(env.Root() + "/x.ini");
    EXPECT_NE(ini.WriteString("Menu", "Layout", "1"), 0);
    ini.WriteString("dvd", "temppath", "/a b");
    ini.WriteString("MENU", "layout", "0");
    EXPECT_EQ(ini.GetString("menu", "LAYOUT", ""), "0");
    EXPECT_EQ(ini.GetString("DVD", "TempPath", ""), "/a b");
    EXPECT_EQ(ReadWholeFile(env.Root() + "/x.ini"), "[Menu]\nLayout=0\n[dvd]\ntemppath=/a b\n");
}

TEST(IniFile, IntegersParseAsTheProfileReaderDoes)
{
    TestEnv env;
    const std::string path = env.Root() + "/i.ini";
    WriteWholeFile(path, "[s]\nneg=-3\nmixed=1x\nword=yes\nblank=\nspaced=  +12 \n");
    CIniFile ini(path);
    EXPECT_EQ(ini.GetInt("s", "neg", 5), -3);
    EXPECT_EQ(ini.GetInt("s", "mixed", 5), 1);
    EXPECT_EQ(ini.GetInt("s", "word", 5), 0);
    EXPECT_EQ(ini.GetInt("s", "blank", 5), 5);
    EXPECT_EQ(ini.GetInt("s", "spaced", 5), 12);
    EXPECT_EQ(ini.GetInt("s", "missing", 5), 5);
}

TEST(IniFile, LongValuesAreCutTo1023Characters)
{
    TestEnv env;
    CIniFile ini(env.Root() + "/l.ini");
    ini.WriteString("dvd", "temppath", std::string(1100, 'p'));
    EXPECT_EQ(ini.GetString("dvd", "temppath", "").size(), 1023u);
}

TEST(AppSettings, DefaultsWithoutFileAndFirstSaveWritesTenKeys)
{
    TestEnv env;
    g_settings.Load();
    EXPECT_EQ(g_settings.skin, 2);
    EXPECT_EQ(g_settings.layout, 2);
    EXPECT_EQ(g_settings.headline, 1);
    EXPECT_EQ(g_settings.footline, 1);
    EXPECT_EQ(g_settings.burnproof, 1);
    EXPECT_EQ(g_settings.cachimage, 0);
    EXPECT_EQ(g_settings.dvdhigh, 0);
    EXPECT_EQ(g_settings.autoverify, 0);
    EXPECT_EQ(g_settings.deletetemp, 0);
    EXPECT_EQ(g_settings.temppath, env.TempPath());

    g_settings.Save();
    EXPECT_EQ(ReadWholeFile(IniPath(env)),
              "[general]\nskin=2\n[menu]\nlayout=2\nheadline=1\nfootline=1\n"
              "[dvd]\ntemppath=" + env.TempPath() +
              "\nburnproof=1\ncachimage=0\ndvdhigh=0\ndeletetemp=0\nautoverify=0\n");
}

TEST(AppSettings, LoadNormalisesFlagsAndKeepsFieldsForEmptyValues)
{
    TestEnv env;
    env.WriteSettings("[dvd]\nburnproof=7\ndeletetemp=0\nautoverify=yes\ntemppath=\n"
                                 "[menu]\nlayout=\nheadline=0\n[general]\nskin=7\n");
    g_settings.Load();
    EXPECT_EQ(g_settings.burnproof, 1);
    EXPECT_EQ(g_settings.deletetemp, 0);
    EXPECT_EQ(g_settings.autoverify, 0);
    EXPECT_EQ(g_settings.temppath, env.TempPath()); // empty counts as not set
    EXPECT_EQ(g_settings.layout, 2);
    EXPECT_EQ(g_settings.headline, 0);
    EXPECT_EQ(g_settings.skin, 7); // kept as read; the skin menu treats it as no skin
    g_settings.Save();
    CIniFile ini(IniPath(env));
    EXPECT_EQ(ini.GetString("dvd", "burnproof", ""), "1");
    EXPECT_EQ(ini.GetString("general", "skin", ""), "7");
}

// A job works in the temporary folder and changes the current directory: an empty, root
// or relative folder would put its folders in the wrong place, so it counts as not set.
TEST(AppSettings, TempPathThatIsEmptyRootOrRelativeCountsAsNotSet)
{
    struct Case {
        const char* value;
        const char* loaded; // null: the default
        const char* folder; // what a job uses; null: the default
    } cases[] = {
        {"", nullptr, nullptr},
        {"/", nullptr, nullptr},
        {"///", nullptr, nullptr},
        {"relative/dvd", nullptr, nullptr},
        {"./dvd", nullptr, nullptr},
        {"~/dvd", nullptr, nullptr},
        {"/data/dvd", "/data/dvd", "/data/dvd"},
        {"/data/my dvd//", "/data/my dvd//", "/data/my dvd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TestEnv env;
        const std::string fallback = env.Home() + "/ombrel_dvd";
        env.WriteSettings(std::string("[dvd]\ntemppath=") + c.value + "\n");
        g_settings.Load();
        EXPECT_EQ(g_settings.temppath, c.loaded ? c.loaded : fallback);
        EXPECT_EQ(g_settings.TempFolder(), c.folder ? c.folder : fallback);
        // Set by other means (the settings dialog), the field is used the same way.
        g_settings.temppath = c.value;
        EXPECT_EQ(g_settings.TempFolder(), c.folder ? c.folder : fallback);
    }
}

TEST(AppSettings, LayoutOutsideTheThreeStylesBecomesTheDefault)
{
    struct Case { const char* value; int layout; } cases[] = {
        {"1x", 1}, {"0", 0}, {"2", 2}, {"3", 2}, {"-1", 2}, {"99", 2},
    };
    for (const Case& c : cases) {
        TestEnv env;
        env.WriteSettings(std::string("[menu]\nlayout=") + c.value + "\n");
        g_settings.Load();
        EXPECT_EQ(g_settings.layout, c.layout) << c.value;
        EXPECT_EQ(g_settings.MenuStyle(), c.layout);
    }
}

// Settings.ini and layout.ini named by something that is no file: the readers answer at once
// with the defaults and a line in the trace log, and the save leaves the thing as it is.
TEST(AppSettings, SettingsThatAreNoFileGiveTheDefaultsAndAreLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* logged;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "it is a pipe, not a file"},
        {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "it is a device, not a file"},
        {"too large", [](const std::string& p) { WriteWholeFile(p, "[menu]\nlayout=1\n" + std::string(5 << 20, ';')); },
         "it is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        const std::string path = g_settings.GetIniFile().GetPath();
        fs::create_directories(fs::path(path).parent_path());
        c.make(path);
        const auto before = fs::symlink_status(path).type();
        const GuardedRun run = RunGuarded(kHangLimitSeconds, [] {
            g_settings.layout = 0;
            g_settings.Load();
            g_settings.Save();
            return std::to_string(g_settings.layout) + " " + g_settings.temppath;
        });
        ASSERT_TRUE(run.finished && !run.crashed) << Describe(run);
        EXPECT_EQ(run.answer, "0 " + env.TempPath());
        EXPECT_EQ(fs::symlink_status(path).type(), before);
        const std::string log = ReadWholeFile(TraceLogPath());
        const std::string line = path + " is not read: " + c.logged;
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // One line for the whole load and save, not one for every key.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    }
}

// A layout section asks for more buttons than a page holds: it is cut to what a page holds,
// and read at once; a layout.ini that is no file reads as missing.
TEST(LayoutFile, HugeSizesAndFilesThatAreNoFileAreBounded)
{
    TestEnv env;
    const std::string path = env.Root() + "/layout.ini";
    WriteWholeFile(path, "[0]\nsize=2147483647\nmix34=340\nmix35=350\n[1]\nsize=1000000\n[2]\nsize=34\n[3]\nsize=35\n");
    ::mkfifo((env.Root() + "/pipe.ini").c_str(), 0600);
    fs::create_symlink("/dev/zero", env.Root() + "/zero.ini");
    fs::create_directory(env.Root() + "/folder.ini");
    struct Case {
        std::string file;
        int section;
        int count;
    };
    const Case cases[] = {
        {path, 0, CLayoutFile::kMaxEntries},           {path, 1, CLayoutFile::kMaxEntries},
        {path, 2, 34},                                 {path, 3, CLayoutFile::kMaxEntries},
        {env.Root() + "/pipe.ini", 0, 6},              {env.Root() + "/zero.ini", 0, 6},
        {env.Root() + "/folder.ini", 0, 6},
    };
    EXPECT_EQ(CLayoutFile::kMaxEntries, 34);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " [" + std::to_string(c.section) + "]");
        const GuardedRun run = RunGuarded(kHangLimitSeconds, [&] {
            CLayoutFile layout;
            layout.SetPath(c.file);
            layout.Load(c.section);
            const int count = layout.GetCount();
            return std::to_string(count) + " " + std::to_string(count ? layout.GetEntry(count - 1).thumbX : -1);
        });
        ASSERT_TRUE(run.finished && !run.crashed) << Describe(run);
        EXPECT_EQ(run.answer, std::to_string(c.count) + (c.section == 0 && c.file == path ? " 340" : " 0"));
    }
    EXPECT_NE(ReadWholeFile(TraceLogPath()).find(path + ": section 0 asks for 2147483647 buttons on a page; a page holds 34."),
              std::string::npos);
}
