/*
 * Handles the options that need no window. Arguments are read in order, and the first one known
 * here writes its text to the given stream and yields exit code 0. An empty result tells the
 * caller to start the program.
 */
#include "ui/CommandLine.h"

#ifndef OMBREL_VERSION
// Stands in when the build defines no version of its own.
#define OMBREL_VERSION "unknown"
#endif

std::string ProgramVersion()
{
    return OMBREL_VERSION;
}

std::optional<int> RunInformationOptions(const std::vector<std::string>& args, std::ostream& out)
{
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << "Usage: OmbrelDVD [--help | --version]\n"
                   "\n"
                   "Turns a list of MPEG and AVI movies into a DVD-Video disc with a thumbnail menu,\n"
                   "written to a recordable DVD, an ISO image file or a folder.\n"
                   "Started without options, it opens its main window.\n"
                   "\n"
                   "  -h, --help     show this text and end\n"
                   "      --version  show the program's version and end\n";
            return 0;
        }
        if (arg == "--version") {
            out << "OmbrelDVD " << ProgramVersion() << "\n";
            return 0;
        }
    }
    return std::nullopt;
}
