/*
 * Checks a movie record's initial field values, then how setting a frame rate stores the number
 * and rebuilds its display text.
 */
#include <gtest/gtest.h>

#include "engine/movies/MovieInfo.h"

TEST(MovieInfo, FreshRecordHasDefaults)
{
    CMovieInfo m;
    EXPECT_EQ(m.m_dThumbnailTime, 0.5);
    EXPECT_EQ(m.m_nImageIndex, -1);
    EXPECT_TRUE(m.m_strPath.empty());
    EXPECT_TRUE(m.m_strTitle.empty());
    EXPECT_TRUE(m.m_strFrameRate.empty());
    EXPECT_EQ(m.m_strChapters, "0,15:00,30:00,45:00,1:00:00");
    EXPECT_EQ(m.m_strPostCommand, "call vmgm menu 1;");
}

TEST(MovieInfo, FrameRateTextFollowsSinglePrecisionBounds)
{
    // Rounded to float, 29.98 lies just below its decimal value and 25.01 just above; the first
    // still gets a label, the second none.
    struct Case { float rate; const char* text; } cases[] = {
        {25.0f, "PAL(25.00fps)"},   {29.97f, "NTSC(29.97fps)"}, {30.0f, "30.00fps"},
        {23.976f, "23.98fps"},      {29.98f, "NTSC(29.98fps)"}, {29.96f, "29.96fps"},
        {25.01f, "25.01fps"},       {24.991f, "PAL(24.99fps)"},
    };
    for (const Case& c : cases) {
        CMovieInfo m;
        m.SetFrameRate(c.rate);
        EXPECT_EQ(m.m_strFrameRate, c.text) << c.rate;
        // The number stays unrounded: 24.991 is kept although its text reads 24.99.
        EXPECT_EQ(m.m_fFrameRate, c.rate);
    }
}

TEST(MovieInfo, SecondFrameRateReplacesTheFirst)
{
    CMovieInfo m;
    m.SetFrameRate(25.0f);
    m.SetFrameRate(30.0f);
    // Whole-string equality also catches PAL text left over from the first call.
    EXPECT_EQ(m.m_strFrameRate, "30.00fps");
}
