#include "platform/input/cursor_move.h"

#include <gtest/gtest.h>
#include <limits>

namespace nivora::platform {
namespace {

TEST(CursorMove, ZoomKeepsThePointerOverTheSameSpotAboutTheEditorsOrigin) {
    // Display scale 11 -> 12: the pointer's offset from the editor's corner grows by 12/11.
    const auto step = plan_cursor_move({100, 200}, {210, 255}, 12.0 / 11.0, std::nullopt);
    EXPECT_EQ(step.target, (ScreenPoint{220, 260}));
    EXPECT_TRUE(step.move);
    EXPECT_NEAR(step.remainder.x, 0.0, 1e-9);
    EXPECT_EQ(step.remainder.point, (ScreenPoint{220, 260}));

    const auto still = plan_cursor_move({100, 200}, {100, 200}, 12.0 / 11.0, std::nullopt);
    EXPECT_FALSE(still.move) << "a pointer on the origin stays";
}

TEST(CursorMove, TheSubPixelRemainderCarriesOverWhileThePointerHasNotMoved) {
    CursorMove state;
    // 10 * 1.05 = 10.5 rounds to 11; half a pixel is kept.
    auto first = plan_cursor_move({0, 0}, {10, 10}, 1.05, state.take());
    EXPECT_EQ(first.target, (ScreenPoint{11, 11}));
    EXPECT_NEAR(first.remainder.x, -0.5, 1e-9);
    state.completed(first);

    // From 10.5 (not 11): 11.025 stays on 11, where the pointer already is.
    auto second = plan_cursor_move({0, 0}, {11, 11}, 1.05, state.take());
    EXPECT_EQ(second.target, (ScreenPoint{11, 11}));
    EXPECT_FALSE(second.move);
    EXPECT_NEAR(second.remainder.x, 0.025, 1e-9);
    state.completed(second);

    // The user moved the pointer meanwhile: the remainder no longer applies (11.55 -> 12 would
    // be 11.025 -> 11 with it).
    auto moved = plan_cursor_move({0, 0}, {11, 12}, 1.05, state.take());
    EXPECT_EQ(moved.target, (ScreenPoint{12, 13}));
}

TEST(CursorMove, TakingTheRemainderClearsItEvenWhenNoMoveFollows) {
    CursorMove state;
    state.completed(plan_cursor_move({0, 0}, {10, 10}, 1.05, std::nullopt));
    EXPECT_TRUE(state.take());
    EXPECT_FALSE(state.take());
}

TEST(CursorMove, TargetsBeyondTheCoordinateRangeAreClamped) {
    const auto step = plan_cursor_move({0, 0}, {1000, -1000}, 1e9, std::nullopt);
    EXPECT_EQ(step.target.x, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(step.target.y, std::numeric_limits<std::int32_t>::min());
}

} // namespace
} // namespace nivora::platform
