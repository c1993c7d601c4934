// What the settings dialog works with, without its window: the values it edits, the drive
// of a temporary folder and its free space, and the last folder chosen with Browse.
#pragma once

#include <cstdint>
#include <string>

class CAppSettings;

// The settings that the settings dialog shows and, on OK, hands back.
struct SettingsValues {
    int burnproof = 0;
    int cachimage = 0;
    int dvdhigh = 0;
    int autoverify = 0;
    int deletetemp = 0;
    std::string temppath;

    static SettingsValues FromSettings(const CAppSettings& settings);
    // Each ticked option becomes 1, every other 0.
    void ApplyTo(CAppSettings& settings) const;
};

// The "drive" of a folder: the mount point that holds it (or would hold it, for a folder
// not yet made). Empty when the path is not a full path.
std::string FolderDrive(const std::string& folder);
// Bytes available to the user on the drive that holds the folder; false when unknown.
bool FolderFreeBytes(const std::string& folder, std::uint64_t& bytes);
// "%.02f" of bytes / 1,048,576 with a decimal point whatever the locale.
std::string FormatMegabytes(std::uint64_t bytes);
// The free-space line of the settings dialog for the folder.
std::string FreeSpaceLine(const std::string& folder);

// A folder chosen with Browse as the temporary folder keeps no trailing "/" (except "/").
std::string ChosenFolderPath(const std::string& path);
// Where Browse opens for the temporary folder: the folder itself, or, while it is not made
// yet, the nearest folder above it that is; the home folder for a path that is not a full one.
std::string BrowseStartFolder(const std::string& tempFolder);

// The file of the last folder chosen with Browse: .OmbrelDVD in the configuration folder
// (GetConfigDir), in wxFileConfig's format.
std::string LastBrowsedFolderFile();
// The last folder chosen with Browse, kept per user in that file; empty if none.
std::string LoadLastBrowsedFolder();
void StoreLastBrowsedFolder(const std::string& folder);
