// Whole-or-absent file writing: the target gets the new bytes only once they are all
// written, and a failed write leaves neither a temporary file nor a damaged target.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "engine/files/SafeFile.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::size_t EntriesIn(const std::string& folder)
{
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        (void)e;
        ++count;
    }
    return count;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

TEST(SafeFile, ReplacesTheTargetWithAllPiecesAndLeavesNothingBeside)
{
    TestEnv env;
    const std::string folder = env.Root() + "/out";
    fs::create_directories(folder);
    const std::string path = folder + "/file.bin";
    WriteWholeFile(path, std::string(5000, 'o'));

    const std::string second("two\0bytes", 9);
    ASSERT_TRUE(WriteFileReplacing(path, {"one,", second, ""}));
    EXPECT_EQ(ReadWholeFile(path), "one," + second);
    EXPECT_EQ(EntriesIn(folder), 1u);

    ASSERT_TRUE(WriteFileReplacing(path, ""));
    EXPECT_EQ(ReadWholeFile(path), "");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST(SafeFile, ModeFollowsTheUmaskUnlessAnExactModeIsAsked)
{
    TestEnv env;
    const mode_t old = umask(027);
    const std::string plain = env.Root() + "/plain", launcher = env.Root() + "/launcher";
    const bool wrotePlain = WriteFileReplacing(plain, "x");
    const bool wroteLauncher = WriteFileReplacing(launcher, "#!/bin/sh\n", 0755);
    umask(old);
    ASSERT_TRUE(wrotePlain);
    ASSERT_TRUE(wroteLauncher);
    EXPECT_EQ(ModeOf(plain), 0640u);
    EXPECT_EQ(ModeOf(launcher), 0755u);
}

TEST(SafeFile, FailedWritesLeaveNoTemporaryFile)
{
    TestEnv env;
    const std::string folder = env.Root() + "/out";
    fs::create_directories(folder + "/taken");
    WriteWholeFile(folder + "/taken/inside", "kept");

    // A folder holds the name: the rename fails and the folder stays as it was.
    EXPECT_FALSE(WriteFileReplacing(folder + "/taken", "bytes"));
    EXPECT_EQ(ReadWholeFile(folder + "/taken/inside"), "kept");
    EXPECT_EQ(EntriesIn(folder), 1u);

    // No folder to write in at all.
    EXPECT_FALSE(WriteFileReplacing(folder + "/missing/file", "bytes"));
    EXPECT_EQ(EntriesIn(folder), 1u);

    // A finished temporary file that cannot take its place is removed.
    const std::string part = PartFileName(folder + "/taken");
    WriteWholeFile(part, "finished");
    EXPECT_FALSE(CommitPartFile(part, folder + "/taken"));
    EXPECT_FALSE(FileExists(part));
    EXPECT_EQ(EntriesIn(folder), 1u);
}
