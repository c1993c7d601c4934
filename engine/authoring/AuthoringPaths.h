// dvdauthor runs a file name that ends in "|" as a command and refuses one that is not UTF-8
// (or holds a control character XML cannot carry): such a title reaches it through a link
// with a plain name in the work folder, so no file name runs anything.
#pragma once

#include <string>

class CMenuItem;

// True when path must not go into dvd.xml as it is.
bool AuthoringToolMisreads(const std::string& path);

// True when text is well-formed UTF-8.
bool IsValidUtf8(const std::string& text);

// The path dvd.xml names for the title: its file (or converted copy), else its link
// work folder + "titleNN.mpg" with NN its title number. The work folder is the job's (ending
// in "/").
std::string AuthoringPathOf(const CMenuItem& item, const std::string& workDir);

// Makes the link that AuthoringPathOf names for the title, when it needs one. False when the
// link cannot be made (then the reason is in the trace log).
bool MakeAuthoringLink(const CMenuItem& item, const std::string& workDir);
