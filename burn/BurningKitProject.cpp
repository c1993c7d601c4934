// The burning kit's one project (a data disc or a DVD-Video disc): its folders, its sources
// on disk and its options, and the ISO image of a data disc.
#include "burn/BurningKitState.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <set>
#include <string>
#include <vector>

#include "burn/ImageJobRecord.h"
#include "burn/IsoImage.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"

namespace fs = std::filesystem;

namespace BurningKit {

namespace {

// "/VIDEO_TS/", "\\Video_Ts\\", "VIDEO_TS" -> "VIDEO_TS"; "/" -> "". False for "." or "..".
bool NormalizeImagePath(const std::string& in, bool upper, std::string* out)
{
    std::string s = in;
    std::replace(s.begin(), s.end(), '\\', '/');
    std::string result;
    std::size_t start = 0;
    // Each part runs up to the next slash or the end. The last one sets start to s.size() + 1,
    // which ends the loop; an empty input makes one pass and leaves result empty.
    while (start <= s.size()) {
        std::size_t slash = s.find('/', start);
        if (slash == std::string::npos)
            slash = s.size();
        std::string part = s.substr(start, slash - start);
        start = slash + 1;
        // Dropping empty parts removes leading, trailing and doubled slashes: "/a//b/" splits into
        // "", "a", "", "b", "" and becomes "a/b".
        if (part.empty())
            continue;
        if (part == "." || part == "..")
            return false;
        if (upper)
            for (char& c : part)
                c = (char)std::toupper((unsigned char)c);
        result += (result.empty() ? "" : "/") + part;
    }
    *out = result;
    return true;
}

// "A/B/C" inserts "A/B/C", then "A/B", then "A". The image root is the empty path and is never
// inserted; a folder already in the set is simply kept.
void AddFolderWithParents(std::set<std::string>& folders, const std::string& path)
{
    std::string p = path;
    while (!p.empty()) {
        folders.insert(p);
        std::size_t slash = p.rfind('/');
        p = slash == std::string::npos ? "" : p.substr(0, slash);
    }
}

// A hidden file (its name begins with ".") is matched by no wildcard, as by a shell's: the
// mark the job keeps in VIDEO_TS never goes onto a disc.
bool MaskMatches(const std::string& mask, const std::string& name)
{
    // "*.*" counts as every name here, so README matches too; fnmatch would insist on a dot in the
    // name.
    if (mask.empty() || mask == "*" || mask == "*.*")
        return name.empty() || name[0] != '.';
    // FNM_CASEFOLD lets "*.vob" match "VTS_01_1.VOB". FNM_PERIOD makes a leading dot match only a
    // dot written in the mask itself.
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

// An empty folder is the image root, so the name comes back without a leading "/", the same form
// NormalizeImagePath produces.
std::string JoinImage(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// Walks one folder on disk and calls itself for each subfolder, mapping image paths to disk paths.
// With upperFolders only folder names change case; file names stay as they are on disk.
void CollectFolder(const fs::path& dir, const std::string& dest, const DirSource& src, bool upperFolders,
                   IsoImageTree& tree)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(dir, ec))
        entries.push_back(e);
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        if (e.is_directory(ec)) {
            if (!src.recurse)
                continue;
            std::string sub = name;
            if (upperFolders)
                for (char& c : sub)
                    c = (char)std::toupper((unsigned char)c);
            const std::string subDest = JoinImage(dest, sub);
            // The folder is entered before its files are looked at, so it reaches the image even
            // when nothing in it matches the mask.
            AddFolderWithParents(tree.folders, subDest);
            CollectFolder(e.path(), subDest, src, upperFolders, tree);
        } else if (e.is_regular_file(ec) && MaskMatches(src.mask, name)) {
            // When two sources give the same image path, the later one replaces the earlier, so
            // the order of the AddDir calls matters.
            tree.files[JoinImage(dest, name)] = e.path().string();
        }
    }
}

BurnOptions DefaultOptions(int type)
{
    BurnOptions o;
    // Zeroing comes first because the assignments below build on it; it also leaves VolumeLabel
    // and BootImage as empty texts.
    std::memset(&o, 0, sizeof o);
    o.SessionToImport = -1;
    o.JolietFileSystem = type == kProjectDataDisc ? 1 : 0;
    o.Bootable = 0;
    o.Finalize = 1;
    o.TestWrite = 0;
    o.PerformOPC = 0;
    o.VerifyAfterWrite = 0;
    o.CacheSize = 4;
    o.UnderrunProtection = 1;
    o.EjectAfterWrite = 0;
    o.Copies = 1;
    return o;
}

// What every call on the project checks first: the kit started and holding a project.
int ProjectHeld()
{
    // Callers use the result directly as a condition, so kOk has to stay zero. They may read
    // g.project only after this returned kOk.
    if (!g.initialized)
        return kErrNotInitialized;
    return g.project ? kOk : kErrNoProject;
}

} // namespace

