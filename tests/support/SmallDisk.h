// A real small file system for a full disk: a tmpfs of a few MiB mounted on a folder of its
// own. Root mounts it in place. Anyone else gets the current test run again in a user and
// mount namespace of its own (unshare -Urm), where it is mounted, and the verdict of that run;
// the test body then returns at once:
//
//     SmallDisk disk(4 << 20);
//     if (disk.RanElsewhere())
//         return;
//     if (!disk.Ready())
//         GTEST_SKIP() << disk.Why();
//     ... use disk.Folder() ...
#pragma once

#include <cstddef>
#include <string>

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes);
    ~SmallDisk(); // unmounts what it mounted and removes its folder
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool RanElsewhere() const { return m_ranElsewhere; }
    bool Ready() const { return m_ready; }
    const std::string& Why() const { return m_why; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder, m_why;
    bool m_ready = false, m_mounted = false, m_ranElsewhere = false;
};
