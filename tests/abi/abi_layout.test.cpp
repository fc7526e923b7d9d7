// The declarations must stay byte-compatible with every CLAP host.
#include <clap/all.h>
#include <gtest/gtest.h>

#include <cstring>

// Hosts look extensions and factories up by these exact strings, so each is compared byte for
// byte.
TEST(ClapAbi, IdStringsAndConstants) {
    EXPECT_STREQ(CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory");
    EXPECT_STREQ(CLAP_EXT_UNDO, "clap.undo/4");
    EXPECT_STREQ(CLAP_EXT_UNDO_DELTA, "clap.undo_delta/4");
    EXPECT_STREQ(CLAP_EXT_TIMER_SUPPORT, "clap.timer-support");
    EXPECT_STREQ(CLAP_EXT_REMOTE_CONTROLS, "clap.remote-controls/2");
    EXPECT_STREQ(CLAP_EXT_REMOTE_CONTROLS_COMPAT, "clap.remote-controls.draft/2");
    EXPECT_STREQ(CLAP_EXT_TAIL, "clap.tail");
    EXPECT_STREQ(CLAP_EXT_STATE_CONTEXT, "clap.state-context/2");
    // CLAP_INVALID_ID must be the largest 32-bit unsigned value.
    EXPECT_EQ(CLAP_INVALID_ID, 4294967295u);
    // The three flags combined must give this exact mask.
    EXPECT_EQ(CLAP_PARAM_REQUIRES_PROCESS | CLAP_PARAM_IS_MODULATABLE | CLAP_PARAM_IS_AUTOMATABLE, 0x8420u);
    // The headers must declare CLAP version 1.2.2.
    EXPECT_EQ(CLAP_VERSION.major, 1u);
    EXPECT_EQ(CLAP_VERSION.minor, 2u);
    EXPECT_EQ(CLAP_VERSION.revision, 2u);
}
