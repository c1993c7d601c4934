// Where the program's file dialogs start: in the folder last chosen in that dialog, kept per
// user, else in the home folder; never in a folder of the program's own work (the job's work
// folder, the cache that holds the tool folder and the thumbnails), whatever the process's
// current directory is.
#pragma once

#include <string>

enum class DialogPlace { AddMovies, BackgroundPicture };

// The small per-user file of the last chosen folders: $XDG_CONFIG_HOME/OmbrelDVD/Folders.ini.
std::string DialogFoldersPath();

// The folder the dialog starts in. tempPath is the temporary folder setting, whose TEMP is
// the job's work folder.
std::string DialogStartFolder(DialogPlace place, const std::string& tempPath);

// Keeps the folder of a file chosen in the dialog for its next opening (the file is rewritten
// whole; failures are not reported, the folder is only a starting point).
void RememberDialogFolder(DialogPlace place, const std::string& chosenFile);

// Whether the folder is, or lies in, one of the program's own work folders, judged by the
// folders' identity (device and inode), not by the spelling of the path.
bool IsProgramWorkFolder(const std::string& folder, const std::string& tempPath);
