// Test surroundings: a fresh temporary folder, HOME inside it, a copy of the program folder
// to run against, so no test touches the user's files or the build output.
#pragma once

#include <string>

class TestEnv {
public:
    // Creates the folders, points HOME and the program folder at them, sets temppath.
    TestEnv();
    // Restores HOME, the program folder and the current directory; removes the folder.
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    const std::string& Root() const { return m_root; }       // the temporary folder
    const std::string& Home() const { return m_home; }       // $HOME during the test
    const std::string& AppDir() const { return m_appDir; }   // program folder copy, ends "/"
    const std::string& TempPath() const { return m_temp; }   // g_settings.temppath

private:
    std::string m_root, m_home, m_appDir, m_temp, m_oldHome, m_oldCwd;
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
