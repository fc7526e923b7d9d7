#include "tools/nivora_render/tail_tracker.h"

#include <gtest/gtest.h>

#include <cmath>

using nivora::render::TailTracker;

namespace {

constexpr float threshold = 0.001f;

// Feeds `count` frames of one level; returns the 1-based frame at which the tail ended, or 0.
int feed(TailTracker& tail, int count, float level) {
    for (int i = 1; i <= count; ++i) {
        if (tail.ends_with(level, -level)) return i;
    }
    return 0;
}

TEST(TailTracker, EndsAfterTheHoldTimeOfQuiet) {
    TailTracker tail(/*hold=*/4, /*cap=*/100, threshold);
    EXPECT_EQ(feed(tail, 3, 0.0f), 0);
    EXPECT_EQ(feed(tail, 1, 0.0f), 1);
    EXPECT_EQ(tail.frames(), 4u);
}

TEST(TailTracker, SoundAtOrAboveTheThresholdInEitherChannelRestartsTheHold) {
    TailTracker tail(4, 100, threshold);
    EXPECT_EQ(feed(tail, 3, 0.0f), 0);
    EXPECT_FALSE(tail.ends_with(0.0f, threshold)); // right channel, exactly at the threshold
    EXPECT_EQ(feed(tail, 3, threshold * 0.99f), 0);
    EXPECT_FALSE(tail.ends_with(-threshold * 2.0f, 0.0f)); // negative samples count by magnitude
    EXPECT_EQ(feed(tail, 10, 0.0f), 4);
}

TEST(TailTracker, NaNIsNotQuiet) {
    TailTracker tail(2, 100, threshold);
    EXPECT_FALSE(tail.ends_with(0.0f, 0.0f));
    EXPECT_FALSE(tail.ends_with(std::nanf(""), 0.0f));
    EXPECT_FALSE(tail.ends_with(0.0f, 0.0f));
    EXPECT_TRUE(tail.ends_with(0.0f, 0.0f));
}

TEST(TailTracker, TheCapEndsAnEndlessTail) {
    TailTracker tail(4, 10, threshold);
    EXPECT_EQ(feed(tail, 20, 0.5f), 10);
}

} // namespace
