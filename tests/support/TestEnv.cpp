/*
 * Moves the process into a temporary world and back, and supplies the shell and file helpers other
 * test support uses. The constructor saves each variable before changing it, then redirects the
 * program folder and resets the settings; the destructor undoes this and deletes the folder last.
 * Environment, current directory and g_settings belong to the whole process, so they affect all
 * its threads.
 */
#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/settings/AppSettings.h"
#include "engine/processes/ShellQuote.h"
#include "engine/Utilities.h"

namespace fs = std::filesystem;

TestEnv::TestEnv()
{
    char tmpl[] = "/tmp/ombrel-test-XXXXXX";
    m_root = mkdtemp(tmpl);
    m_home = m_root + "/home";
    m_appDir = m_root + "/program/";
    m_temp = m_home + "/ombrel_dvd";
    fs::create_directories(m_home);
    fs::copy(OMBREL_PROGRAM_DIR, m_appDir, fs::copy_options::recursive);
    const std::pair<const char*, std::string> variables[] = {
        {"HOME", m_home},
        {"XDG_CONFIG_HOME", m_home + "/.config"},
        {"XDG_CACHE_HOME", m_home + "/.cache"},
        {"XDG_STATE_HOME", m_home + "/.local/state"}};
    for (const auto& [name, value] : variables) {
        const char* old = getenv(name);
        // Copied before setenv, which may invalidate the pointer from getenv. The flag tells an
        // unset variable from an empty one.
        m_saved.push_back({name, old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }
    m_oldCwd = fs::current_path();
    OverrideAppDirForTests(m_appDir);
    g_settings = CAppSettings();
    g_settings.temppath = m_temp;
}

TestEnv::~TestEnv()
{
    std::error_code ec;
    // Leaves the temporary folder before it is removed, in case the test changed into it. The
    // error code keeps the destructor from throwing.
    fs::current_path(m_oldCwd, ec);
    OverrideAppDirForTests("");
    for (const SavedVariable& v : m_saved) {
        if (v.set)
            setenv(v.name, v.value.c_str(), 1);
        else
            unsetenv(v.name);
    }
    g_settings = CAppSettings();
    // Being set is enough to keep the files, whatever the value.
    if (!getenv("OMBREL_KEEP_TEST_FILES"))
        fs::remove_all(m_root, ec);
}

void TestEnv::WriteSettings(const std::string& text) const
{
    fs::create_directories(ConfigDir());
    WriteWholeFile(SettingsPath(), text);
}

std::string TestOutputDir(const std::string& name)
{
    std::string dir = std::string(OMBREL_TEST_OUTPUT_DIR) + "/" + name + "/";
    fs::create_directories(dir);
    return dir;
}

int RunShell(const std::string& command)
{
    int rc = std::system(command.c_str());
    // system() returns a wait status, not the exit code: exit 1 arrives as 256 on Linux. A shell
    // ended by a signal gives -1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ShellQuoteForTest(const std::string& value)
{
    return ShellQuote(value);
}

// A file that cannot be opened reads as an empty string; ProcessIsAlive relies on this.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path)
{
    return fs::exists(path);
}
