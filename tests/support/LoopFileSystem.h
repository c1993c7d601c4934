// A real file system that keeps no birth times: ext2 with 128-byte inodes, made in a file of
// the test's folder and mounted through a loop device (root only; elsewhere, or where loop
// devices are not to be had, Ready() is false and Why() says why, for GTEST_SKIP):
//
//     Ext2WithoutBirthTimes disk(env.Root(), 8);
//     if (!disk.Ready())
//         GTEST_SKIP() << disk.Why();
//     ... use disk.Folder() ...
#pragma once

#include <string>

class Ext2WithoutBirthTimes {
public:
    // Made in folder (image and mount point beside each other), of mebibytes MiB.
    Ext2WithoutBirthTimes(const std::string& folder, int mebibytes);
    ~Ext2WithoutBirthTimes(); // unmounts it, at once even while a file in it is open
    Ext2WithoutBirthTimes(const Ext2WithoutBirthTimes&) = delete;
    Ext2WithoutBirthTimes& operator=(const Ext2WithoutBirthTimes&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Why() const { return m_why; }
    // Where it is mounted.
    const std::string& Folder() const { return m_mount; }

private:
    std::string m_mount, m_why;
    bool m_ready = false;
};
