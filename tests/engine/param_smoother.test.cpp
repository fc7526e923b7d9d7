/*
 * Checks that ParamSmoother spreads each parameter change over one shared 20 ms ramp (960 samples
 * at 48 kHz, 882 at 44.1 kHz), whatever block sizes the audio arrives in. The positions helper
 * drives begin_block block by block and records the ramp position of each sample. The tests cover
 * how block splits, a change made mid-ramp, a non-Mix field, and snap and latch affect previous,
 * current and progress.
 */
#include "engine/param_smoother.h"

#include <gtest/gtest.h>
#include <vector>

namespace nivora::engine {
namespace {

// The ramp position seen by every sample when `total` samples run in blocks of `split` sizes.
std::vector<double> positions(ParamSmoother& smoother, const std::vector<std::uint32_t>& split,
                              std::uint32_t total) {
    std::vector<double> result;
    // Block sizes cycle through `split`, so {7, 13} gives blocks of 7, 13, 7, 13 and so on until
    // at least `total` samples are collected.
    for (std::size_t b = 0; result.size() < total; ++b) {
        const std::uint32_t n = split[b % split.size()];
        const ParamSmoother::Ramp ramp = smoother.begin_block(n);
        // When Mix has equal previous and current values there is no Mix ramp, so the position is
        // recorded as the settled value 1.0.
        const bool ramping =
            smoother.previous(ParamSmoother::Mix) != smoother.current(ParamSmoother::Mix);
        for (std::uint32_t j = 0; j < n; ++j)
            result.push_back(ramping ? ramp.at(j) : 1.0);
    }
    // The last block can run past `total` (one 4096 block for 3000 samples), so the extra samples
    // are cut off.
    result.resize(total);
    return result;
}

TEST(ParamSmoother, RampLastsTwentyMillisecondsHoweverSplit) {
    const std::vector<std::vector<std::uint32_t>> splits = {
        {1}, {7, 13}, {256}, {960}, {1000}, {4096}, {300, 1, 659, 5000}};
    for (const auto& split : splits) {
        SCOPED_TRACE(split.front());
        ParamSmoother smoother(48000.0);
        smoother.snap();
        smoother.set_target(ParamSmoother::Mix, 1.0);
        const std::vector<double> seen = positions(smoother, split, 3000);
        for (std::uint32_t j = 0; j < 3000; ++j) {
            // Sample j should sit at j/960 whatever the block edges are; for example, sample 480
            // is at 0.5 and every sample from 960 on is at 1.0.
            ASSERT_NEAR(seen[j], j < 960 ? j / 960.0 : 1.0, 1e-9) << j;
        }
    }
}

TEST(ParamSmoother, ChangeDuringARampWaitsForItsEnd) {
    ParamSmoother smoother(48000.0);
    smoother.snap();
    smoother.set_target(ParamSmoother::Mix, 1.0);
    positions(smoother, {100}, 500);
    // This change comes at sample 500, halfway through the first ramp.
    smoother.set_target(ParamSmoother::Mix, 0.25);
    EXPECT_EQ(smoother.current(ParamSmoother::Mix), 1.0);
    positions(smoother, {100}, 500); // the first ramp ends inside the block of 900..999
    EXPECT_EQ(smoother.current(ParamSmoother::Mix), 1.0);
    // Progress goes back to 0 once the ramp is over, and the pending 0.25 only starts its own ramp
    // at the next begin_block.
    EXPECT_EQ(smoother.progress(), 0.0);
    smoother.begin_block(100);
    EXPECT_EQ(smoother.previous(ParamSmoother::Mix), 1.0);
    EXPECT_EQ(smoother.current(ParamSmoother::Mix), 0.25);
    EXPECT_NEAR(smoother.progress(), 100.0 / 960.0, 1e-12);
}

TEST(ParamSmoother, AnyFieldStartsTheSharedRamp) {
    ParamSmoother smoother(44100.0);
    smoother.snap();
    smoother.set_target(ParamSmoother::Shimmer, 0.5);
    const ParamSmoother::Ramp ramp = smoother.begin_block(10);
    // A ramp started by Shimmer alone also lasts 20 ms, which is 882 samples at 44.1 kHz.
    EXPECT_EQ(ramp.step, 1.0 / 882.0);
    EXPECT_NEAR(smoother.progress(), 10.0 / 882.0, 1e-15);
}

TEST(ParamSmoother, SnapStartsAtTheTargetsAndLatchKeepsProgress) {
    ParamSmoother smoother(48000.0);
    smoother.set_target(ParamSmoother::Mix, 0.5);
    smoother.snap();
    smoother.set_target(ParamSmoother::Mix, 1.0);
    smoother.begin_block(10);
    smoother.latch(); // as reset does
    EXPECT_EQ(smoother.previous(ParamSmoother::Mix), 1.0);
    // After latch, previous takes the current value 1.0, but the 10 samples of progress already
    // made are kept.
    EXPECT_NEAR(smoother.progress(), 10.0 / 960.0, 1e-15);
    smoother.set_target(ParamSmoother::Mix, 0.0);
    smoother.snap();
    EXPECT_EQ(smoother.previous(ParamSmoother::Mix), 0.0);
    EXPECT_EQ(smoother.current(ParamSmoother::Mix), 0.0);
    EXPECT_EQ(smoother.progress(), 0.0);
    const ParamSmoother::Ramp ramp = smoother.begin_block(64);
    // Once snap has made previous equal current, no ramp starts and the position stays at the
    // target.
    EXPECT_EQ(ramp.at(63), 0.0);
    EXPECT_EQ(smoother.progress(), 0.0);
}

} // namespace
} // namespace nivora::engine
