// The burning kit against libburn's "stdio:" pseudo drive (a file that stands in for a disc)
// and the real genisoimage, checked with isoinfo and lsdvd. No real drive is needed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/thread.h>

#include "burn/BurningKit.h"
#include "burn/ImageJobRecord.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/settings/AppSettings.h"
#include "support/DiscReading.h"
#include "support/GuiTestApp.h"
#include "support/MovieFixtures.h"
#include "support/TestEnv.h"
#include "tests/burn/DvdAttributes.h"
#include "tests/burn/IsoLayout.h"
#include "support/ThisTestProgram.h"

namespace fs = std::filesystem;
namespace bk = BurningKit;
using Clock = std::chrono::steady_clock;

namespace {

std::string Q(const std::string& s)
{
    return ShellQuoteForTest(s);
}

// A VIDEO_TS folder authored by dvdauthor from the small DVD-ready movie, made once.
const std::string& AuthoredVideoTs()
{
    static std::string folder = [] {
        const MovieFixtures& m = TestMovies();
        std::string dir = m.folder + "/kit-dvd";
        if (!fs::exists(dir + "/VIDEO_TS/VIDEO_TS.IFO")) {
            fs::remove_all(dir);
            RunShell("VIDEO_FORMAT=PAL dvdauthor -o " + Q(dir) + " -t " + Q(m.dvdMpeg) +
                     " >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " + Q(dir) + " -T >/dev/null 2>&1");
            // The kit must make AUDIO_TS itself when the authored folder has none.
            fs::remove_all(dir + "/AUDIO_TS");
        }
        return dir + "/VIDEO_TS";
    }();
    return folder;
}

struct Notes {
    std::mutex mu;
    struct Progress {
        float total;
        bool onMain;
        Clock::time_point at;
    };
    std::vector<Progress> progress;
    std::atomic<bool> burnDone{false}, eraseDone{false}, finalized{false};
    std::string burnError, eraseError;
    bool burnDoneOnMain = true, eraseDoneOnMain = true;
};

void OnProgress(float total, float, float, double, double, void* user)
{
    auto* n = static_cast<Notes*>(user);
    std::lock_guard<std::mutex> lock(n->mu);
    n->progress.push_back({total, wxThread::IsMain(), Clock::now()});
}

void OnBurnDone(const char* error, void* user)
{
    auto* n = static_cast<Notes*>(user);
    {
        std::lock_guard<std::mutex> lock(n->mu);
        n->burnError = error ? error : "";
        n->burnDoneOnMain = wxThread::IsMain();
    }
    n->burnDone = true;
}

void OnEraseDone(const char* error, void* user)
{
    auto* n = static_cast<Notes*>(user);
    {
        std::lock_guard<std::mutex> lock(n->mu);
        n->eraseError = error ? error : "";
        n->eraseDoneOnMain = wxThread::IsMain();
    }
    n->eraseDone = true;
}

void OnFinalize(void* user)
{
    static_cast<Notes*>(user)->finalized = true;
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        PumpFor(20);
    }
    return true;
}

