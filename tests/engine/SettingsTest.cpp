#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "engine/settings/AppSettings.h"
#include "engine/settings/IniFile.h"
#include "engine/menu/LayoutFile.h"
#include "engine/Utilities.h"
#include "support/GuardedRun.h"
#include "support/TestChild.h"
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

// Many values set at once make the text that as many single writes one after the other
// would make: replaced in place, added after a section's last line, new sections at the end.
TEST(IniDocument, ValuesSetTogetherGiveTheTextOfSingleWrites)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::array<const char*, 3>> set; // section, key, value
        std::string expected;
    };
    const Case cases[] = {
        {"empty file", "", {{"general", "skin", "2"}, {"menu", "layout", "1"}, {"MENU", "headline", "0"}},
         "[general]\nskin=2\n[menu]\nlayout=1\nheadline=0\n"},
        {"replaced in place, spelling, comments and blank lines kept",
         "; mine\n[Menu]\n  Layout = 0 \n\n; note\nfootline=1\n\n[dvd]\ntemppath=/a\n",
         {{"menu", "LAYOUT", "2"}, {"dvd", "temppath", "/b c"}},
         "; mine\n[Menu]\nLayout=2\n\n; note\nfootline=1\n\n[dvd]\ntemppath=/b c\n"},
        {"added after the last non-empty line, before blank ones", "[menu]\nlayout=0\n; end\n\n\n[dvd]\n",
         {{"menu", "headline", "1"}, {"menu", "footline", "0"}, {"dvd", "burnproof", "1"}},
         "[menu]\nlayout=0\n; end\nheadline=1\nfootline=0\n\n\n[dvd]\nburnproof=1\n"},
        {"the first of two sections of one name", "[a]\nx=1\n[b]\n[A]\ny=2\n", {{"a", "y", "3"}, {"a", "x", "4"}},
         "[a]\nx=4\ny=3\n[b]\n[A]\ny=2\n"},
        {"a key set twice keeps the last value", "[a]\n", {{"a", "k", "1"}, {"new", "k", "1"}, {"a", "K", "2"}, {"new", "K", "3"}},
         "[a]\nk=2\n[new]\nk=3\n"},
        {"line ends become \\n; the last line gets one", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2", {{"b", "z", "3"}},
         "[a]\nx=1\n\n[b]\ny=2\nz=3\n"},
        {"keys before any section belong to none", "x=1\n[a]\n", {{"a", "x", "2"}}, "x=1\n[a]\nx=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIniDocument document(c.text);
        for (const auto& [section, key, value] : c.set)
            document.Set(section, key, value);
        EXPECT_EQ(document.Text(), c.expected);
        // The same writes one after the other through the file.
        TestEnv env;
        const std::string path = env.Root() + "/one-by-one.ini";
        WriteWholeFile(path, c.text);
        CIniFile ini(path);
        for (const auto& [section, key, value] : c.set)
            ini.WriteString(section, key, value);
        EXPECT_EQ(ReadWholeFile(path), c.expected);
    }
    // Reading takes the first value of any section of the name, quotes removed.
    const CIniDocument read("x=0\n[a]\nx=1\n[b]\ny=9\n[A]\nx=2\ny=\"q\"\n");
    EXPECT_EQ(read.GetString("a", "x", "-"), "1");
    EXPECT_EQ(read.GetString("A", "y", "-"), "q");
    EXPECT_EQ(read.GetString("c", "x", "-"), "-");
    EXPECT_EQ(read.GetInt("b", "y", 0), 9);
    EXPECT_EQ(read.Section("a").GetString("Y", "-"), "q");
}

// A large Settings.ini is held as its bytes and an index of its section and key lines: blank
// lines take no memory of their own, and every key line a few bytes.
TEST(IniDocument, MemoryFollowsTheFileNotItsLines)
{
    TestEnv env;
    struct Case {
        const char* name;
        std::string text;
        std::size_t keys;
        const char* last; // the value of "dvd"/"temppath"
    };
    std::string keys = "[dvd]\n";
    std::size_t count = 0;
    for (; keys.size() < (3u << 20); ++count)
        keys += "k" + std::to_string(count) + "=" + std::to_string(count) + "\n";
    keys += "temppath=/end\n";
    const Case cases[] = {
        {"4 MB of blank lines", std::string(4000000, '\n') + "[dvd]\ntemppath=/after/blank\n", 1, "/after/blank"},
        {"3 MB of keys", keys, count + 1, "/end"},
        {"3 MB of comments", "[dvd]\n" + std::string(3000000, ';') + "\ntemppath=/c\n", 1, "/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.WriteSettings(c.text);
        CIniDocument document;
        ASSERT_EQ(g_settings.GetIniFile().ReadDocument(document), CIniFile::Read::Ok);
        EXPECT_EQ(document.KeyCount(), c.keys);
        EXPECT_EQ(document.SectionCount(), 1u);
        // The bytes once and a small entry for each key line, whatever the lines are.
        EXPECT_LE(document.Footprint(), 3 * c.text.size());
        g_settings.Load();
        EXPECT_EQ(g_settings.temppath, c.last);
        // The save keeps every line of the file and changes the one value.
        g_settings.temppath = "/saved";
        g_settings.Save();
        const std::string saved = ReadWholeFile(env.SettingsPath());
        EXPECT_EQ(CIniFile(env.SettingsPath()).GetString("dvd", "temppath", ""), "/saved");
        // Added: [general] and [menu] with their four keys, and five keys of [dvd].
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), std::count(c.text.begin(), c.text.end(), '\n') + 11);
    }
}

