// The volume label an image gets from the name the user gave its file, and the folders an
// image cannot be written into.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "burn/IsoImage.h"
#include "support/TestEnv.h"

namespace {

TEST(IsoImageLabel, ComesFromTheFileNameInIso9660Characters)
{
    const struct {
        const char* path;
        const char* label;
    } cases[] = {
        {"/home/anna/my disc.iso", "MY_DISC"},
        {"Holiday 2024.ISO", "HOLIDAY_2024"},
        {"/x/summer.holiday.iso", "SUMMER_HOLIDAY"},                  // only the last extension goes
        {"/x/--- Wedding, part 2 ---.iso", "WEDDING_PART_2"},        // runs become one "_", none at the ends
        {"/x/Caf\xC3\xA9 \xE2\x80\x93 Paris.iso", "CAFE_PARIS"},     // a dash between blanks is one "_"
        {"/x/\xC3\xA9t\xC3\xA9.iso", "ETE"},                           // accents go, their letters stay
        {"/x/Cafe\xCC\x81 decomposed.iso", "CAFE_DECOMPOSED"},          // an accent written apart too
        {"/x/\xC3\x80 la cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e.iso", "A_LA_CREME_BRULEE"},
        {"/x/Stra\xC3\x9F" "e \xC3\x86sop \xC5\x92uvre.iso", "STRASSE_AESOP_OEUVRE"}, // letters without a decomposition
        {"/x/\xC3\x98resund \xC5\x81\xC3\xB3" "d\xC5\xBA \xC3\xBE\xC3\xB0.iso", "ORESUND_LODZ_THD"},
        {"/x/\xC4\x8C\xC5\xA1\xC5\x99 \xC3\xB1 \xC3\xA5.iso", "CSR_N_A"},
        {"/x/\xEF\xAC\x81lm \xEF\xBC\xA1\xEF\xBC\x92.iso", "FILM_A2"},  // a ligature and full-width letters
        {"/x/Caf\xE9 latin-1.iso", "CAF_LATIN_1"},                        // a byte that is no UTF-8 is one "_"
        {"/x/\xCE\xB1\xCE\xB2\xCE\xB3 abc.iso", "ABC"},               // other scripts become "_"
        {"/x/\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 "
         "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9.iso",
         "ETE_ETE_ETE_ETE_ETE_ETE_ETE_ETE"},                              // cut at 32 characters, not bytes
        {"/x/keep_under__scores.iso", "KEEP_UNDER__SCORES"},
        {"/x/disc", "DISC"},
        {"/x/.iso", "ISO"},                                          // a hidden name is no extension
        {"/x/\xE6\x97\xA5\xE6\x9C\xAC.iso", "DVD_VIDEO"},            // nothing left of the name
        {"/x/The Complete Family Christmas Collection 2023.iso", "THE_COMPLETE_FAMILY_CHRISTMAS_CO"},
        {"/x/a very long name that ends right _____ here.iso", "A_VERY_LONG_NAME_THAT_ENDS_RIGHT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string label = VolumeLabelFor(c.path);
        EXPECT_EQ(label, c.label);
        EXPECT_LE(label.size(), 32u);
        EXPECT_EQ(label.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos);
    }
}

TEST(IsoImageFolder, IsRefusedWithTheReasonWhenNoFileCanBeMadeThere)
{
    TestEnv env;
    const struct {
        std::string image;
        std::string problem; // empty: the folder takes the image
    } cases[] = {
        {env.Root() + "/disc.iso", ""},
        {"relative.iso", ""}, // the current folder
        {env.Root() + "/missing/disc.iso", "The ISO image can not be written in " + env.Root() + "/missing: the folder does not exist"},
        {"/etc/hostname/disc.iso", "The ISO image can not be written in /etc/hostname: Not a directory"},
        // Root may write anywhere, but /proc makes no files for anyone.
        {"/proc/x.iso", std::string("The ISO image can not be written in /proc: ") +
                            (geteuid() == 0 ? "the folder takes no files" : "Permission denied")},
    };
    std::filesystem::current_path(env.Root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(ImageFolderProblem(c.image), c.problem);
    }
    // Trying leaves nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.Root()), {}), 2); // home, program
}

} // namespace
