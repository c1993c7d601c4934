// Helpers the whole program shares: the program folder, the per-user folders, folder trees,
// time texts, the trace log, the event pump and path texts. Paths use "/".
#pragma once

#include <functional>
#include <string>

// The program folder, ending with "/": where the program's read-only data lies (layout.ini,
// skins, help book, ...). Found from the running executable by ProgramFolderOf.
std::string GetAppDir();
// The data folder of the executable in folder exeDir (ending with "/"): exeDir itself when
// layout.ini lies beside the executable (the build's program folder), else the installed
// data folder below the executable's prefix (bin/../share/ombreldvd/) when it holds layout.ini;
// exeDir when neither does.
std::string ProgramFolderOf(const std::string& exeDir);
// Tests run the engine against a copy of the program folder; empty restores the real one.
void OverrideAppDirForTests(const std::string& dir);

// The per-user folders, ending with "/", made by nobody but their writers: Settings.ini lies in
// $XDG_CONFIG_HOME/OmbrelDVD/ (default ~/.config/OmbrelDVD/); the thumbnails of Add and the
// tool folder in $XDG_CACHE_HOME/OmbrelDVD/ (default ~/.cache/OmbrelDVD/).
std::string GetConfigDir();
std::string GetCacheDir();
// The folder of the jobs' tool folders (CJobToolFolder): GetCacheDir() + "TEMP", without a
// trailing "/".
std::string GetToolDir();
// Creates the folder and its missing parents, readable by the user only, without changing
// the current directory. True when it is a folder afterwards.
bool MakeUserFolder(const std::string& path);

// Creates the folder and its missing parents and leaves it the current directory.
// 0 when this call created it, -1 when it existed (and is now current) or could not be made.
int MakeDirPath(const std::string& path);
// Deletes everything below the folder and the folder itself, except the current directory,
// which stays, emptied. A missing folder is created and left current. The walk goes through
// directory descriptors and never follows a link (see FolderTree.h); a link in the folder's
// own place is left as it is.
void DeleteFolderTree(const std::string& path);
// The same, calling afterListing once each folder of the tree has been listed.
void DeleteFolderTree(const std::string& path, const std::function<void(const std::string& folder)>& afterListing);

// "%02d:%02d:%02d" of the whole seconds; hours take as many digits as they need.
std::string FormatHMS(float seconds);

// The trace log: $HOME/ombrel_dvd_log.txt.
std::string TraceLogPath();
// Appends " H:MM:SS  text\n" (local time) to the log; a log that cannot be opened drops the line.
void AppendLog(const std::string& text, const std::string& logPath);
inline void AppendLog(const std::string& text) { AppendLog(text, TraceLogPath()); }

// Dispatches every pending event of the running event loop; does nothing when none runs.
void PumpMessages();

// The text after the last "/" (the whole text when there is none).
std::string GetFileNamePart(const std::string& path);
// The text after the last "." of the whole path, or empty.
std::string GetExtension(const std::string& path);
// The text after the last ".", or the whole text when there is none.
std::string GetSuffixAfterDot(const std::string& text);

// The user's home folder ($HOME, else the password database).
std::string HomeDir();
