/*
 * Remembers files by device and inode instead of by path, so different names of one file count as
 * the same. For a symbolic link both the link and its target are noted; a path that cannot be
 * examined adds nothing.
 */
#include "engine/FileIdentity.h"

#include <algorithm>

CFileSet::CFileSet(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        Add(path);
}

void CFileSet::Add(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !Holds(st))
        m_files.emplace_back(st.st_dev, st.st_ino);
    if (stat(path.c_str(), &st) == 0 && !Holds(st))
        m_files.emplace_back(st.st_dev, st.st_ino);
}

bool CFileSet::Holds(const struct stat& st) const
{
    return std::find(m_files.begin(), m_files.end(), std::make_pair(st.st_dev, st.st_ino)) != m_files.end();
}

bool CFileSet::Holds(const std::string& path) const
{
    struct stat st;
    return (lstat(path.c_str(), &st) == 0 && Holds(st)) || (stat(path.c_str(), &st) == 0 && Holds(st));
}
