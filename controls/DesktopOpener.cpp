/*
 * Starts an external program to show an address and reports how that went. Both runners start the
 * child through Spawn and poll it through WaitForAnswer; a child that outlasts the wait counts as
 * a success and is left to a detached thread that reaps it. BrowserVariableCommands and
 * DesktopEntryArguments start nothing: they build argument vectors with the program in front, the
 * form that RunBrowser takes.
 */
#include "controls/DesktopOpener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// POSIX leaves this declaration to the program. Spawn passes it on, so the child gets this
// process's environment.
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
    // These pointers refer into args, which is this function's own copy because posix_spawnp takes
    // non-const strings. args must not change until the call is done.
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
    // pid is captured by copy because the thread outlives this call. It blocks in waitpid for as
    // long as the child runs.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

// Waits up to waitMs for the child's end: true with its wait status once it has ended (or has
// been reaped elsewhere: status 0), false when it is still running (it is collected later).
bool WaitForAnswer(pid_t pid, int waitMs, int& status)
{
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        status = 0;
        // WNOHANG makes waitpid return 0 while the child runs. The deadline is tested after this
        // call, so even a waitMs of 0 looks at the child once.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0) {
            // A zero status reads as a normal exit with code 0, so the callers report success in
            // this case.
            status = 0; // reaped elsewhere: nothing more to learn
            return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CollectLater(pid);
    return false;
}

// The file that running name would start: a name with "/" as it stands, otherwise the first
// executable file of that name on PATH; empty when there is none.
std::string FindOnPath(const std::string& name)
{
    // Directories often carry the execute bit too, so access alone would accept them; the S_ISREG
    // test keeps them out. stat follows symbolic links, so a link to a program counts.
    auto runnable = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    if (name.empty())
        return std::string();
    if (name.find('/') != std::string::npos)
        return runnable(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string list = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        const std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty PATH entry means the current directory: "/usr/bin::/bin" tries /usr/bin, then
        // ".", then /bin.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (runnable(candidate))
            return candidate;
        if (colon == std::string::npos)
            return std::string();
        start = colon + 1;
    }
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, so no separate step is needed after the loop.
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Whether the text holds a field code (a "%" and a letter) anywhere.
bool HasFieldCode(const std::string& word)
{
    // "%%" is skipped as a pair, so "%%u" holds no field code while "%%%u" does. A single "%" at
    // the very end is not reported here.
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
    int status = 0;
    if (!WaitForAnswer(pid, waitMs, status))
        return OpenerOutcome::Opened;
    // 127 is the status of a spawned child whose program could not be executed after posix_spawnp
    // had already returned success. It must be tested first, since FromExitCode would turn it into
    // NoHandler.
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 127 ? OpenerOutcome::NotStarted : FromExitCode(WEXITSTATUS(status));
    return OpenerOutcome::Failed;
}

// With the address A, the value "x::y -n %s" gives {x, A} and {y, -n, A}. The order of the entries
// is kept.
std::vector<std::vector<std::string>> BrowserVariableCommands(const std::string& browser, const std::string& address)
{
    std::vector<std::vector<std::string>> commands;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = browser.find(':', start);
        const std::string entry = browser.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::vector<std::string> words = Words(entry);
        if (!words.empty()) {
            if (entry.find("%s") != std::string::npos) {
                // The entry was split before the address goes in, so an address with blanks stays
                // within one argument. The address is appended and not scanned again, so a "%"
                // inside it is left as it is.
                for (std::string& w : words) {
                    std::string filled;
                    for (std::size_t i = 0; i < w.size(); ++i)
                        if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == 's') {
                            filled += address;
                            ++i;
                        } else if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%') {
                            filled += '%';
                            ++i;
                        } else {
                            filled += w[i];
                        }
                    w = filled;
                }
            } else {
                words.push_back(address);
            }
            commands.push_back(words);
        }
        if (colon == std::string::npos)
            return commands;
        start = colon + 1;
    }
}

BrowserRun RunBrowser(const std::vector<std::string>& args, int waitMs)
{
    BrowserRun run;
    if (args.empty())
        return run;
    // Looking the program up first lets a missing one be told apart by its empty path, and gives
    // BrowserFailureText the full path to show. The path holds a "/", so posix_spawnp does not
    // search PATH again.
    run.program = FindOnPath(args[0]);
    if (run.program.empty())
        return run;
    std::vector<std::string> argv = args;
    argv[0] = run.program;
    const pid_t pid = Spawn(argv);
    if (pid <= 0)
        return run;
    run.started = true;
    int status = 0;
    if (!WaitForAnswer(pid, waitMs, status)) {
        // exitCode and signal keep their defaults of -1 and 0 here, because the child has not
        // ended yet.
        run.opened = true;
        return run;
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        run.opened = run.exitCode == 0;
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

std::string BrowserFailureText(const BrowserRun& run)
{
    std::string text = "The browser " + run.program + " ran and ";
    if (run.signal != 0) {
        // sigabbrev_np gives the name without its prefix, such as "SEGV", and null for a number it
        // does not know; the number itself is shown then.
        const char* name = sigabbrev_np(run.signal);
        text += "was ended by signal " + (name ? "SIG" + std::string(name) : std::to_string(run.signal)) + ".";
    } else {
        text += "ended with status " + std::to_string(run.exitCode) + ".";
    }
    return text;
}

// Works in two passes: quoting is undone first, then field codes are replaced word by word. With
// the address A, the value b --title "My App" %u gives b, --title, My App, A.
std::vector<std::string> DesktopEntryArguments(const std::string& exec, const std::string& address)
{
    // Words first, with their quoting undone.
    std::vector<std::string> words;
    std::string current;
    // inWord is kept apart from current so that "" yields an empty argument instead of vanishing.
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\')) {
                // A backslash escapes only inside quotes and only before these four characters;
                // elsewhere it is an ordinary character.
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
    // The address may not take the program's place, so a field code in the first word refuses the
    // whole value. "%%" is still allowed there.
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
                // For example "--url=%u" makes the whole result empty, so the caller gets no
                // partly filled command.
                return {};   // a field code inside a longer word, or a lone "%"
            }
        }
        args.push_back(plain);
    }
    if (!placed)
        args.push_back(address);
    return args;
}