// An initialised kit with a pseudo drive in the test's folder, and the notifications caught.
class BurningKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(env.TempPath());
        // genisoimage's scratch folders go into the test's own temporary folder.
        const char* tmp = getenv("TMPDIR");
        oldTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        scratch = env.Root() + "/tmp";
        fs::create_directories(scratch);
        setenv("TMPDIR", scratch.c_str(), 1);
        disc = env.Root() + "/disc.iso";
        ASSERT_EQ(bk::Initialize(true), 0);
        bk::SetScanRealDrives(false);
        bk::AddPseudoDrive(disc.c_str());
        bk::SetFinalizeCallback(OnFinalize, &notes);
        bk::SetBurnDoneCallback(OnBurnDone, &notes);
        bk::SetEraseDoneCallback(OnEraseDone, &notes);
        bk::SetProcessCallback(OnProgress, &notes);
    }

    void TearDown() override
    {
        bk::DeInitialize();
        bk::AddPseudoDrive("");
        bk::SetScanRealDrives(true);
        if (oldTmp)
            setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // A data-disc project as the image job makes one: VIDEO_TS and AUDIO_TS at the root,
    // the files of source in VIDEO_TS.
    void MakeDataProject(const std::string& source, const char* label = nullptr)
    {
        bk::DeleteProject();
        ASSERT_EQ(bk::CreateProject(bk::kProjectDataDisc), 0);
        ASSERT_EQ(bk::CreateDir(DirParams("VIDEO_TS", "/")), 0);
        ASSERT_EQ(bk::CreateDir(DirParams("AUDIO_TS", "/")), 0);
        ASSERT_EQ(bk::AddDir(AddParams(source, "/VIDEO_TS/")), 0);
        if (label) {
            bk::BurnOptions o;
            bk::ClearOptions(o);
            std::snprintf(o.VolumeLabel, sizeof o.VolumeLabel, "%s", label);
            ASSERT_EQ(bk::SetOptions(o), 0);
        }
        ASSERT_EQ(bk::PrepareISO(), 0);
    }

    // What image jobs leave while they run: scratch folders and records of the job.
    std::vector<std::string> ScratchLeft(const std::string& tmp) const
    {
        std::vector<std::string> left;
        std::error_code ec;
        for (const std::string& dir : {tmp, CImageJobRecord::Folder()})
            for (const auto& e : fs::directory_iterator(dir, ec))
                left.push_back(e.path().string());
        std::sort(left.begin(), left.end());
        return left;
    }


    void SelectPseudoDrive()
    {
        char entries[bk::kMaxDevices][bk::kDeviceTextSize];
        int count = 0;
        ASSERT_EQ(bk::GetDevices(entries, &count, true), 0);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(bk::SetDevice(entries[0]), 0);
    }

    static bk::AddDirParams AddParams(const std::string& source, const char* dest, const char* mask = "*.*")
    {
        bk::AddDirParams p{};
        std::snprintf(p.szSourceDir, sizeof p.szSourceDir, "%s", source.c_str());
        std::snprintf(p.szDestinationDir, sizeof p.szDestinationDir, "%s", dest);
        std::snprintf(p.szFileMask, sizeof p.szFileMask, "%s", mask);
        p.nAttributes = 0x3f;
        return p;
    }

    static bk::CreateDirParams DirParams(const char* name, const char* parent)
    {
        bk::CreateDirParams p{};
        std::snprintf(p.szDirName, sizeof p.szDirName, "%s", name);
        std::snprintf(p.szParentDir, sizeof p.szParentDir, "%s", parent);
        return p;
    }

    // A DVD-Video project over the authored VIDEO_TS, with the job's destination spelling.
    void MakeDvdProject(const std::function<void(bk::BurnOptions&)>& adjust = {})
    {
        ASSERT_FALSE(AuthoredVideoTs().empty());
        bk::DeleteProject();
        ASSERT_EQ(bk::CreateProject(bk::kProjectDvdVideo), 0);
        ASSERT_EQ(bk::AddDir(AddParams(AuthoredVideoTs(), "\\Video_Ts\\")), 0);
        bk::BurnOptions o;
        bk::ClearOptions(o);
        ASSERT_EQ(bk::GetOptions(&o), 0);
        std::snprintf(o.VolumeLabel, sizeof o.VolumeLabel, "NEW DISC");
        o.TestWrite = 0;
        o.Finalize = 1;
        o.Copies = 1;
        if (adjust)
            adjust(o);
        ASSERT_EQ(bk::SetOptions(o), 0);
        ASSERT_EQ(bk::Prepare(), 0);
    }

    bool WaitBurnDone(int ms = 120000)
    {
        return PumpUntil([&] { return notes.burnDone.load(); }, ms);
    }

    std::vector<std::string> LeftoverImages()
    {
        std::vector<std::string> found;
        for (const std::string& dir : {env.TempPath(), env.Root(), std::string("/tmp")})
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().rfind(".disc-image.iso.", 0) == 0)
                    found.push_back(e.path().string());
        return found;
    }

    TestEnv env;
    std::string disc, scratch;
    std::optional<std::string> oldTmp;
    Notes notes;
};

TEST_F(BurningKitTest, ListsThePseudoDriveAndSelectsItByTextOrAddress)
{
    char entries[bk::kMaxDevices][bk::kDeviceTextSize];
    int count = -1;
    ASSERT_EQ(bk::GetDevices(entries, &count, true), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(entries[0]), "stdio:" + disc);

    EXPECT_EQ(bk::SetDevice(entries[0]), 0);
    EXPECT_EQ(bk::SetDevice(("stdio:" + disc).c_str()), 0);
    EXPECT_EQ(bk::SetDevice("/dev/no-such-writer"), bk::kErrDriveNotFound);
    EXPECT_EQ(bk::SetDevice(""), bk::kErrBadParameter);

    // The medium of the drive: a file stands in for a blank disc.
    ASSERT_EQ(bk::SetDevice(entries[0]), 0);
    bk::MediumInformation info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(bk::GetMediumInformation(&info), 0);
    EXPECT_STREQ(info.szTypeName, "stdio file");
    EXPECT_EQ(info.nDiscStatus, bk::kDiscBlank);
    EXPECT_GT(info.dFreeSpace, 1e6);
    EXPECT_DOUBLE_EQ(info.dCapacity, info.dUsed + info.dFreeSpace);
    EXPECT_EQ(info.nErasable, 0);
}

