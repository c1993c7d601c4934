#include "burn/IsoImage.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <glib.h>

#include "burn/BurningKit.h"
#include "burn/ImageJobRecord.h"
#include "burn/ToolFiles.h"
#include "engine/processes/ProcessRunner.h"
#include "engine/files/RecordFile.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"

namespace fs = std::filesystem;

namespace {

// The path of a DVD-Video file in the image ("VIDEO_TS/VTS_01_1.VOB") -> its place in the
// order players expect: per set (the video manager first) the IFO, the VOBs in order, the
// BUP last. -1 for any other file.
int DvdVideoPlace(const std::string& inImage)
{
    static const std::regex name(R"(VIDEO_TS/(?:VIDEO_TS|VTS_(\d\d)_(\d))\.(IFO|VOB|BUP))");
    std::smatch m;
    if (!std::regex_match(inImage, m, name))
        return -1;
    const int set = m[1].matched ? std::stoi(m[1]) : 0;
    const int part = m[2].matched ? std::stoi(m[2]) : 0;
    const std::string kind = m[3];
    const int slot = kind == "IFO" ? 0 : kind == "VOB" ? 1 + part : 11; // 10 VOB parts at most
    return set * 12 + slot;
}

// A folder for genisoimage's scratch files in the system's temporary folder; its path goes
// into a sort file as it stands, so it keeps to plain characters.
std::string ScratchBase()
{
    std::error_code ec;
    std::string base = fs::temp_directory_path(ec).string();
    const bool plain = !ec && !base.empty() && base[0] == '/' &&
                       base.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                           std::string::npos;
    return plain ? base : "/tmp";
}

// genisoimage takes the image's tree from one folder. The tree is laid out in a scratch
// folder of symbolic links to the real files, which genisoimage follows (-f); nothing is
// copied. Beside the tree lie the order of the DVD-Video files and genisoimage's messages.
// The job's record names the folder from its making, so it goes however the job ends.
class StagingFolder {
public:
    explicit StagingFolder(CImageJobRecord& record) : m_record(record) {}
    ~StagingFolder()
    {
        if (!m_root.empty())
            m_record.Remove(m_root);
    }

    bool Create(const IsoImageTree& tree, std::string* detail)
    {
        const std::string base = ScratchBase();
        std::string templ = base + "/ombrel-image-XXXXXX";
        if (!mkdtemp(templ.data())) {
            *detail = "cannot create a scratch folder in " + base + ": " + std::strerror(errno);
            return false;
        }
        m_root = templ;
        m_record.Add(m_root);
        std::error_code ec;
        fs::create_directory(Tree(), ec);
        for (const std::string& folder : tree.folders) {
            fs::create_directories(Tree() + "/" + folder, ec);
            if (ec) {
                *detail = "cannot create " + folder + ": " + ec.message();
                return false;
            }
        }
        std::string order;
        for (const auto& [inImage, source] : tree.files) {
            const std::string link = Tree() + "/" + inImage;
            fs::create_directories(fs::path(link).parent_path(), ec);
            std::string target = source;
            if (target.empty() || target[0] != '/')
                target = fs::absolute(target, ec).string();
            if (symlink(target.c_str(), link.c_str()) != 0) {
                *detail = "cannot stage " + inImage + ": " + std::strerror(errno);
                return false;
            }
            // A higher weight is written nearer the start of the image.
            if (const int place = DvdVideoPlace(inImage); place >= 0)
                order += link + " " + std::to_string(100000 - place) + "\n";
        }
        if (!order.empty()) {
            if (!WriteFileReplacing(SortFile(), order)) {
                *detail = "cannot write " + SortFile() + ": " + std::strerror(errno);
                return false;
            }
            m_sorted = true;
        }
        return true;
    }

