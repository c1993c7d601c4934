// Where the authoring run writes the converted copies of its titles: in the temporary folder,
// "(OmbrelFixedDVD)" + the title's file name, under a name that no other copy of the run has,
// that fits the file system, and that is no title's own file, whatever spelling of a path
// reaches it.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "engine/files/FileIdentity.h"

class CCopyTargets {
public:
    CCopyTargets(std::string tempFolder, const std::vector<std::string>& titleFiles);

    // The path the copy of file is written to (the conversion may end it in ".mpg" instead
    // of ".avi"; see ConvertedName). Neither that path, the converted one nor its ".part"
    // file is a title's file or another copy's.
    std::string For(const std::string& file);
    // True when the file at path (or the one a link there leads to) is one of the titles.
    bool IsTitle(const std::string& path) const { return m_titleFiles.Holds(path); }

    // True when the text after the last "." of path is "avi" in any case: such a title is
    // always converted.
    static bool IsAvi(const std::string& path);
    // The name the conversion writes: a final ".avi" (any case) becomes ".mpg".
    static std::string ConvertedName(const std::string& target);
    // The copy's file name for a title file called fileName; number 1 is the plain name,
    // 2, 3, ... add " (2)", " (3)", ... before the extension. A name whose converted form
    // with ".part" would not fit in nameMax bytes is cut at a character boundary and gets
    // "~" and eight hexadecimal digits of the whole name, so that two long names that begin
    // alike still get different copies.
    static std::string CopyName(const std::string& fileName, std::size_t nameMax, int number);

    static constexpr const char* kPrefix = "(OmbrelFixedDVD)";

private:
    bool Taken(const std::string& target) const;

    std::string m_temp;
    std::size_t m_nameMax;
    CFileSet m_titleFiles;
    std::set<std::string> m_titlePaths; // titles whose file is gone have no identity
    std::set<std::string> m_given;
};