TEST_F(BurningKitTest, APseudoDriveWithALongPathIsStillSelectableByItsCutText)
{
    const std::string dir = env.Root() + "/a folder with a rather long name for the listing";
    fs::create_directories(dir);
    const std::string longDisc = dir + "/disc.iso";
    bk::AddPseudoDrive(longDisc.c_str());
    char entries[bk::kMaxDevices][bk::kDeviceTextSize];
    int count = 0;
    ASSERT_EQ(bk::GetDevices(entries, &count, true), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::strlen(entries[0]), (std::size_t)bk::kDeviceTextSize - 1);
    ASSERT_EQ(bk::SetDevice(entries[0]), 0);

    // The selected drive is the long path's file: a burn lands there.
    // Read back and compared this time: the image is built as a file first.
    MakeDvdProject([](bk::BurnOptions& o) { o.VerifyAfterWrite = 1; });
    ASSERT_EQ(bk::Burn(env.TempPath().c_str()), 0);
    ASSERT_TRUE(WaitBurnDone());
    EXPECT_EQ(notes.burnError, "");
    EXPECT_GT(fs::file_size(longDisc), 300000u);
    EXPECT_NE(Capture("lsdvd " + Q(longDisc) + " 2>/dev/null").find("Title: 01"), std::string::npos);
    EXPECT_TRUE(LeftoverImages().empty());
}

TEST_F(BurningKitTest, CallsRefuseWithoutTheirPrerequisites)
{
    bk::MediumInformation info{};
    EXPECT_EQ(bk::GetMediumInformation(&info), bk::kErrNoDrive);
    EXPECT_EQ(bk::Erase(true), bk::kErrNoDrive);
    EXPECT_EQ(bk::Burn(env.TempPath().c_str()), bk::kErrNoDrive);
    EXPECT_EQ(bk::PrepareISO(), bk::kErrNoProject);
    EXPECT_EQ(bk::DeleteProject(), bk::kErrNoProject);
    EXPECT_EQ(bk::CreateProject(3), bk::kErrProjectType);

    ASSERT_EQ(bk::CreateProject(bk::kProjectDvdVideo), 0);
    EXPECT_EQ(bk::CreateProject(bk::kProjectDataDisc), bk::kErrProjectExists);
    EXPECT_EQ(bk::PrepareISO(), bk::kErrProjectType);
    EXPECT_EQ(bk::BuildISO((env.Root() + "/x.iso").c_str()), bk::kErrProjectType);
    EXPECT_EQ(bk::AddDir(AddParams(env.Root() + "/missing", "/VIDEO_TS/")), bk::kErrSourceMissing);
    // A DVD-Video project needs VIDEO_TS with its IFO.
    fs::create_directories(env.Root() + "/notdvd");
    WriteWholeFile(env.Root() + "/notdvd/readme.txt", "x");
    ASSERT_EQ(bk::AddDir(AddParams(env.Root() + "/notdvd", "/VIDEO_TS/")), 0);
    EXPECT_EQ(bk::Prepare(), bk::kErrNoVideoTs);

    SelectPseudoDrive();
    EXPECT_EQ(bk::Burn(env.TempPath().c_str()), bk::kErrNotPrepared);

    bk::BurnOptions o;
    bk::ClearOptions(o);
    o.Copies = 2;
    EXPECT_EQ(bk::SetOptions(o), bk::kErrNotSupported);
    bk::ClearOptions(o);
    o.Bootable = 1;
    EXPECT_EQ(bk::SetOptions(o), bk::kErrNotSupported);

    // The pseudo drive's "disc" cannot be blanked: refused at once, and no erase done follows.
    EXPECT_EQ(bk::Erase(true), bk::kErrNotErasable);
    PumpFor(300);
    EXPECT_FALSE(notes.eraseDone.load());

    bk::DeInitialize();
    char entries[bk::kMaxDevices][bk::kDeviceTextSize];
    int count = 5;
    EXPECT_EQ(bk::GetDevices(entries, &count, true), bk::kErrNotInitialized);
    EXPECT_EQ(count, 0);
}

