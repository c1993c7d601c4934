// Deleting folder trees through directory descriptors: whatever is swapped in while the walk
// runs, nothing outside the tree is reached.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "engine/files/FolderTree.h"
#include "engine/Utilities.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Every file below root with its contents, for comparing a folder before and after.
std::map<std::string, std::string> Contents(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (fs::is_regular_file(fs::symlink_status(e.path())))
            files[fs::relative(e.path(), root).string()] = ReadWholeFile(e.path());
    return files;
}

// Swaps what lies at path for a link to target; what lay there moves to aside.
void SwapForLink(const std::string& path, const std::string& target, const std::string& aside)
{
    fs::rename(path, aside);
    fs::create_symlink(target, path);
}

TEST(FolderTreeTest, SomethingSwappedForALinkWhileTheTreeIsDeletedKeepsWhatLiesOutside)
{
    struct Case {
        const char* name;
        std::string listed;  // below the tree: the folder whose listing the swap follows
        std::string swapped; // below the tree: what becomes a link
        std::string target;  // below the test's root: where the link leads
    } cases[] = {
        {"a subfolder of the top, for a link to a folder outside", "", "/VIDEO_TS", "/outside"},
        {"a deeper folder, for a link to a folder outside", "/VIDEO_TS", "/VIDEO_TS/sub", "/outside"},
        {"a subfolder, for a link to the folder that holds the tree", "", "/VIDEO_TS", ""},
        {"a file, for a link to a file outside", "/VIDEO_TS", "/VIDEO_TS/VTS_01_1.VOB", "/outside/keep.txt"},
        // The files listed are looked up again below the link: a walk by path names would
        // delete the outside folder's files of the same names.
        {"the folder being emptied, for a link to a folder outside", "/VIDEO_TS", "/VIDEO_TS", "/outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        const std::string root = env.Root() + "/walk";
        const std::string top = root + "/temp";
        fs::create_directories(top + "/VIDEO_TS/sub");
        WriteWholeFile(top + "/VIDEO_TS/VTS_01_1.VOB", "title");
        WriteWholeFile(top + "/VIDEO_TS/sub/VTS_02_1.VOB", "title");
        WriteWholeFile(top + "/dvd.xml", "xml");
        fs::create_directories(root + "/outside/sub");
        WriteWholeFile(root + "/outside/keep.txt", "the user's");
        WriteWholeFile(root + "/outside/VTS_01_1.VOB", "the user's title");
        WriteWholeFile(root + "/outside/sub/VTS_02_1.VOB", "the user's other title");
        WriteWholeFile(root + "/beside.txt", "beside the tree");
        ASSERT_EQ(chdir(env.Root().c_str()), 0);

        int swaps = 0;
        DeleteFolderTree(top, [&](const std::string& folder) {
            if (folder == top + c.listed && swaps++ == 0)
                SwapForLink(top + c.swapped, root + c.target, env.Root() + "/aside");
        });

        EXPECT_EQ(swaps, 1);
        EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
        EXPECT_EQ(Contents(root), (std::map<std::string, std::string>{
                                      {"beside.txt", "beside the tree"},
                                      {"outside/keep.txt", "the user's"},
                                      {"outside/VTS_01_1.VOB", "the user's title"},
                                      {"outside/sub/VTS_02_1.VOB", "the user's other title"}}));
    }
}

TEST(FolderTreeTest, ALinkInTheFoldersOwnPlaceIsLeftAsItIs)
{
    TestEnv env;
    const std::string mine = env.Root() + "/my dvd";
    fs::create_directories(mine + "/VIDEO_TS");
    WriteWholeFile(mine + "/VIDEO_TS/VTS_01_1.VOB", "mine");
    const std::string link = env.Root() + "/VIDEO_TS";
    fs::create_directory_symlink(mine + "/VIDEO_TS", link);
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    for (const std::string& spelling : {link, link + "/", link + "//"}) {
        SCOPED_TRACE(spelling);
        DeleteFolderTree(spelling);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadWholeFile(mine + "/VIDEO_TS/VTS_01_1.VOB"), "mine");
        EXPECT_FALSE(RemoveFolderTree(spelling));
        EXPECT_EQ(fs::current_path(), env.Root());
    }
}

TEST(FolderTreeTest, WalkSeesEveryEntryOnceAndNeverFollowsALink)
{
    TestEnv env;
    const std::string top = env.Root() + "/tree";
    fs::create_directories(top + "/a/b");
    fs::create_directories(env.Root() + "/elsewhere");
    WriteWholeFile(top + "/a/b/f", "1");
    WriteWholeFile(env.Root() + "/elsewhere/hidden", "2");
    fs::create_directory_symlink(env.Root() + "/elsewhere", top + "/a/link");
    std::map<std::string, char> seen;
    EXPECT_TRUE(WalkFolderTree(top, [&](const std::string& entry, const struct stat& st) {
        seen[entry.substr(top.size())] = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f';
        return true;
    }));
    EXPECT_EQ(seen, (std::map<std::string, char>{{"/a", 'd'}, {"/a/b", 'd'}, {"/a/b/f", 'f'}, {"/a/link", 'l'}}));
    // A visit that says stop ends the walk.
    int visits = 0;
    EXPECT_FALSE(WalkFolderTree(top, [&](const std::string&, const struct stat&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
    EXPECT_FALSE(WalkFolderTree(top + "/a/link", [](const std::string&, const struct stat&) { return true; }));
}

} // namespace
