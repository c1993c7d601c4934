/*
 * Examines title files before any conversion and words what it finds as causes for the user, an
 * empty string meaning no objection. The titles step first runs NoFileNow over the whole list, and
 * only then DescribeTitle on each file. The streams probed there go on to ChangedSinceAdd,
 * together with the length noted when the movie was added.
 */
#include "engine/authoring/TitleChecks.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "engine/authoring/CopyTargets.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/MessageBox.h"
#include "engine/movies/MovieLength.h"
#include "engine/files/RegularFile.h"
#include "engine/movies/TitleStreams.h"

namespace {
// How much of a title's start is searched for the navigation packets.
constexpr int kNavScanBytes = 16384;
} // namespace

// Answers true for a file that cannot be opened as well, so true alone does not prove that packets
// were found; DescribeTitle opens the file again to tell the two apart.
bool CDVDMenuBuilder::HasNavPacks(const std::string& path)
{
    std::string why;
    FILE* f = OpenRegularStream(path, why);
    if (!f) {
        ShowMessageBox("Can not open file " + path + ": " + why);
        return true;
    }
    unsigned char buf[kNavScanBytes];
    std::size_t n = 0;
    while (n < sizeof buf) {
        std::size_t got = std::fread(buf + n, 1, sizeof buf - n, f);
        if (got == 0)
            break;
        n += got;
    }
    std::fclose(f);

    static const unsigned char kPci[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
    static const unsigned char kDsi[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA};
    bool pci = false, dsi = false;
    // Written as a sum because n is unsigned: with 4 bytes read, 0 + 6 <= 4 ends the loop at once,
    // where n - 6 would wrap round.
    for (std::size_t i = 0; i + 6 <= n; ++i) {
        if (!pci && std::memcmp(buf + i, kPci, 6) == 0)
            pci = true;
        else if (!dsi && std::memcmp(buf + i, kDsi, 6) == 0)
            dsi = true;
        if (pci && dsi)
            return true;
    }
    return false;
}

std::string NoFileNow(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return std::string(); // a file, or nothing at all: the run's other checks tell of that
    // Called only for the text it puts in why; stat has already settled the answer.
    std::string why;
    IsRegularFile(path, why);
    return "Can not open the movie " + path + ": " + why;
}

std::string UnreadableMovie(const std::string& path)
{
    std::string why;
    FILE* f = OpenRegularStream(path, why);
    if (!f)
        return "Can not open the movie " + path + ": " + why;
    std::fclose(f);
    return std::string();
}

std::string ChangedSinceAdd(const std::string& path, double added, const TitleStreams& now)
{
    // A missing picture outranks a changed length, and a length of 0 on either side skips the
    // comparison. With 100 s added and 80 s now, the text reads "it lasts 80.00 s now, 100.00 s
    // when it was added".
    char what[96] = "";
    if (!now.hasVideo)
        std::snprintf(what, sizeof what, "it holds no video picture now");
    else if (added > 0 && now.seconds > 0 && LengthsDifferMuch(added, now.seconds))
        std::snprintf(what, sizeof what, "it lasts %.2f s now, %.2f s when it was added", now.seconds, added);
    else
        return std::string();
    return "The movie " + path + " has changed since it was added: add it again (" + what + ")";
}

TitleCandidate DescribeTitle(const std::string& file)
{
    TitleCandidate title;
    title.avi = CCopyTargets::IsAvi(file);
    title.navPacks = CDVDMenuBuilder::HasNavPacks(file);
    if (title.navPacks)
        title.unreadable = !UnreadableMovie(file).empty(); // a FIFO must not keep it waiting
    // An unreadable title keeps its default streams.
    if (!title.unreadable)
        title.streams = ProbeTitleStreams(file);
    return title;
}