TEST_F(BurningKitTest, OptionsLeaveUnsetFieldsUnchanged)
{
    ASSERT_EQ(bk::CreateProject(bk::kProjectDataDisc), 0);
    bk::BurnOptions before;
    ASSERT_EQ(bk::GetOptions(&before), 0);
    EXPECT_EQ(before.JolietFileSystem, 1);
    EXPECT_EQ(before.Copies, 1);

    bk::BurnOptions change;
    bk::ClearOptions(change);
    change.UnderrunProtection = 0;
    std::snprintf(change.VolumeLabel, sizeof change.VolumeLabel, "HOLIDAY");
    ASSERT_EQ(bk::SetOptions(change), 0);
    bk::BurnOptions after;
    ASSERT_EQ(bk::GetOptions(&after), 0);
    EXPECT_STREQ(after.VolumeLabel, "HOLIDAY");
    EXPECT_EQ(after.UnderrunProtection, 0);
    EXPECT_EQ(after.JolietFileSystem, before.JolietFileSystem);
    EXPECT_EQ(after.Finalize, before.Finalize);
    EXPECT_EQ(after.CacheSize, before.CacheSize);
}

TEST_F(BurningKitTest, TextsForEveryIdAndCutToTheBuffer)
{
    std::set<std::string> seen;
    for (int id = 0; id <= bk::kErrNotSupported; ++id) {
        char buf[2048];
        int size = sizeof buf;
        ASSERT_EQ(bk::GetText(id, buf, &size), 0) << id;
        EXPECT_EQ(size, (int)std::strlen(buf));
        EXPECT_GT(size, 5) << id;
        EXPECT_TRUE(seen.insert(buf).second) << "text of " << id << " repeats: " << buf;
    }
    char buf[2048];
    int size = sizeof buf;
    bk::GetText(bk::kErrNoMedium, buf, &size);
    EXPECT_STREQ(buf, "No medium in the drive.");
    size = sizeof buf;
    bk::GetText(9999, buf, &size);
    EXPECT_NE(std::string(buf).find("9999"), std::string::npos);

    char small[8];
    size = sizeof small;
    EXPECT_EQ(bk::GetText(bk::kErrNoMedium, small, &size), bk::kErrBufferTooSmall);
    EXPECT_STREQ(small, "No medi");
    EXPECT_EQ(size, (int)std::strlen("No medium in the drive."));
    size = 0;
    EXPECT_EQ(bk::GetText(0, small, &size), bk::kErrBadParameter);
}

