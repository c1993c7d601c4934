#include <gtest/gtest.h>

#include "engine/AppSettings.h"
#include "engine/IniFile.h"
#include "support/TestEnv.h"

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
    EXPECT_EQ(g_settings.temppath, "");
    EXPECT_EQ(g_settings.layout, 2);
    EXPECT_EQ(g_settings.headline, 0);
    EXPECT_EQ(g_settings.skin, 7); // kept as read; the skin menu treats it as no skin
    g_settings.Save();
    CIniFile ini(IniPath(env));
    EXPECT_EQ(ini.GetString("dvd", "burnproof", ""), "1");
    EXPECT_EQ(ini.GetString("general", "skin", ""), "7");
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
