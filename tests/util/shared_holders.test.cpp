/*
 * Checks the starting state and change reporting of three small shared holders: the tempo, the
 * editor-open flag and the engine reset request.
 */
#include "shell/util/editor_open_flag.h"
#include "shell/util/engine_reset_request.h"
#include "shell/util/tempo_holder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace nivora::shell;

TEST(TempoHolder, StartsAt120AndReportsChangesWithNaNAlwaysDifferent) {
    TempoHolder tempo;
    EXPECT_EQ(tempo.load(), 120.0);
    EXPECT_FALSE(tempo.exchange_changed(120.0));
    EXPECT_TRUE(tempo.exchange_changed(90.0));
    EXPECT_EQ(tempo.load(), 90.0);
    EXPECT_FALSE(tempo.exchange_changed(90.0));
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN never compares equal, so storing NaN counts as a change even over a held NaN, and
    // exchange then returns that old NaN.
    EXPECT_TRUE(tempo.exchange_changed(nan));
    EXPECT_TRUE(tempo.exchange_changed(nan));
    EXPECT_TRUE(std::isnan(tempo.exchange(100.0)));
    EXPECT_EQ(tempo.load(), 100.0);
}

TEST(SharedFlags, StartLoweredAndAResetRequestIsTakenOnce) {
    EditorOpenFlag editor_open;
    EXPECT_FALSE(editor_open.is_open());
    editor_open.set(true);
    EXPECT_TRUE(editor_open.is_open());

    EngineResetRequest reset;
    EXPECT_FALSE(reset.take());
    reset.request();
    // Two requests before a take merge into one; the second take finds nothing.
    reset.request();
    EXPECT_TRUE(reset.take());
    EXPECT_FALSE(reset.take());
}
