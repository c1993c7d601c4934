// The lines of a temporary folder's record: what is read back as it was written, and what a
// line says when it lacks what tells a copy from a file made later at its place.
#include <gtest/gtest.h>

#include "engine/authoring/JobRecordEntry.h"

namespace {

JobRecordEntry Copy(const std::string& path, std::optional<WrittenFile> written)
{
    JobRecordEntry e;
    e.state = RecordedState::Copy;
    e.name = path;
    e.source = "2049:77";
    if (written)
        e.identity = written->identity;
    e.written = written;
    return e;
}

TEST(JobRecordEntryTest, EntriesComeBackAsTheyWereWritten)
{
    FileIdentity born{8, 1, 1234, timespec{1700000000, 5}};
    FileIdentity unborn{254, 3, 99, std::nullopt};
    JobRecordEntry folder;
    folder.state = RecordedState::KeptFolder;
    folder.name = "VIDEO_TS";
    folder.identity = born;
    folder.mark = "0123456789abcdef0123456789abcdef";
    JobRecordEntry part;
    part.state = RecordedState::PartFile;
    part.name = "/home/a b/ombrel_dvd/(OmbrelFixedDVD)x 100%.mpg.part";
    part.identity = unborn;
    const JobRecordEntry copy =
        Copy("/home/a b/ombrel_dvd/(OmbrelFixedDVD)line\nbreak.mpg", WrittenFile{unborn, timespec{1700000001, 7}, 4096});
    const std::string text = FormatJobRecord({folder, part, copy});
    const std::vector<JobRecordEntry> back = ParseJobRecord(text);
    ASSERT_EQ(back.size(), 3u) << text;
    EXPECT_EQ(back[0].state, RecordedState::KeptFolder);
    EXPECT_EQ(back[0].name, "VIDEO_TS");
    EXPECT_EQ(back[0].identity, born);
    EXPECT_EQ(back[0].mark, folder.mark);
    EXPECT_EQ(back[1].state, RecordedState::PartFile);
    EXPECT_EQ(back[1].name, part.name);
    EXPECT_EQ(back[1].identity, unborn);
    EXPECT_EQ(back[2].state, RecordedState::Copy);
    EXPECT_EQ(back[2].name, copy.name);
    EXPECT_EQ(back[2].source, "2049:77");
    ASSERT_TRUE(back[2].written) << text;
    EXPECT_EQ(*back[2].written, *copy.written);
    EXPECT_EQ(FormatJobRecord(back), text);
}

// A copy's line from before copies had their change time and size, or with them spoilt, names
// a copy that can no longer be told from a later file: read, but without them, and not written
// again.
TEST(JobRecordEntryTest, ACopyLineWithoutItsChangeTimeAndSizeNamesNoWrittenCopy)
{
    const std::string header = "# What OmbrelDVD's jobs made here: folder state identity mark, part identity path, or "
                               "copy identity movie path changed size; then end.\n";
    const std::string older = "# What OmbrelDVD's jobs made here: folder state identity mark, part identity path, or "
                              "copy identity movie path; then end.\n";
    struct Case {
        const char* name;
        std::string text;
        bool written;
    } cases[] = {
        {"whole", header + "copy 8:1:5 2049:77 /t/c.mpg 1700000001.000000007 4096\nend\n", true},
        {"of an older record", older + "copy 8:1:5 2049:77 /t/c.mpg\nend\n", false},
        {"without its size", header + "copy 8:1:5 2049:77 /t/c.mpg 1700000001.000000007\nend\n", false},
        {"a time not to the nanosecond", header + "copy 8:1:5 2049:77 /t/c.mpg 1700000001.7 4096\nend\n", false},
        {"a negative size", header + "copy 8:1:5 2049:77 /t/c.mpg 1700000001.000000007 -1\nend\n", false},
        {"an identity spelt otherwise", header + "copy 8:1:05 2049:77 /t/c.mpg 1700000001.000000007 4096\nend\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<JobRecordEntry> entries = ParseJobRecord(c.text);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "/t/c.mpg");
        EXPECT_EQ(entries[0].written.has_value(), c.written);
        EXPECT_EQ(FormatJobRecord(entries).find("/t/c.mpg") != std::string::npos, c.written);
    }
    // Cut short, the record names nothing.
    EXPECT_TRUE(ParseJobRecord(header + "copy 8:1:5 2049:77 /t/c.mpg 1700000001.000000007 4096\n").empty());
}

} // namespace
