// The names of the converted copies: unique in a run, within the file system's name length,
// and never a title's own file, however the temporary folder's path is spelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/authoring/AuthoringPaths.h"
#include "engine/authoring/CopyTargets.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

TEST(CopyTargetsTest, CopyNamesFitAndStayRecognisable)
{
    const std::string longName = std::string(246, 'a') + ".avi";       // 250 bytes
    const std::string otherLong = std::string(245, 'a') + "b.avi";      // the same start
    std::string utf8;
    for (int i = 0; i < 120; ++i)
        utf8 += "\xC3\xA9"; // é, two bytes each
    utf8 += ".mpg";
    struct Case {
        std::string name;
        int number;
        std::string expected; // empty: only the general rules below
    } cases[] = {
        {"clip.mpg", 1, "(OmbrelFixedDVD)clip.mpg"},
        {"clip.avi", 3, "(OmbrelFixedDVD)clip (3).avi"},
        {"no extension", 2, "(OmbrelFixedDVD)no extension (2)"},
        {"a.b.mpeg", 1, "(OmbrelFixedDVD)a.b.mpeg"},
        {longName, 1, ""},
        {longName, 12, ""},
        {otherLong, 1, ""},
        {utf8, 1, ""},
    };
    std::set<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        const std::string copy = CCopyTargets::CopyName(c.name, 255, c.number);
        if (!c.expected.empty()) {
            EXPECT_EQ(copy, c.expected);
        }
        // With ".mpg" for ".avi" and ".part" while it is written, the name fits in 255 bytes.
        EXPECT_LE(CCopyTargets::ConvertedName(copy).size() + 5, 255u) << copy;
        const std::string ext = fs::path(c.name).extension().string();
        const std::string start = c.name.substr(0, std::min<std::size_t>(40, c.name.find_first_of(". ")));
        EXPECT_EQ(copy.rfind("(OmbrelFixedDVD)" + start, 0), 0u) << copy;
        EXPECT_EQ(copy.substr(copy.size() - ext.size()), ext) << copy;
        EXPECT_TRUE(IsValidUtf8(copy)) << copy;
        names.insert(copy);
    }
    EXPECT_EQ(names.size(), std::size(cases)) << "every case its own name";
    // A smaller limit is kept too.
    EXPECT_LE(CCopyTargets::CopyName(longName, 100, 1).size() + 5, 100u);
}

TEST(CopyTargetsTest, ATitleAtACopysNameIsNeverTheTargetWhateverTheSpelling)
{
    TestEnv env;
    const std::string real = env.Root() + "/real temp";
    fs::create_directories(real);
    fs::create_directory_symlink(real, env.Root() + "/link");
    // The user's own movies lie at the names of a copy and of a copy's partial file.
    WriteWholeFile(real + "/(OmbrelFixedDVD)clip.mpg", "a title");
    WriteWholeFile(real + "/(OmbrelFixedDVD)movie.mpg.part", "another title");
    const std::vector<std::string> titles = {real + "/(OmbrelFixedDVD)clip.mpg",
                                             real + "/(OmbrelFixedDVD)movie.mpg.part", "/elsewhere/clip.mpg",
                                             "/elsewhere/movie.avi", "/again/clip.mpg"};
    for (const std::string& spelling : {env.Root() + "/link", env.Root() + "//real temp", real + "/."}) {
        SCOPED_TRACE(spelling);
        CCopyTargets targets(spelling, titles);
        EXPECT_TRUE(targets.IsTitle(spelling + "/(OmbrelFixedDVD)clip.mpg"));
        EXPECT_EQ(targets.For("/elsewhere/clip.mpg"), spelling + "/(OmbrelFixedDVD)clip (2).mpg");
        EXPECT_EQ(targets.For("/elsewhere/movie.avi"), spelling + "/(OmbrelFixedDVD)movie (2).avi");
        EXPECT_EQ(targets.For("/again/clip.mpg"), spelling + "/(OmbrelFixedDVD)clip (3).mpg");
    }
}

} // namespace