namespace {

// The id of a process that has ended and been buried.
pid_t DeadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::vector<std::string> PartFilesBeside(const std::string& path)
{
    std::vector<std::string> found;
    const std::string prefix = fs::path(path).filename().string() + ".part";
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// A save killed at any moment leaves Settings.ini as it was before that save or as the save
// made it, whole; what the killed save left beside it goes at the next start.
TEST(AppSettings, SaveKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole)
{
    TestEnv env;
    // Two sets of settings, with long folders so that a file written in pieces would show.
    CAppSettings a, b;
    a.temppath = "/" + std::string(900, 'a');
    a.skin = 1;
    b.temppath = "/" + std::string(400, 'b');
    b.layout = 0;
    b.burnproof = 0;
    b.deletetemp = 1;
    b.Save();
    const std::string textB = ReadWholeFile(env.SettingsPath());
    a.Save();
    const std::string textA = ReadWholeFile(env.SettingsPath());
    ASSERT_NE(textA, textB);

    std::random_device seed;
    const unsigned start = seed();
    SCOPED_TRACE("seed " + std::to_string(start));
    std::mt19937 random(start);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int sawA = 0, sawB = 0, leftParts = 0;
    for (int round = 0; round < 100; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            // Saves one set, then the other, until it is killed.
            for (bool first = true;; first = !first) {
                (first ? b : a).Save();
                if (first && ready[1] >= 0) {
                    (void)!::write(ready[1], "s", 1);
                    ::close(ready[1]);
                    ready[1] = -1;
                }
            }
        }
        ::close(ready[1]);
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);

        const std::string now = ReadWholeFile(env.SettingsPath());
        ASSERT_TRUE(now == textA || now == textB) << "round " << round << ":\n" << now;
        (now == textA ? sawA : sawB)++;
        leftParts += (int)PartFilesBeside(env.SettingsPath()).size();
        // The next start reads one whole set and clears what the killed save left.
        CAppSettings next;
        next.Load();
        EXPECT_EQ(next.temppath, now == textA ? a.temppath : b.temppath);
        EXPECT_EQ(PartFilesBeside(env.SettingsPath()), std::vector<std::string>{});
    }
    std::cout << "after 100 kills: " << sawA << " old, " << sawB << " new, " << leftParts
              << " temporary files left by killed saves\n";
}

// Only the temporary files of saves whose process is gone are removed, by a save or a start;
// whatever else lies beside the settings stays.
TEST(AppSettings, TemporaryFilesOfDeadSavesGoAndNothingElse)
{
    const pid_t dead = DeadPid();
    const std::string d = std::to_string(dead), live = std::to_string(::getpid());
    struct Entry {
        std::string name;
        enum { File, Folder, Link } kind;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {"Settings.ini.part-" + d + "-0", Entry::File, true},
        {"Settings.ini.part-" + d + "-17", Entry::File, true},
        {"Settings.ini.part-" + live + "-3", Entry::File, false}, // a save in progress
        {"Settings.ini.part-" + d, Entry::File, false},
        {"Settings.ini.part", Entry::File, false},
        {"Settings.ini.part-" + d + "-0.bak", Entry::File, false},
        {"Settings.ini.part-" + d + "-x", Entry::File, false},
        {"Settings.ini.part-0" + d + "-1", Entry::File, false},
        {"Settings.ini.part--" + d + "-1", Entry::File, false},
        {"Other.ini.part-" + d + "-0", Entry::File, false},
        {"settings.ini.part-" + d + "-0", Entry::File, false},
        {"Settings.ini.part-" + d + "-1", Entry::Folder, false},
        {"Settings.ini.part-" + d + "-2", Entry::Link, false},
    };
    for (const char* by : {"start", "save"}) {
        SCOPED_TRACE(by);
        TestEnv env;
        fs::create_directories(env.ConfigDir());
        const std::string outside = env.Root() + "/outside";
        WriteWholeFile(outside, "the user's");
        for (const Entry& e : entries) {
            const std::string path = env.ConfigDir() + e.name;
            if (e.kind == Entry::Folder)
                fs::create_directory(path);
            else if (e.kind == Entry::Link)
                fs::create_symlink(outside, path);
            else
                WriteWholeFile(path, "left");
        }
        if (std::string(by) == "start")
            g_settings.Load();
        else
            g_settings.Save();
        for (const Entry& e : entries)
            EXPECT_EQ(fs::exists(fs::symlink_status(env.ConfigDir() + e.name)), !e.removed) << e.name;
        EXPECT_EQ(ReadWholeFile(outside), "the user's");
    }
}