TEST_F(BurningKitTest, DataDiscImageHoldsTheFilesWithTheirJolietNames)
{
    const std::string src = env.Root() + "/My Movie's DVD";
    fs::create_directories(src + "/sub");
    WriteWholeFile(src + "/VTS_01_1.VOB", std::string(100000, 'v'));
    WriteWholeFile(src + "/A rather long file name, with=odd $(chars) & it's.txt", "hello joliet");
    WriteWholeFile(src + "/sub/deeper.txt", "not taken: no subfolders");
    const std::string iso = env.Root() + "/out dir/it's image.iso";
    fs::create_directories(env.Root() + "/out dir");

    ASSERT_EQ(bk::CreateProject(bk::kProjectDataDisc), 0);
    EXPECT_EQ(bk::BuildISO(iso.c_str()), bk::kErrNotPrepared);
    ASSERT_EQ(bk::CreateDir(DirParams("VIDEO_TS", "\\")), 0);
    ASSERT_EQ(bk::CreateDir(DirParams("AUDIO_TS", "/")), 0);
    EXPECT_EQ(bk::CreateDir(DirParams("a/b", "/")), bk::kErrBadParameter);
    ASSERT_EQ(bk::AddDir(AddParams(src, "\\VIDEO_TS\\")), 0);
    bk::BurnOptions o;
    bk::ClearOptions(o);
    std::snprintf(o.VolumeLabel, sizeof o.VolumeLabel, "HOLIDAY");
    ASSERT_EQ(bk::SetOptions(o), 0);
    ASSERT_EQ(bk::PrepareISO(), 0);
    ASSERT_EQ(bk::BuildISO(iso.c_str()), 0);

    ASSERT_TRUE(FileExists(iso));
    const std::string d = Capture("isoinfo -d -i " + Q(iso));
    EXPECT_NE(d.find("Volume id: HOLIDAY"), std::string::npos) << d;
    EXPECT_NE(d.find("Joliet with UCS level 3 found"), std::string::npos) << d;
    const std::string l = Capture("isoinfo -J -l -i " + Q(iso));
    EXPECT_NE(l.find("Directory listing of /AUDIO_TS/"), std::string::npos) << l;
    EXPECT_NE(l.find("Directory listing of /VIDEO_TS/"), std::string::npos) << l;
    EXPECT_NE(l.find("A rather long file name, with=odd $(chars) & it's.txt"), std::string::npos) << l;
    EXPECT_NE(l.find("VTS_01_1.VOB"), std::string::npos) << l;
    EXPECT_EQ(l.find("deeper.txt"), std::string::npos) << l;
    EXPECT_EQ(Capture("isoinfo -J -i " + Q(iso) + " -x " +
                      Q("/VIDEO_TS/A rather long file name, with=odd $(chars) & it's.txt")),
              "hello joliet");
    EXPECT_EQ(Capture("isoinfo -J -i " + Q(iso) + " -x /VIDEO_TS/VTS_01_1.VOB"), std::string(100000, 'v'));

    // Nothing but the image is left in its folder.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(env.Root() + "/out dir"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"it's image.iso"});

    // Without Joliet the image has none; a folder that cannot be written leaves nothing.
    bk::ClearOptions(o);
    o.JolietFileSystem = 0;
    ASSERT_EQ(bk::SetOptions(o), 0);
    const std::string plain = env.Root() + "/plain.iso";
    ASSERT_EQ(bk::BuildISO(plain.c_str()), 0);
    EXPECT_NE(Capture("isoinfo -d -i " + Q(plain)).find("NO Joliet present"), std::string::npos);
    EXPECT_EQ(bk::BuildISO((env.Root() + "/no such folder/x.iso").c_str()), bk::kErrImageWrite);
    EXPECT_FALSE(fs::exists(env.Root() + "/no such folder"));
}

// The files of a DVD-Video folder in an image of a data disc: per set the IFO, the VOBs in
// order and without gaps, the BUP last, though their names would sort the BUPs first; other
// files and the Joliet names stay as they were.
TEST_F(BurningKitTest, DataDiscLaysVideoTsOutInDvdVideoOrderAndKeepsJoliet)
{
    const std::string src = env.Root() + "/authored";
    fs::create_directories(src);
    const char* names[] = {"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VIDEO_TS.VOB", "VTS_01_0.BUP", "VTS_01_0.IFO",
                           "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_02_0.BUP", "VTS_02_0.IFO",
                           "VTS_02_1.VOB", "a note, kept.txt"};
    int n = 0;
    for (const char* name : names) // sizes that end inside a sector
        WriteWholeFile(src + "/" + name, std::string(3000 + 2500 * n++, 'x'));
    MakeDataProject(src);
    const std::string iso = env.Root() + "/laid out.iso";
    ASSERT_EQ(bk::BuildISO(iso.c_str()), 0);

    EXPECT_EQ(VideoTsLayoutFaults(iso), "") << Capture("isoinfo -l -i " + Q(iso));
    const auto files = ReadIsoFolder(iso, "/VIDEO_TS/");
    EXPECT_EQ(files.size(), 12u);
    // The sets follow each other: the video manager, set 1, set 2.
    EXPECT_LT(files.at("VIDEO_TS.BUP").sector, files.at("VTS_01_0.IFO").sector);
    EXPECT_LT(files.at("VTS_01_0.BUP").sector, files.at("VTS_02_0.IFO").sector);
    EXPECT_NE(Capture("isoinfo -d -i " + Q(iso)).find("Joliet with UCS level 3 found"), std::string::npos);
    EXPECT_EQ(Capture("isoinfo -J -i " + Q(iso) + " -x " + Q("/VIDEO_TS/a note, kept.txt")),
              std::string(3000 + 2500 * 11, 'x'));
    EXPECT_EQ(ScratchLeft(scratch), std::vector<std::string>{});
}

