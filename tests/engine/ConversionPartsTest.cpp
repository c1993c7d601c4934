// Where a long title is cut into parts decoded on their own.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/conversion/ConversionParts.h"

TEST(ConversionParts, PartsBeginAtStretchesAfterKeyPicturesAndLastLongEnough)
{
    struct Case {
        const char* name;
        std::vector<int64_t> keys;
        int64_t frames;
        std::vector<int64_t> begins; // of every part, the last one open-ended
    };
    // Stretches of 45 frames, 8 frames of warm-up before each, parts of 150 frames at least.
    const Case cases[] = {
        {"no index", {}, 1000, {0}},
        // A key picture at 250 may show 8 frames late, then 8 frames warm up: 266, the
        // stretch from 270.
        {"keys every 10 s", {250, 500, 750}, 1000, {0, 270, 540, 810}},
        // Every 2 s: the first key at least 150 frames on from the part before.
        {"keys every 2 s", {50, 100, 150, 200, 250, 300, 350, 400, 450, 500}, 600, {0, 180, 360}},
        // A key exactly where the warm-up would begin a stretch: the next stretch.
        {"key on a boundary", {164, 300}, 400, {0, 180}},
        // The part after the last boundary would be shorter than 150 frames.
        {"short tail", {250, 500}, 600, {0, 270}},
        {"too short for two", {100}, 280, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ConversionPart> parts = PlanConversionParts(c.keys, c.frames, 45, 8, 150);
        std::vector<int64_t> begins;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            begins.push_back(parts[i].begin);
            EXPECT_EQ(parts[i].end, i + 1 < parts.size() ? parts[i + 1].begin : INT64_MAX);
        }
        EXPECT_EQ(begins, c.begins);
    }
}
