#include "burn/IsoImage.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "burn/BurningKit.h"
#include "burn/ToolFiles.h"
#include "engine/ProcessRunner.h"
#include "engine/Utilities.h"

namespace fs = std::filesystem;

namespace {

bool IsExecutable(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// genisoimage takes the image's tree from one folder. The tree is laid out in a scratch
// folder of symbolic links to the real files, which genisoimage follows (-f); nothing is
// copied.
class StagingFolder {
public:
    ~StagingFolder()
    {
        if (!m_root.empty()) {
            std::error_code ec;
            fs::remove_all(m_root, ec);
        }
    }

    bool Create(const IsoImageTree& tree, std::string* detail)
    {
        std::error_code ec;
        std::string base = fs::temp_directory_path(ec).string();
        if (ec || base.empty())
            base = "/tmp";
        std::string templ = base + "/ombrel-image-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) {
            *detail = "cannot create a scratch folder in " + base + ": " + std::strerror(errno);
            return false;
        }
        m_root = buf.data();
        for (const std::string& folder : tree.folders) {
            fs::create_directories(m_root + "/" + folder, ec);
            if (ec) {
                *detail = "cannot create " + folder + ": " + ec.message();
                return false;
            }
        }
        for (const auto& [inImage, source] : tree.files) {
            const std::string link = m_root + "/" + inImage;
            fs::create_directories(fs::path(link).parent_path(), ec);
            std::string target = source;
            if (target.empty() || target[0] != '/')
                target = fs::absolute(target, ec).string();
            if (symlink(target.c_str(), link.c_str()) != 0) {
                *detail = "cannot stage " + inImage + ": " + std::strerror(errno);
                return false;
            }
        }
        return true;
    }

    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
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
std::vector<std::string> ImageArgs(const std::string& program, const IsoImageJob& job, const std::string& root,
                                   const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {program, "-f", "-input-charset", "utf-8"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (job.dvdVideo) {
        args.push_back("-dvd-video");
        args.push_back("-udf");
    } else {
        // Rock Ridge and Joliet for the names, and UDF beside them: DVD players and the
        // libraries they use find VIDEO_TS only through UDF.
        args.push_back("-r");
        args.push_back("-udf");
    }
    if (job.joliet)
        args.push_back("-J");
    if (!job.volumeLabel.empty()) {
        args.push_back("-V");
        args.push_back(job.volumeLabel.substr(0, 32)); // the volume id holds 32 characters
    }
    args.push_back(root);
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

} // namespace

std::string GenIsoImageProgram()
{
    static std::once_flag once;
    static std::string program;
    std::call_once(once, [] {
        program = CToolFiles::FindInstalledProgram("genisoimage");
        if (program.empty())
            for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
                if (IsExecutable(std::string(dir) + "genisoimage")) {
                    program = std::string(dir) + "genisoimage";
                    break;
                }
    });
    return program;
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
                  std::string* detail)
{
    std::string scratch;
    if (!detail)
        detail = &scratch;
    const std::string program = GenIsoImageProgram();
    if (program.empty()) {
        *detail = "genisoimage is not installed";
        return BurningKit::kErrImageTool;
    }

    StagingFolder staging;
    if (!staging.Create(job.tree, detail))
        return BurningKit::kErrImageWrite;

    std::vector<std::string> args = ImageArgs(program, job, staging.Root(), {"-o", output});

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
        *detail = text;
        AppendLog("genisoimage failed: " + text);
        return BurningKit::kErrImageTool;
    }
    if (hooks.progress)
        hooks.progress(1.0);
    return BurningKit::kOk;
}

struct IsoImageStream::State {
    StagingFolder staging;
    pid_t pid = -1;
    int readFd = -1;
    long long size = 0;
    std::string errPath;
    bool stopped = false;
};

IsoImageStream::IsoImageStream() : m(std::make_unique<State>()) {}

IsoImageStream::~IsoImageStream()
{
    Finish(true, nullptr);
    if (m->readFd >= 0)
        close(m->readFd);
    if (!m->errPath.empty())
        unlink(m->errPath.c_str());
}

int IsoImageStream::Start(const IsoImageJob& job, std::string* detail, int bufferBytes)
{
    std::string scratch;
    if (!detail)
        detail = &scratch;
    const std::string program = GenIsoImageProgram();
    if (program.empty()) {
        *detail = "genisoimage is not installed";
        return BurningKit::kErrImageTool;
    }
    if (!m->staging.Create(job.tree, detail))
        return BurningKit::kErrImageWrite;
    m->errPath = m->staging.Root() + ".log";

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
    int rc = Spawn(ImageArgs(program, job, m->staging.Root(), {"-print-size", "-quiet"}), sizePipe[1], errFd, &pid);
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
        *detail = rc != 0 ? "cannot start " + program : TailOfFile(m->errPath);
        unlink(m->errPath.c_str());
        AppendLog("genisoimage failed: " + *detail);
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
    rc = Spawn(ImageArgs(program, job, m->staging.Root(), {"-quiet"}), dataPipe[1], errFd, &m->pid);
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
            *detail = text;
    }
    unlink(m->errPath.c_str());
    return result;
}