// A program ended by SIGTERM while its image job writes takes the hidden image and
// genisoimage's scratch folder with it. One killed outright leaves them, with the record of
// the job; the next image job removes them once that program has ended (not while it runs),
// and nothing else: not a file of the user's with a name like the hidden image's, nor a
// folder of the user's made where a scratch folder was.
TEST_F(BurningKitTest, WhatAKilledImageJobLeftGoesWithTheNextJobAndNothingElse)
{
    if (const char* dir = getenv("OMBREL_KILLED_IMAGE_DIR")) {
        // The program that is killed: a slow image (a large file of zeros) into dir. It ends
        // on SIGTERM as the program does.
        InstallEndingSignals();
        WriteWholeFile(std::string(dir) + "/root", env.Root());
        setenv("XDG_CACHE_HOME", getenv("OMBREL_PARENT_CACHE"), 1);
        const std::string src = env.Root() + "/slow";
        fs::create_directories(src);
        WriteWholeFile(src + "/VIDEO_TS.IFO", "ifo");
        WriteWholeFile(src + "/zeros.bin", "");
        ASSERT_EQ(truncate((src + "/zeros.bin").c_str(), 400ll * 1024 * 1024), 0);
        MakeDataProject(src);
        bk::BuildISO((std::string(dir) + "/disc.iso").c_str());
        WriteWholeFile(std::string(dir) + "/ended", ""); // never reached: killed first
        return;
    }
    const std::string small = env.Root() + "/small";
    fs::create_directories(small);
    WriteWholeFile(small + "/VIDEO_TS.IFO", "ifo");
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = env.Root() + "/killed " + std::to_string(sig);
        fs::create_directories(dir);
        const pid_t program = StartThisTest(
            "BurningKitTest.WhatAKilledImageJobLeftGoesWithTheNextJobAndNothingElse",
            {"OMBREL_KILLED_IMAGE_DIR=" + dir, "OMBREL_PARENT_CACHE=" + std::string(getenv("XDG_CACHE_HOME"))},
            dir + "/output.txt");
        ASSERT_GT(program, 0);
        const std::string self = fs::read_symlink("/proc/self/exe");

        // The image is being written once its hidden file beside disc.iso grows.
        auto hiddenImage = [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dir, ec))
                if (e.path().filename().string().rfind(".disc.iso.", 0) == 0 && e.file_size(ec) > 1024 * 1024)
                    return e.path().string();
            return std::string();
        };
        // The program's tools: what runs with dir on its command line, the program aside.
        auto tools = [&] {
            std::vector<pid_t> pids;
            for (const auto& e : fs::directory_iterator("/proc")) {
                const std::string cmdline = ReadWholeFile(e.path().string() + "/cmdline");
                if (cmdline.find(dir) != std::string::npos && cmdline.rfind(self, 0) != 0)
                    pids.push_back(std::stoi(e.path().filename()));
            }
            return pids;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (hiddenImage().empty() && Clock::now() < deadline && waitpid(program, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string hidden = hiddenImage();
        // The image stays half written until the program is ended, however slowly this test
        // runs beside others: its tool is held stopped.
        for (pid_t tool : tools())
            kill(tool, SIGSTOP);
        ASSERT_FALSE(hidden.empty()) << ReadWholeFile(dir + "/output.txt");
        ASSERT_EQ(waitpid(program, &status, WNOHANG), 0) << ReadWholeFile(dir + "/output.txt");
        ASSERT_TRUE(fs::exists(hidden));
        if (sig == SIGKILL && !hidden.empty()) {
            // Another image job meanwhile leaves a job that still runs alone.
            MakeDataProject(small);
            ASSERT_EQ(bk::BuildISO((env.Root() + "/meanwhile.iso").c_str()), 0);
            EXPECT_TRUE(fs::exists(hidden));
            EXPECT_FALSE(fs::is_empty(CImageJobRecord::Folder()));
        }
        kill(program, sig);
        waitpid(program, &status, 0);
        EXPECT_FALSE(FileExists(dir + "/ended"));
        // A genisoimage that outlived the program must not write on meanwhile.
        for (int round = 0; round < 200; ++round) {
            const std::vector<pid_t> left = tools();
            for (pid_t tool : left)
                kill(tool, SIGKILL);
            if (left.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string childRoot = ReadWholeFile(dir + "/root");
        ASSERT_FALSE(childRoot.empty());
        const std::string childTmp = childRoot + "/tmp";
        if (sig == SIGTERM) {
            // Ended by the signal, the program took its job's leftovers with it.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
            EXPECT_FALSE(fs::exists(hidden));
            EXPECT_TRUE(fs::is_empty(childTmp));
            EXPECT_TRUE(fs::is_empty(CImageJobRecord::Folder()));
        }

        // What the user has that looks like it: a file named like a hidden image, and (after
        // SIGKILL, when the scratch folder is surely there) a folder made in its place.
        // Never the ended program's own name: process ids come round again.
        const std::string likeLeaf = std::string(".disc.iso.") + (program == 12345 ? "12346" : "12345") + "-0";
        const std::string likeName = dir + "/" + likeLeaf;
        WriteWholeFile(likeName, "mine");
        std::string ownFolder;
        if (sig == SIGKILL) {
            std::vector<std::string> staged;
            for (const auto& e : fs::directory_iterator(childTmp))
                staged.push_back(e.path().string());
            ASSERT_EQ(staged.size(), 1u);
            EXPECT_EQ(fs::path(staged[0]).filename().string().rfind("ombrel-image-", 0), 0u) << staged[0];
            EXPECT_FALSE(fs::is_empty(CImageJobRecord::Folder()));
            ownFolder = staged[0];
            fs::remove_all(ownFolder);
            fs::create_directories(ownFolder);
            WriteWholeFile(ownFolder + "/notes.txt", "my notes");
        }

        MakeDataProject(small);
        ASSERT_EQ(bk::BuildISO((dir + "/disc.iso").c_str()), 0);
        EXPECT_FALSE(fs::exists(hidden)) << hidden << " (pid " << program << ")";
        EXPECT_EQ(ReadWholeFile(likeName), "mine");
        if (!ownFolder.empty())
            EXPECT_EQ(ReadWholeFile(ownFolder + "/notes.txt"), "my notes");
        else
            EXPECT_TRUE(fs::is_empty(childTmp));
        EXPECT_TRUE(fs::is_empty(CImageJobRecord::Folder()));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{likeLeaf, "disc.iso", "output.txt", "root"}));
        std::error_code ec;
        fs::remove_all(childRoot, ec);
    }
}

TEST_F(BurningKitTest, BurnsADvdVideoDiscWithUdfAndProgressOnTheInterfaceThread)
{
    // The file held a bigger "disc" before: the new one replaces it whole.
    WriteWholeFile(disc, std::string(3 * 1024 * 1024, 'x'));
    SelectPseudoDrive();
    MakeDvdProject();
    const auto start = Clock::now();
    ASSERT_EQ(bk::Burn(env.TempPath().c_str()), 0);
    EXPECT_EQ(bk::Burn(env.TempPath().c_str()), bk::kErrBusy);
    ASSERT_TRUE(WaitBurnDone());
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(notes.burnError, "");
    EXPECT_FALSE(notes.burnDoneOnMain);
    EXPECT_TRUE(notes.finalized.load());

    {
        std::lock_guard<std::mutex> lock(notes.mu);
        ASSERT_GE(notes.progress.size(), 2u);
        float last = -1;
        for (const auto& p : notes.progress) {
            EXPECT_TRUE(p.onMain);
            EXPECT_GE(p.total, last);
            last = p.total;
        }
        EXPECT_FLOAT_EQ(last, 100.0f);
        // At most one notification per 250 ms (and the first one at once).
        const double seconds = std::chrono::duration<double>(elapsed).count();
        EXPECT_LE(notes.progress.size(), (std::size_t)(seconds / 0.25) + 2);
    }

    // A real DVD reader finds the title; the image has the UDF bridge and both folders.
    const std::string dvd = Capture("lsdvd " + Q(disc) + " 2>/dev/null");
    EXPECT_TRUE(std::regex_search(dvd, std::regex("Title: 01, Length: 00:00:0[1-4]"))) << dvd;
    EXPECT_NE(Capture("file -b " + Q(disc)).find("UDF filesystem"), std::string::npos);
    const std::string bytes = ReadWholeFile(disc);
    ASSERT_GT(bytes.size(), 257u * 2048);
    EXPECT_EQ((unsigned char)bytes[256 * 2048], 2); // anchor volume descriptor pointer tag
    EXPECT_EQ(bytes[256 * 2048 + 1], 0);
    const std::string l = Capture("isoinfo -l -i " + Q(disc));
    EXPECT_NE(l.find("Directory listing of /AUDIO_TS/"), std::string::npos) << l;
    const std::string d = Capture("isoinfo -d -i " + Q(disc));
    EXPECT_NE(d.find("Volume id: NEW DISC"), std::string::npos) << d;

    // Byte for byte: the disc holds the whole volume, and every file as authored.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(d, m, std::regex("Volume size is: (\\d+)")));
    EXPECT_EQ(bytes.size(), std::stoul(m[1]) * 2048);
    for (const auto& e : fs::directory_iterator(AuthoredVideoTs())) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(Capture("isoinfo -i " + Q(disc) + " -x " + Q("/VIDEO_TS/" + name + ";1")),
                  ReadWholeFile(e.path().string()))
            << name;
    }
    EXPECT_TRUE(LeftoverImages().empty());
}

