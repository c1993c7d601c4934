/*
 * Chooses a path in the temporary folder for each title's copy. For tries the numbered names from
 * CopyName in turn until Taken finds one free, then reserves it. A name is tested and reserved in
 * three forms, as given, converted and as the part file, because the copy may exist under each of
 * them on its way.
 */
#include "engine/authoring/CopyTargets.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"
#include "engine/authoring/JobFolders.h"

namespace {

// The longest name the folder's file system takes (NAME_MAX where it does not say).
std::size_t NameMaxOf(const std::string& folder)
{
    // The result is -1 both on an error and where there is no limit, so it is tested before the
    // cast to an unsigned type.
    const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? (std::size_t)max : (std::size_t)NAME_MAX;
}

// FNV-1a: a short, stable mark of a whole name.
std::uint32_t NameHash(const std::string& text)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// At most `bytes` bytes of text, never ending inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // text[end] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut lies
    // inside a character and moves back: "é" is C3 A9, so a cut at 1 becomes 0.
    std::size_t end = bytes;
    while (end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

bool CCopyTargets::IsAvi(const std::string& path)
{
    const std::string ext = GetExtension(path);
    // Setting bit 0x20 turns an ASCII capital into its small letter.
    return ext.size() == 3 && (ext[0] | 0x20) == 'a' && (ext[1] | 0x20) == 'v' && (ext[2] | 0x20) == 'i';
}

std::string CCopyTargets::ConvertedName(const std::string& target)
{
    return IsAvi(target) ? target.substr(0, target.rfind('.')) + ".mpg" : target;
}

std::string CCopyTargets::CopyName(const std::string& fileName, std::size_t nameMax, int number)
{
    // An extension is kept only while it looks like one.
    constexpr std::size_t kLongestExtension = 8; // ".mpeg", ".m2ts" and the like
    std::size_t dot = fileName.rfind('.');
    // The length includes the dot: ".mpeg" has 5 and stays, while in "Vol.1 the beginning" 16
    // bytes follow from the dot, so the whole name is the stem.
    if (dot == std::string::npos || dot == 0 || fileName.size() - dot > kLongestExtension)
        dot = fileName.size();
    std::string stem = fileName.substr(0, dot);
    const std::string ext = fileName.substr(dot);
    const std::string numbered = number > 1 ? " (" + std::to_string(number) + ")" : std::string();
    const std::string prefix = kPrefix;
    // The longest name the copy takes on its way: converted, and with ".part" while written.
    const std::size_t extra = PartFileName("").size();
    auto fits = [&](const std::string& s) {
        return ConvertedName(prefix + s + numbered + ext).size() + extra <= nameMax;
    };
    if (!fits(stem)) {
        char mark[16];
        std::snprintf(mark, sizeof mark, "~%08x", (unsigned)NameHash(fileName));
        // Only the stem is shortened. With a limit of 255, the 16 bytes of prefix, 4 of ".avi" and
        // 9 of mark leave 226, less the number and the part suffix. The comparison below keeps the
        // unsigned subtraction from wrapping.
        const std::size_t fixed = prefix.size() + numbered.size() + ext.size() + extra + std::string(mark).size();
        stem = (fixed < nameMax ? CutAtCharacter(stem, nameMax - fixed) : std::string()) + mark;
    }
    return prefix + stem + numbered + ext;
}

CCopyTargets::CCopyTargets(std::string tempFolder, const std::vector<std::string>& titleFiles)
    : m_temp(std::move(tempFolder)), m_nameMax(NameMaxOf(m_temp)), m_titleFiles(titleFiles),
      m_titlePaths(titleFiles.begin(), titleFiles.end())
{
}

bool CCopyTargets::Taken(const std::string& target) const
{
    const std::string converted = ConvertedName(target);
    for (const std::string& path : {target, converted, PartFileName(converted)})
        if (m_given.count(path) || m_titlePaths.count(path) || IsTitle(path))
            return true;
    return false;
}

std::string CCopyTargets::For(const std::string& file)
{
    const std::string name = GetFileNamePart(file);
    std::string target;
    for (int n = 1;; ++n) {
        target = CJobFolders::CopyPathOf(m_temp, CopyName(name, m_nameMax, n));
        if (!Taken(target))
            break;
    }
    // After "film.avi" its ".mpg" name is reserved too, so a title "film.mpg" gets "film (2).mpg"
    // behind the prefix.
    m_given.insert(target);
    m_given.insert(ConvertedName(target));
    m_given.insert(PartFileName(ConvertedName(target)));
    return target;
}