// Starts from the folders of CreateDir, then adds the sources in the order they were given. It
// stops at the first error with the tree partly filled, so the tree is usable only after kOk.
int CollectTree(const Project& p, IsoImageTree* tree)
{
    *tree = {};
    tree->folders = p.folders;
    const bool dvd = p.type == kProjectDvdVideo;
    for (const DirSource& s : p.sources) {
        std::error_code ec;
        // AddDir checked this already, but the folder can disappear between that call and this
        // one.
        if (!fs::is_directory(s.source, ec))
            return kErrSourceMissing;
        AddFolderWithParents(tree->folders, s.destination);
        CollectFolder(s.source, s.destination, s, dvd, *tree);
    }
    if (dvd) {
        // The folder part is upper case whatever its case on disk, because the destination and the
        // subfolder names were converted; the file name is looked up as the disk has it.
        if (!tree->files.count("VIDEO_TS/VIDEO_TS.IFO"))
            return kErrNoVideoTs;
        // Players look for both folders; dvdauthor does not always make AUDIO_TS.
        tree->folders.insert("AUDIO_TS");
    }
    return kOk;
}

IsoImageJob MakeJob(const Project& p, const IsoImageTree& tree)
{
    IsoImageJob job;
    job.tree = tree;
    job.dvdVideo = p.type == kProjectDvdVideo;
    job.joliet = p.options.JolietFileSystem == 1;
    job.volumeLabel = FixedText(p.options.VolumeLabel, sizeof p.options.VolumeLabel);
    // The not-set mark means no label, so its text must not end up as the name of the disc.
    if (job.volumeLabel == kNotSetText)
        job.volumeLabel.clear();
    return job;
}

// Fills a record in which no field asks for a change: SetOptions skips every field holding its
// mark. A caller clears a record, sets the fields it wants and passes it on.
void ClearOptions(BurnOptions& o)
{
    std::memset(&o, 0, sizeof o);
    CopyText(o.VolumeLabel, sizeof o.VolumeLabel, kNotSetText);
    o.SessionToImport = kNotSet32;
    o.JolietFileSystem = o.Bootable = kNotSet8;
    CopyText(o.BootImage, sizeof o.BootImage, kNotSetText);
    o.Finalize = o.TestWrite = o.PerformOPC = o.VerifyAfterWrite = kNotSet8;
    o.CacheSize = kNotSet32;
    o.UnderrunProtection = o.EjectAfterWrite = kNotSet8;
    o.Copies = kNotSet32;
}

// A trial run: the collected tree is thrown away and only the outcome is kept. BuildISO and Burn
// collect again, so they see the files as they are at that moment.
int Prepare()
{
    if (const int r = ProjectHeld())
        return r;
    IsoImageTree tree;
    int r = CollectTree(*g.project, &tree);
    // A failed run also withdraws an earlier success, so the project cannot be built or burned on
    // the strength of an old check.
    g.project->prepared = r == kOk;
    return r;
}

int DeleteProject()
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (Busy())
        return kErrBusy;
    if (!g.project)
        return kErrNoProject;
    g.project.reset();
    return kOk;
}

int CreateProject(int type)
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (type != kProjectDataDisc && type != kProjectDvdVideo)
        return kErrProjectType;
    // An existing project is never replaced silently; DeleteProject has to come first.
    if (g.project)
        return kErrProjectExists;
    Project p;
    p.type = type;
    p.options = DefaultOptions(type);
    g.project = p;
    return kOk;
}

int CreateDir(CreateDirParams params)
{
    if (const int r = ProjectHeld())
        return r;
    const bool upper = g.project->type == kProjectDvdVideo;
    const std::string name = FixedText(params.szDirName, sizeof params.szDirName);
    std::string parent, leaf;
    // The name must be a single folder, so slashes are refused before normalizing, which would
    // accept them. The parent may be nested: parent "/A/B" with name "C" gives "A/B/C".
    if (name.find_first_of("/\\") != std::string::npos ||
        !NormalizeImagePath(FixedText(params.szParentDir, sizeof params.szParentDir), upper, &parent) ||
        !NormalizeImagePath(name, upper, &leaf) || leaf.empty())
        return kErrBadParameter;
    AddFolderWithParents(g.project->folders, JoinImage(parent, leaf));
    // Any change of content needs a new Prepare, else BuildISO and Burn return kErrNotPrepared.
    g.project->prepared = false;
    return kOk;
}

// Stores only the rule (source, destination, mask, recursion); the files themselves are listed
// later by CollectTree. An empty destination puts them in the image root.
int AddDir(AddDirParams params)
{
    if (const int r = ProjectHeld())
        return r;
    DirSource s;
    s.source = FixedText(params.szSourceDir, sizeof params.szSourceDir);
    s.mask = FixedText(params.szFileMask, sizeof params.szFileMask);
    s.recurse = params.bFlag == 1;
    if (s.source.empty() ||
        !NormalizeImagePath(FixedText(params.szDestinationDir, sizeof params.szDestinationDir),
                            g.project->type == kProjectDvdVideo, &s.destination))
        return kErrBadParameter;
    std::error_code ec;
    if (!fs::is_directory(s.source, ec))
        return kErrSourceMissing;
    g.project->sources.push_back(s);
    g.project->prepared = false;
    return kOk;
}

