// The DVD tools of one job. The authoring run starts them by the short names ddas, j2v,
// encmpeg, mtx, smx and mpx in the job's tool folder (CJobToolFolder); here each name is a
// small /bin/sh launcher that runs the installed program (dvdauthor, jpeg2yuv, mpeg2enc,
// mpgtx, spumux, mplex).
#pragma once

#include <string>

class CToolFiles {
public:
    // Makes the tool folder (when missing) the current directory, then writes every launcher
    // (remove = false) or deletes them (remove = true). The write pass stops with false at the
    // first launcher it cannot write, leaving the later ones unwritten, and tells why in
    // cause when given; the delete pass passes over what it cannot delete and returns true.
    static bool ExtractTools(const std::string& folder, bool remove, std::string* cause = nullptr);

    // Writes the launcher of tool number id (159 ddas, 160 j2v, 161 encmpeg, 162 mtx,
    // 163 mpx, 164 smx) to path. False, with a trace-log line and the cause for the user,
    // when the file cannot be written, the id names no tool or the tool's program is not
    // installed (the cause then names its Debian package).
    static bool ExtractResource(unsigned id, const std::string& path, std::string* cause = nullptr);

    // Where the program behind a launcher is: the first executable of that name in PATH
    // (/usr/bin when PATH is unset or empty), passing over the current directory and the
    // folder skip, where the launchers are. Empty when none.
    static std::string FindInstalledProgram(const std::string& program, const std::string& skip = std::string());
};
