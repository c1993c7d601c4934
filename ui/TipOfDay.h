// The tips of the day without their window: tips.txt of the program folder read one line at
// a time, and the state kept in the user's profile (section "Tip": StartUp, FilePos,
// TimeStamp), so the tips go on where the last run stopped.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/settings/IniFile.h"

// The per-user profile file of the program: .OmbrelDVD.ini in the configuration folder
// (GetConfigDir).
std::string ProfilePath();

class CTipOfDay {
public:
    // Reads the state, opens the tips file (starting again at its first line when it is not
    // the file the stored position belongs to) and reads the first tip.
    CTipOfDay();
    CTipOfDay(const std::string& tipsPath, const std::string& profilePath);
    // Stores the position after the last tip read, when the file was open.
    ~CTipOfDay();
    CTipOfDay(const CTipOfDay&) = delete;
    CTipOfDay& operator=(const CTipOfDay&) = delete;

    // Reads the next tip line into `tip`, going round to the first line after the last.
    void ReadNextTip(std::string& tip);
    // Close with the check box: "StartUp" is stored as 0 (show) or 1 (do not).
    void StoreStartUp(bool showAtStartup);

    bool IsFileOpen() const { return m_file != nullptr; }
    long Position() const;

    // The tips file's time stamp as the profile keeps it ("Thu Dec 17 09:30:00 2026").
    static std::string FileTimeStamp(int fd);

    // A line is read with room for this many characters (its line end included).
    static constexpr std::size_t kMaxLine = 999;

    bool m_bStartup = true;   // show the dialog at start-up
    std::string m_strTip;     // the tip shown, with its line end

private:
    void Open(const std::string& tipsPath);

    CIniFile m_profile;
    std::FILE* m_file = nullptr;
};

// The start-up tip is left out when the command line asks the program to run embedded:
// an argument "/Embedding" or "/Automation" (also with "-" or "--"), in any letter case.
bool CommandLineSuppressesTip(const std::vector<std::string>& args);