// Merges the given fields into the project's options. The prepared flag stays as it is, because
// CollectTree does not read the options.
int SetOptions(BurnOptions o)
{
    if (const int r = ProjectHeld())
        return r;
    // What the kit cannot do is refused as a whole, so nothing is half applied.
    if ((o.Bootable != 0 && o.Bootable != kNotSet8) || (o.Copies != kNotSet32 && o.Copies != 1) ||
        (o.SessionToImport != kNotSet32 && o.SessionToImport != 0))
        return kErrNotSupported;
    BurnOptions& p = g.project->options;
    const std::string label = FixedText(o.VolumeLabel, sizeof o.VolumeLabel);
    if (label != kNotSetText)
        CopyText(p.VolumeLabel, sizeof p.VolumeLabel, label);
    // Any nonzero value is stored as 1, since the readers of these flags compare with 1: a 5
    // stored as it came would count as off.
    auto set8 = [](std::uint8_t& dst, std::uint8_t v) {
        if (v != kNotSet8)
            dst = v ? 1 : 0;
    };
    set8(p.JolietFileSystem, o.JolietFileSystem);
    set8(p.Finalize, o.Finalize);
    set8(p.TestWrite, o.TestWrite);
    set8(p.PerformOPC, o.PerformOPC);
    set8(p.VerifyAfterWrite, o.VerifyAfterWrite);
    set8(p.UnderrunProtection, o.UnderrunProtection);
    set8(p.EjectAfterWrite, o.EjectAfterWrite);
    // Out-of-range sizes are pulled to the nearest limit: 0 becomes 1 and 1000 becomes 256.
    if (o.CacheSize != kNotSet32)
        p.CacheSize = std::clamp(o.CacheSize, 1, 256);
    return kOk;
}

int GetOptions(BurnOptions* options)
{
    if (!options)
        return kErrBadParameter;
    if (const int r = ProjectHeld())
        return r;
    *options = g.project->options;
    return kOk;
}

int PrepareISO()
{
    if (const int r = ProjectHeld())
        return r;
    if (g.project->type != kProjectDataDisc)
        return kErrProjectType;
    return Prepare();
}

// Runs on the caller's thread, unlike Burn. The image is written under a temporary name and gets
// its real one only after WriteIsoImage has succeeded.
int BuildISO(const char* path)
{
    // Cleared before any check, so a call refused early leaves no cause from an older failure.
    g.lastCause.clear();
    if (!g.initialized)
        return kErrNotInitialized;
    if (!path || !*path)
        return kErrBadParameter;
    if (!g.project)
        return kErrNoProject;
    if (g.project->type != kProjectDataDisc)
        return kErrProjectType;
    if (!g.project->prepared)
        return kErrNotPrepared;
    if (Busy())
        return kErrBusy;
    IsoImageTree tree;
    int r = CollectTree(*g.project, &tree);
    if (r != kOk)
        return r;
    // The cause is put together before this runs, so the logging here cannot disturb the errno it
    // reports.
    auto fail = [](int result, const std::string& cause) {
        g.lastCause = cause;
        AppendLog("The ISO image is not made: " + cause);
        return result;
    };
    // Whatever ends this job, the next one removes what it leaves.
    CImageJobRecord record;
    const std::string temp = MakeTemporaryBeside(path);
    if (temp.empty())
        return fail(kErrImageWrite, std::string("Can not write the ISO image ") + path + ": " + std::strerror(errno));
    record.Add(temp);
    // From here Busy() is true, so DeleteProject and a second BuildISO are refused until the write
    // has ended.
    g.work = Work::Image;
    g.abort = false;
    IsoImageHooks hooks;
    hooks.pumpEvents = true;
    hooks.cancelled = [] { return g.abort.load(); };
    std::string detail;
    r = WriteIsoImage(MakeJob(*g.project, tree), temp, hooks, record, &detail);
    // Reset before the result is examined, so every return below leaves the kit idle.
    g.work = Work::None;
    g.abort = false;
    if (r == kErrImageTool && detail == kGenIsoImageMissing)
        return fail(r, detail);
    if (r != kOk)
        return fail(r, std::string("Can not write the ISO image ") + path + ": " + (detail.empty() ? TextOf(r) : detail));
    if (!CommitPartFile(temp, path))
        return fail(kErrImageWrite, std::string("Can not give the ISO image its name ") + path + ": " +
                                        std::strerror(errno));
    // The temporary name is gone after the commit. On the failing paths above it stays in the
    // record.
    record.Forget(temp);
    return kOk;
}

// After a successful BuildISO the cause is empty: the caller gets an empty text, length 0 and kOk.
int GetLastCause(char* buffer, int* size)
{
    return CopyOut(g.lastCause, buffer, size);
}

} // namespace BurningKit