    std::string Tree() const { return m_root + "/tree"; }
    std::string SortFile() const { return m_root + "/order"; }
    std::string LogFile() const { return m_root + "/genisoimage.log"; }
    bool Sorted() const { return m_sorted; }

private:
    CImageJobRecord& m_record;
    std::string m_root;
    bool m_sorted = false;
};

// Reads "  12.34% done, estimate finish ..." lines.
bool ParsePercent(const std::string& line, double* percent)
{
    std::size_t pos = line.find("% done");
    if (pos == std::string::npos)
        return false;
    std::size_t start = pos;
    while (start > 0 && (std::isdigit((unsigned char)line[start - 1]) || line[start - 1] == '.'))
        --start;
    if (start == pos)
        return false;
    *percent = std::atof(line.substr(start, pos - start).c_str());
    return true;
}

// genisoimage's command line for the job; `extra` comes before the tree's folder.
std::vector<std::string> ImageArgs(const std::string& program, const IsoImageJob& job, const StagingFolder& staging,
                                   const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {program, "-f", "-input-charset", "utf-8"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (job.dvdVideo) {
        args.push_back("-dvd-video");
        args.push_back("-udf");
    } else {
        // Rock Ridge and Joliet for the names, and UDF beside them: DVD players and the
        // libraries they use find VIDEO_TS only through UDF. -dvd-video would drop Joliet, so
        // the DVD-Video order of the files comes from sort weights instead.
        args.push_back("-r");
        args.push_back("-udf");
        if (staging.Sorted()) {
            args.push_back("-sort");
            args.push_back(staging.SortFile());
        }
    }
    if (job.joliet)
        args.push_back("-J");
    if (!job.volumeLabel.empty()) {
        args.push_back("-V");
        args.push_back(job.volumeLabel.substr(0, 32)); // the volume id holds 32 characters
    }
    args.push_back(staging.Tree());
    return args;
}

// Starts program with args under the guard of the DVD tools; stdin from /dev/null, stdout
// and stderr to the given fds. 0, or -1 with the reason in why.
int Spawn(const std::vector<std::string>& args, int outFd, int errFd, pid_t* pid, std::string* why = nullptr)
{
    *pid = StartGuarded(args, GuardedStreams{-1, outFd, errFd}, why);
    return *pid > 0 ? 0 : -1;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string TailOfFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    if (text.size() > 600)
        text = text.substr(text.size() - 600);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Why genisoimage failed, for the user, from how it ended and its last messages: a full disk
// in plain words, else its own line with the system's error text ("genisoimage: Permission
// denied. Unable to open ..."), else its last messages.
std::string CauseFrom(int status, const std::vector<std::string>& lines)
{
    bool full = WIFEXITED(status) && WEXITSTATUS(status) == ENOSPC; // it ends with the errno
    std::string systemLine;
    for (const std::string& line : lines) {
        full = full || line.find(std::strerror(ENOSPC)) != std::string::npos;
        if (line.rfind("genisoimage: ", 0) == 0 && line.find("ignored - continuing") == std::string::npos)
            systemLine = line.substr(13);
    }
    if (full)
        return "the disk is full";
    if (!systemLine.empty())
        return systemLine;
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    if (text.empty())
        text = WIFSIGNALED(status) ? "genisoimage was ended by signal " + std::to_string(WTERMSIG(status))
                                   : "genisoimage failed";
    return text;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

const char* const kGenIsoImageMissing = "genisoimage is not installed: install the package genisoimage";

namespace {

// Capitals of the Latin letters that have no decomposition into a base letter and accents.
const char* SpecialLatinCapitals(gunichar c)
{
    switch (c) {
    case 0x00DF: return "SS"; // sharp s
    case 0x00C6: case 0x00E6: return "AE";
    case 0x0152: case 0x0153: return "OE";
    case 0x00D8: case 0x00F8: return "O"; // with stroke
    case 0x0110: case 0x0111: case 0x00D0: case 0x00F0: return "D";
    case 0x0141: case 0x0142: return "L";
    case 0x0126: case 0x0127: return "H";
    case 0x0166: case 0x0167: return "T";
    case 0x0131: return "I"; // dotless i
    case 0x00DE: case 0x00FE: return "TH";
    default: return nullptr;
    }
}

// The characters of a UTF-8 text one by one: an ASCII letter as its capital, a Latin letter
// with accents as its base capital(s), an accent as an empty text, any other character as it
// stands (bytes that are no UTF-8 as U+FFFD).
std::vector<std::string> LatinBaseLetters(const std::string& text)
{
    // A name that is not UTF-8 (Latin-1 bytes, say) has its bad bytes as replacement marks.
    gchar* valid = g_utf8_make_valid(text.c_str(), (gssize)text.size());
    // The compatibility decomposition: "é" is "e" and an accent, "ﬁ" is "fi", "Ａ" is "A".
    gchar* split = g_utf8_normalize(valid, -1, G_NORMALIZE_NFKD);
    g_free(valid);
    std::vector<std::string> out;
    for (const gchar* p = split; p && *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x80)
            out.push_back(std::isalnum((int)c) ? std::string(1, (char)std::toupper((int)c))
                                               : std::string(1, (char)c));
        else if (g_unichar_ismark(c))
            out.push_back(std::string());
        else if (const char* capitals = SpecialLatinCapitals(c))
            out.push_back(capitals);
        else
            out.push_back(std::string(p, (std::size_t)(g_utf8_next_char(p) - p)));
    }
    g_free(split);
    return out;
}

} // namespace

std::string VolumeLabelFor(const std::string& imagePath)
{
    std::string name = GetFileNamePart(imagePath);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // ISO 9660 d-characters: A-Z, 0-9 and "_". A letter with accents keeps its base letter;
    // every run of other characters (a blank, a dot, a dash, a letter of another script)
    // becomes one "_".
    std::string label;
    for (const std::string& letters : LatinBaseLetters(name)) {
        if (letters.empty())
            continue; // an accent, gone with its letter's own
        const unsigned char c = (unsigned char)letters[0];
        if (c == '_' || (c < 0x80 && std::isalnum(c)))
            label += letters;
        else if (label.empty() || label.back() != '_')
            label += '_';
    }
    constexpr std::size_t kMaxLabel = 32; // the volume identifier's field
    if (label.size() > kMaxLabel)
        label.resize(kMaxLabel);
    const std::size_t first = label.find_first_not_of('_');
    if (first == std::string::npos)
        return "DVD_VIDEO";
    label.erase(0, first);
    label.erase(label.find_last_not_of('_') + 1);
    return label;
}

std::string GenIsoImageProgram()
{
    // Looked up at every job, in PATH as the DVD tools are: a package installed or removed
    // meanwhile counts.
    return CToolFiles::FindInstalledProgram("genisoimage");
}

std::string ImageFolderProblem(const std::string& imagePath)
{
    std::string folder = fs::path(imagePath).parent_path().string();
    if (folder.empty())
        folder = ".";
    struct stat st;
    int err = stat(folder.c_str(), &st) != 0 ? errno : !S_ISDIR(st.st_mode) ? ENOTDIR : FolderWriteError(folder);
    if (err == 0)
        return std::string();
    // A folder that exists but can make no file of any name takes no files at all (/proc).
    const std::string why = err != ENOENT                ? std::strerror(err)
                            : access(folder.c_str(), F_OK) == 0 ? "the folder takes no files"
                                                                : "the folder does not exist";
    return "The ISO image can not be written in " + folder + ": " + why;
}

std::string MakeTemporaryBeside(const std::string& path)
{
    const fs::path p(path);
    std::string dir = p.parent_path().string();
    if (dir.empty())
        dir = ".";
    // Created with 0666 less the umask, like any file the user makes, so the image that
    // takes its name can be read by whom the user's files can.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = dir + "/." + p.filename().string() + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(counter++);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

int WriteIsoImage(const IsoImageJob& job, const std::string& output, const IsoImageHooks& hooks,
                  CImageJobRecord& record, std::string* detail)
{
    std::string scratch;
    if (!detail)
        detail = &scratch;
    const std::string program = GenIsoImageProgram();
    if (program.empty()) {
        *detail = kGenIsoImageMissing;
        return BurningKit::kErrImageTool;
    }

    StagingFolder staging(record);
    if (!staging.Create(job.tree, detail))
        return BurningKit::kErrImageWrite;

    std::vector<std::string> args = ImageArgs(program, job, staging, {"-o", output});

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *detail = std::string("pipe: ") + std::strerror(errno);
        return BurningKit::kErrImageTool;
    }
    pid_t pid = -1;
    std::string why;
    int rc = Spawn(args, -1, pipeFds[1], &pid, &why);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        *detail = "cannot start " + program + ": " + why;
        return BurningKit::kErrImageTool;
    }

    // genisoimage's messages: kept (the last few) for the failure text and the trace log.
    std::deque<std::string> lastLines;
    std::string partial;
    bool cancelled = false;
    char buf[4096];
    for (;;) {
        if (!cancelled && hooks.cancelled && hooks.cancelled()) {
            cancelled = true;
            kill(pid, SIGTERM);
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        int n = poll(&pfd, 1, 50);
        if (n > 0) {
            ssize_t got = read(pipeFds[0], buf, sizeof buf);
            if (got <= 0)
                break;
            partial.append(buf, (std::size_t)got);
            std::size_t nl;
            while ((nl = partial.find_first_of("\r\n")) != std::string::npos) {
                std::string line = partial.substr(0, nl);
                partial.erase(0, nl + 1);
                if (line.empty())
                    continue;
                double percent = 0;
                if (ParsePercent(line, &percent)) {
                    if (hooks.progress)
                        hooks.progress(percent / 100.0);
                    continue;
                }
                lastLines.push_back(line);
                if (lastLines.size() > 8)
                    lastLines.pop_front();
            }
        } else if (n < 0 && errno != EINTR) {
            break;
        }
        if (hooks.pumpEvents)
            PumpMessages();
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (cancelled)
        return BurningKit::kErrAborted;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string text;
        for (const std::string& l : lastLines)
            text += (text.empty() ? "" : "\n") + l;
        *detail = CauseFrom(status, {lastLines.begin(), lastLines.end()});
        AppendLog("genisoimage failed: " + text);
        return BurningKit::kErrImageTool;
    }
    if (hooks.progress)
        hooks.progress(1.0);
    return BurningKit::kOk;
}

struct IsoImageStream::State {
    explicit State(CImageJobRecord& record) : staging(record) {}
    StagingFolder staging;
    pid_t pid = -1;
    int readFd = -1;
    long long size = 0;
    std::string errPath;
    bool stopped = false;
};

IsoImageStream::IsoImageStream(CImageJobRecord& record) : m(std::make_unique<State>(record)) {}

IsoImageStream::~IsoImageStream()
{
    Finish(true, nullptr);
    if (m->readFd >= 0)
        close(m->readFd);
}

int IsoImageStream::Start(const IsoImageJob& job, std::string* detail, int bufferBytes)
{
    std::string scratch;
    if (!detail)
        detail = &scratch;
    const std::string program = GenIsoImageProgram();
    if (program.empty()) {
        *detail = kGenIsoImageMissing;
        return BurningKit::kErrImageTool;
    }
    if (!m->staging.Create(job.tree, detail))
        return BurningKit::kErrImageWrite;
    m->errPath = m->staging.LogFile();

    // The size first: genisoimage prints the number of 2048-byte blocks it will write.
    int sizePipe[2];
    if (pipe2(sizePipe, O_CLOEXEC) != 0)
        return BurningKit::kErrImageTool;
    int errFd = open(m->errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errFd < 0) {
        close(sizePipe[0]);
        close(sizePipe[1]);
        return BurningKit::kErrImageTool;
    }
    pid_t pid = -1;
    int rc = Spawn(ImageArgs(program, job, m->staging, {"-print-size", "-quiet"}), sizePipe[1], errFd, &pid);
    close(sizePipe[1]);
    std::string out;
    char buf[256];
    ssize_t got;
    while (rc == 0 && (got = read(sizePipe[0], buf, sizeof buf)) > 0)
        out.append(buf, (std::size_t)got);
    close(sizePipe[0]);
    const int status = rc == 0 ? WaitChild(pid) : -1;
    const long long blocks = std::atoll(out.c_str());
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || blocks <= 0) {
        close(errFd);
        const std::string text = rc != 0 ? "cannot start " + program : TailOfFile(m->errPath);
        *detail = rc != 0 ? text : CauseFrom(status, LinesOf(text));
        AppendLog("genisoimage failed: " + text);
        return BurningKit::kErrImageTool;
    }
    m->size = blocks * 2048;

    int dataPipe[2];
    if (pipe2(dataPipe, O_CLOEXEC) != 0) {
        close(errFd);
        return BurningKit::kErrImageTool;
    }
    // A large pipe smooths genisoimage's pace for the drive; the system caps the size.
    for (int want = bufferBytes; want >= 65536; want /= 2)
        if (fcntl(dataPipe[1], F_SETPIPE_SZ, want) >= 0)
            break;
    rc = Spawn(ImageArgs(program, job, m->staging, {"-quiet"}), dataPipe[1], errFd, &m->pid);
    close(dataPipe[1]);
    close(errFd);
    if (rc != 0) {
        close(dataPipe[0]);
        m->pid = -1;
        *detail = "cannot start " + program;
        return BurningKit::kErrImageTool;
    }
    m->readFd = dataPipe[0];
    return BurningKit::kOk;
}

int IsoImageStream::TakeFd()
{
    const int fd = m->readFd;
    m->readFd = -1;
    return fd;
}

long long IsoImageStream::Size() const
{
    return m->size;
}

void IsoImageStream::Stop()
{
    if (m->pid > 0) {
        kill(m->pid, SIGTERM);
        m->stopped = true;
    }
}

int IsoImageStream::Finish(bool stop, std::string* detail)
{
    if (m->pid <= 0)
        return BurningKit::kOk;
    if (stop)
        kill(m->pid, SIGTERM);
    stop = stop || m->stopped;
    const int status = WaitChild(m->pid);
    m->pid = -1;
    int result = BurningKit::kOk;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result = stop ? BurningKit::kErrAborted : BurningKit::kErrImageTool;
        const std::string text = TailOfFile(m->errPath);
        if (!stop)
            AppendLog("genisoimage failed: " + text);
        if (detail)
            *detail = stop ? text : CauseFrom(status, LinesOf(text));
    }
    return result;
}
