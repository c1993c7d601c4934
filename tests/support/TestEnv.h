// Test surroundings: a fresh temporary folder, HOME and the per-user folders inside it, a copy
// of the program folder to run against, so no test touches the user's files or the build output.
#pragma once

#include <string>
#include <vector>

class TestEnv {
public:
    // Creates the folders, points HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and the
    // program folder at them, sets temppath.
    TestEnv();
    // Restores the variables, the program folder and the current directory; removes the folder.
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    const std::string& Root() const { return m_root; }       // the temporary folder
    const std::string& Home() const { return m_home; }       // $HOME during the test
    const std::string& AppDir() const { return m_appDir; }   // program folder copy, ends "/"
    const std::string& TempPath() const { return m_temp; }   // g_settings.temppath
    // The program's per-user folders during the test (below Home()), ending with "/".
    std::string ConfigDir() const { return m_home + "/.config/OmbrelDVD/"; }
    std::string CacheDir() const { return m_home + "/.cache/OmbrelDVD/"; }
    std::string StateDir() const { return m_home + "/.local/state/OmbrelDVD/"; }
    std::string SettingsPath() const { return ConfigDir() + "Settings.ini"; }
    // Plants a Settings.ini, as an earlier run of the program would have left it.
    void WriteSettings(const std::string& text) const;

private:
    struct SavedVariable {
        const char* name;
        bool set;
        std::string value;
    };
    std::string m_root, m_home, m_appDir, m_temp, m_oldCwd;
    std::vector<SavedVariable> m_saved;
};

// Where a test leaves files for a person to look at (build/test-output/<name>/).
std::string TestOutputDir(const std::string& name);

// Runs a command through /bin/sh; its exit code.
int RunShell(const std::string& command);
// Single-quotes a value for /bin/sh.
std::string ShellQuoteForTest(const std::string& value);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
