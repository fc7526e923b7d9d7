/*
 * Tests CursorLockTracker, which turns motion and ending reports during a cursor lock into
 * optional move or end events. It also tests absolute_to_screen, which maps device coordinates
 * from 0 to 65535 onto screen pixels. Before start, and after stop or any ending, every report
 * yields nothing. Absolute reports need a first point as a baseline, and each lock produces
 * exactly one end.
 */
#include "platform/input/cursor_lock_tracker.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nivora::platform {
namespace {

constexpr LockModifiers shift_only{true, false};
constexpr LockModifiers alt_only{false, true};

bool is_end(const std::optional<CursorLockEvent>& event) {
    return event && std::holds_alternative<CursorLockEnd>(*event);
}

std::optional<CursorLockMove> move_of(const std::optional<CursorLockEvent>& event) {
    if (!event || !std::holds_alternative<CursorLockMove>(*event)) return std::nullopt;
    return std::get<CursorLockMove>(*event);
}

TEST(CursorLockTracker, RelativeMotionMovesAndCarriesTheModifiers) {
    CursorLockTracker tracker;
    EXPECT_FALSE(tracker.relative_motion(4, 4, {})) << "no lock yet";
    tracker.start();
    EXPECT_FALSE(tracker.relative_motion(0, 0, {}));
    const auto move = move_of(tracker.relative_motion(3, -2, shift_only));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->dx, 3);
    EXPECT_EQ(move->dy, -2);
    EXPECT_TRUE(move->modifiers.shift);
    EXPECT_FALSE(move->modifiers.alt);
    tracker.stop();
    EXPECT_FALSE(tracker.relative_motion(1, 1, {})) << "after the lock";
}

// Worked numbers: the first report at (100,100) only sets the baseline. Repeating it gives no zero
// move, and (104,97) then yields dx 4 and dy -3.
TEST(CursorLockTracker, AbsoluteDevicesMoveFromTheSecondReportOn) {
    CursorLockTracker tracker;
    tracker.start();
    EXPECT_FALSE(tracker.absolute_motion({100, 100}, {}));
    EXPECT_FALSE(tracker.absolute_motion({100, 100}, {})) << "same point";
    auto move = move_of(tracker.absolute_motion({104, 97}, alt_only));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->dx, 4);
    EXPECT_EQ(move->dy, -3);
    EXPECT_TRUE(move->modifiers.alt);

    // Relative motion in between forgets the absolute position: the next report starts over.
    EXPECT_TRUE(tracker.relative_motion(1, 0, {}));
    EXPECT_FALSE(tracker.absolute_motion({300, 300}, {}));
    EXPECT_TRUE(tracker.absolute_motion({301, 300}, {}));

    // A new lock starts over too.
    tracker.start();
    EXPECT_FALSE(tracker.absolute_motion({302, 300}, {}));
}

// Each ending is tried as the first report on a fresh lock. It must end the lock and carry the
// shift modifier. After that, every ending, itself included, must yield nothing.
TEST(CursorLockTracker, ReleaseFocusLossCancelAndCaptureLossEachEndTheLockOnce) {
    using Report = std::function<std::optional<CursorLockEvent>(CursorLockTracker&)>;
    const std::vector<std::pair<std::string, Report>> endings = {
        {"button released", [](auto& t) { return t.button_released(shift_only); }},
        {"focus lost", [](auto& t) { return t.focus_lost(shift_only); }},
        {"cancelled", [](auto& t) { return t.cancelled(shift_only); }},
        {"capture to another window", [](auto& t) { return t.capture_changed(false, shift_only); }},
    };
    for (const auto& [name, first] : endings) {
        CursorLockTracker tracker;
        tracker.start();
        const auto event = first(tracker);
        ASSERT_TRUE(is_end(event)) << name;
        EXPECT_TRUE(std::get<CursorLockEnd>(*event).modifiers.shift) << name;
        EXPECT_TRUE(tracker.ended()) << name;
        // Whatever follows in the same lock is not a second end.
        for (const auto& [other, then] : endings)
            EXPECT_FALSE(then(tracker)) << name << ", " << other;
        // Not before a lock either.
        CursorLockTracker idle;
        EXPECT_FALSE(first(idle)) << name;
    }
}

// A true capture_changed means capture went to the locked window itself, so the lock stays open
// and a later release still ends it.
TEST(CursorLockTracker, CaptureMovingToTheLockedWindowItselfIsNoLoss) {
    CursorLockTracker tracker;
    tracker.start();
    EXPECT_FALSE(tracker.capture_changed(true, {}));
    EXPECT_FALSE(tracker.ended());
    EXPECT_TRUE(is_end(tracker.button_released({})));
}

TEST(AbsoluteToScreen, ScalesOverTheVirtualDesktopOrThePrimaryScreenInIntegers) {
    // The cases read the fields as virtual desktop left, top, width and height, then primary width
    // and height. For example, 65535 maps to -1920 + 3840 = 1920 and -200 + 1280 = 1080.
    const ScreenMetrics metrics{-1920, -200, 3840, 1280, 1920, 1080};
    struct Case {
        std::int32_t x, y;
        bool virtual_desktop;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {0, 0, true, {-1920, -200}},
        {65535, 65535, true, {1920, 1080}},
        {32767, 32767, true, {-1920 + 1919, -200 + 639}}, // 3840*32767/65535 = 1919.97 -> 1919
        {0, 0, false, {0, 0}},
        {32767, 65535, false, {959, 1080}},
    };
    // Results truncate, as in the primary case 32767 * 1920 / 65535 = 959.98, which gives 959. The
    // wide-desktop check needs 65535 * 40000 = 2,621,400,000, which is beyond the int32 limit
    // 2,147,483,647, so the product must be formed in a wider type to reach 40000.
    for (const auto& c : cases) {
        EXPECT_EQ(absolute_to_screen(c.x, c.y, c.virtual_desktop, metrics), c.expected)
            << c.x << "," << c.y << " virtual " << c.virtual_desktop;
    }
    // A desktop wider than 32767 pixels must not overflow on the way.
    EXPECT_EQ(absolute_to_screen(65535, 0, true, {0, 0, 40000, 100, 0, 0}).x, 40000);
}

} // namespace
} // namespace nivora::platform