TEST_F(BurningKitTest, TestWriteLeavesThePseudoDiscUnwritten)
{
    SelectPseudoDrive();
    MakeDvdProject([](bk::BurnOptions& o) { o.TestWrite = 1; });
    ASSERT_EQ(bk::Burn(env.TempPath().c_str()), 0);
    ASSERT_TRUE(WaitBurnDone());
    EXPECT_EQ(notes.burnError, "");
    EXPECT_TRUE(!fs::exists(disc) || fs::file_size(disc) == 0);
    EXPECT_TRUE(LeftoverImages().empty());
}

TEST_F(BurningKitTest, AbortMidBurnLeavesNoDiscLookingComplete)
{
    // Big enough that the write takes a while: a sparse file reads fast but is written whole.
    const std::string src = env.Root() + "/big";
    fs::create_directories(src);
    WriteWholeFile(src + "/zeros.bin", "");
    ASSERT_EQ(truncate((src + "/zeros.bin").c_str(), 1024ll * 1024 * 1024), 0);
    SelectPseudoDrive();
    ASSERT_EQ(bk::CreateProject(bk::kProjectDataDisc), 0);
    ASSERT_EQ(bk::AddDir(AddParams(src, "/")), 0);
    ASSERT_EQ(bk::Prepare(), 0);
    ASSERT_EQ(bk::Burn(env.TempPath().c_str()), 0);

    // Abort once writing to the drive has begun (the second half of the burn).
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::lock_guard<std::mutex> lock(notes.mu);
            return notes.burnDone.load() || (!notes.progress.empty() && notes.progress.back().total > 52);
        },
        120000));
    ASSERT_FALSE(notes.burnDone.load()) << "the burn ended before it could be aborted";
    EXPECT_EQ(bk::Abort(), 0);
    // Abort returns once the drive has stopped: the drive answers again at once.
    bk::MediumInformation info{};
    EXPECT_EQ(bk::GetMediumInformation(&info), 0);
    ASSERT_TRUE(WaitBurnDone(30000));
    EXPECT_NE(notes.burnError.find("cancelled"), std::string::npos) << notes.burnError;
    EXPECT_TRUE(!fs::exists(disc) || fs::file_size(disc) == 0);
    EXPECT_TRUE(LeftoverImages().empty());
}

} // namespace