// Two programs of one user, each loading the settings at its start and saving them at its end,
// the one ending while the other still runs: a program writes only what it changed, so neither
// undoes the other's change, whichever ends first. Each program is a process of its own.
TEST(AppSettings, TwoProgramsEndingOneAfterTheOtherKeepEachOthersChanges)
{
    if (const char* own = getenv("OMBREL_SETTINGS_PROGRAM")) {
        // One of the two: it started with the first process's user folders; what it changes
        // and when it ends is told by files.
        g_settings = CAppSettings();
        g_settings.Load();
        const std::string change = ReadWholeFile(std::string(own) + "/change");
        WriteWholeFile(std::string(own) + "/started", "");
        for (int i = 0; i < 1200 && !FileExists(std::string(own) + "/end"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (change.rfind("temppath=", 0) == 0)
            g_settings.temppath = change.substr(9);
        else if (change.rfind("skin=", 0) == 0)
            g_settings.skin = std::stoi(change.substr(5));
        g_settings.Save();
        WriteWholeFile(std::string(own) + "/ended", "");
        return;
    }

    const std::string before = "; kept\n[general]\nskin=3\n[menu]\nlayout=1\n[dvd]\ntemppath=/srv/first\nburnproof=7\n";
    struct Case {
        const char* name;
        const char* changes[2]; // of program 0 and program 1
        int firstToEnd; // -1: both at once
        const char* skin;
        const char* temppath;
    } cases[] = {
        {"the other sets the folder and ends first", {"", "temppath=/srv/second"}, 1, "3", "/srv/second"},
        {"the other sets the folder and ends last", {"", "temppath=/srv/second"}, 0, "3", "/srv/second"},
        {"each its own key, folder first", {"skin=0", "temppath=/srv/second"}, 1, "0", "/srv/second"},
        {"each its own key, skin first", {"skin=0", "temppath=/srv/second"}, 0, "0", "/srv/second"},
        {"both change the folder: the last one's", {"temppath=/srv/zero", "temppath=/srv/one"}, 0, "3", "/srv/one"},
        {"neither changes anything", {"", ""}, 0, "3", "/srv/first"},
        {"each its own key, ending at once", {"skin=0", "temppath=/srv/second"}, -1, "0", "/srv/second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        env.WriteSettings(before);
        std::vector<std::unique_ptr<TestChild>> programs;
        for (int i = 0; i < 2; ++i) {
            const std::string own = env.Root() + "/program" + std::to_string(i);
            fs::create_directories(own);
            WriteWholeFile(own + "/change", c.changes[i]);
            programs.push_back(std::make_unique<TestChild>("OMBREL_SETTINGS_PROGRAM", own, own + "/output.txt"));
        }
        auto own = [&](int i) { return env.Root() + "/program" + std::to_string(i); };
        // Both have read the file before either ends.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(programs[i]->WaitForFile(own(i) + "/started", 60)) << ReadWholeFile(own(i) + "/output.txt");
        const std::vector<int> order = c.firstToEnd < 0 ? std::vector<int>{} : std::vector<int>{c.firstToEnd, 1 - c.firstToEnd};
        if (order.empty())
            for (int i = 0; i < 2; ++i)
                WriteWholeFile(own(i) + "/end", "");
        for (int i : order.empty() ? std::vector<int>{0, 1} : order) {
            WriteWholeFile(own(i) + "/end", "");
            ASSERT_TRUE(programs[i]->Exited(60)) << ReadWholeFile(own(i) + "/output.txt");
            ASSERT_TRUE(FileExists(own(i) + "/ended")) << ReadWholeFile(own(i) + "/output.txt");
        }
        const std::string text = ReadWholeFile(env.SettingsPath());
        const CIniDocument ini(text);
        EXPECT_EQ(ini.GetString("general", "skin", ""), c.skin) << text;
        EXPECT_EQ(ini.GetString("dvd", "temppath", ""), c.temppath) << text;
        // What neither changed is as the file had it, in the form a start reads it.
        EXPECT_EQ(ini.GetString("menu", "layout", ""), "1") << text;
        EXPECT_EQ(ini.GetString("dvd", "burnproof", ""), "1") << text;
        EXPECT_EQ(ini.GetString("dvd", "deletetemp", ""), "0") << text;
        EXPECT_EQ(text.rfind("; kept\n", 0), 0u) << text;
        EXPECT_EQ(ini.KeyCount(), 10u) << text;
    }
}
