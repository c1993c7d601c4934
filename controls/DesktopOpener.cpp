#include "controls/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

// xdg-open's exit codes.
OpenerOutcome FromExitCode(int code)
{
    switch (code) {
    case 0: return OpenerOutcome::Opened;
    case 2: return OpenerOutcome::NotFound;
    case 4: return OpenerOutcome::Failed;
    default: return OpenerOutcome::NoHandler;   // 1 bad call, 3 no tool or handler
    }
}

// Starts the program with the arguments, looked up on PATH; 0 when it could not be.
pid_t Spawn(std::vector<std::string> args)
{
    if (args.empty() || args[0].empty())
        return 0;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

// A child that is left to run is collected when it ends, so it leaves no zombie behind.
void CollectLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

// Whether the text holds a field code (a "%" and a letter) anywhere.
bool HasFieldCode(const std::string& word)
{
    for (std::size_t i = 0; i + 1 < word.size(); ++i)
        if (word[i] == '%' && word[i + 1] != '%')
            return true;
        else if (word[i] == '%')
            ++i;
    return false;
}

} // namespace

OpenerOutcome RunDesktopOpener(const std::string& address, int waitMs)
{
    const pid_t pid = Spawn({"xdg-open", address});
    if (pid <= 0)
        return OpenerOutcome::NotStarted;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status) == 127 ? OpenerOutcome::NotStarted : FromExitCode(WEXITSTATUS(status));
            return OpenerOutcome::Failed;
        }
        if (done < 0)
            return OpenerOutcome::Opened;   // reaped elsewhere: nothing more to learn
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CollectLater(pid);
    return OpenerOutcome::Opened;
}

std::vector<std::string> DesktopEntryArguments(const std::string& exec, const std::string& address)
{
    // Words first, with their quoting undone.
    std::vector<std::string> words;
    std::string current;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\')) {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(current);
            current.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (quoted)
        return {};
    if (inWord)
        words.push_back(current);
    if (words.empty() || words[0].empty() || HasFieldCode(words[0]))
        return {};

    std::vector<std::string> args;
    bool placed = false;
    for (const std::string& t : words) {
        if (t == "%u" || t == "%U" || t == "%f" || t == "%F") {
            // One address, as one argument, once: a list code gets the same single address.
            if (!placed)
                args.push_back(address);
            placed = true;
            continue;
        }
        if (t == "%i" || t == "%c" || t == "%k" || t == "%d" || t == "%D" || t == "%n" || t == "%N" ||
            t == "%v" || t == "%m")
            continue;
        std::string plain;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '%') {
                plain += t[i];
            } else if (i + 1 < t.size() && t[i + 1] == '%') {
                plain += '%';
                ++i;
            } else {
                return {};   // a field code inside a longer word, or a lone "%"
            }
        }
        args.push_back(plain);
    }
    if (!placed)
        args.push_back(address);
    return args;
}

bool StartDetached(const std::vector<std::string>& args)
{
    const pid_t pid = Spawn(args);
    if (pid <= 0)
        return false;
    CollectLater(pid);
    return true;
}