namespace {

TEST_F(BurningKitTest, DeInitializeStopsARunningBurnAndNotifiesNoOneAfterwards)
{
    const std::string src = env.Root() + "/big";
    fs::create_directories(src);
    WriteWholeFile(src + "/zeros.bin", "");
    ASSERT_EQ(truncate((src + "/zeros.bin").c_str(), 512ll * 1024 * 1024), 0);
    SelectPseudoDrive();
    ASSERT_EQ(bk::CreateProject(bk::kProjectDataDisc), 0);
    ASSERT_EQ(bk::AddDir(AddParams(src, "/")), 0);
    ASSERT_EQ(bk::Prepare(), 0);
    ASSERT_EQ(bk::Burn(env.TempPath().c_str()), 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::lock_guard<std::mutex> lock(notes.mu);
            return notes.burnDone.load() || notes.progress.size() >= 2;
        },
        60000));
    ASSERT_FALSE(notes.burnDone.load());

    // The owner goes away mid-burn (a closing dialog): nothing may call it afterwards.
    EXPECT_EQ(bk::DeInitialize(), 0);
    std::size_t progressSeen;
    {
        std::lock_guard<std::mutex> lock(notes.mu);
        progressSeen = notes.progress.size();
    }
    PumpFor(600);
    EXPECT_FALSE(notes.burnDone.load());
    std::lock_guard<std::mutex> lock(notes.mu);
    EXPECT_EQ(notes.progress.size(), progressSeen);
    EXPECT_TRUE(!fs::exists(disc) || fs::file_size(disc) == 0);
}

} // namespace
